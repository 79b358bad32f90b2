import { test } from 'node:test';
import assert from 'node:assert/strict';
import { platformText, thisComputer, keychain, commandKey } from '../../../web/frame/words.js';

test('off the Mac the texts name the computer and the system keychain', () => {
  const cases = [
    ['Ricerche e visure restano su questo Mac, anche senza connessione.',
      'Ricerche e visure restano su questo computer, anche senza connessione.'],
    ['L’app le usa per accedere da sola. Restano nel Portachiavi di questo Mac.',
      'L’app le usa per accedere da sola. Restano nel portachiavi del sistema.'],
    ['Non riesco a salvare le credenziali nel Portachiavi.',
      'Non riesco a salvare le credenziali nel portachiavi del sistema.'],
    ['Riduci (⌘ −)', 'Riduci (Ctrl+−)'],
    ['Ingrandisci (⌘ +)', 'Ingrandisci (Ctrl++)'],
    ['Nessuna parola del Mac qui.', 'Nessuna parola del Mac qui.'],
  ];
  for (const [mac, other] of cases) {
    assert.equal(platformText(mac, false), other);
    assert.equal(platformText(mac, true), mac);
  }
});

test('noun phrases and key hints by platform', () => {
  assert.equal(thisComputer(true), 'questo Mac');
  assert.equal(thisComputer(false), 'questo computer');
  assert.equal(keychain(false), 'il portachiavi del sistema');
  assert.equal(commandKey('F', true), '⌘F');
  assert.equal(commandKey('F', false), 'Ctrl+F');
});
