import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  readTyped, codeChoice, ringStep, choiceIcon, pickedText, placesOutcome, NOT_ANSWERING, NOT_FOUND, WRONG_CHECK, noComune,
} from '../../../web/frame/omnibox.js';

test('readTyped tells empty, codes and places apart', () => {
  const cases = [
    ['', { kind: 'empty' }],
    ['   \t ', { kind: 'empty' }],
    [null, { kind: 'empty' }],
    ['RSSMRA80A01H501U', { kind: 'code', code: 'RSSMRA80A01H501U' }],
    ['  rssmra 80a01 h501u ', { kind: 'code', code: 'RSSMRA80A01H501U' }],
    // Omocodic: digits replaced by L–V.
    ['RSSMRA80A01H5LMU', { kind: 'code', code: 'RSSMRA80A01H5LMU' }],
    ['RSSMRAUMALMHRLMU', { kind: 'code', code: 'RSSMRAUMALMHRLMU' }],
    // A wrong check character is still a code here.
    ['RSSMRA80A01H501Z', { kind: 'code', code: 'RSSMRA80A01H501Z' }],
    ['01234567890', { kind: 'code', code: '01234567890' }],
    ['012 345 678 90', { kind: 'code', code: '01234567890' }],
    ['0123456789', { kind: 'place', text: '0123456789' }],
    ['012345678901', { kind: 'place', text: '012345678901' }],
    // Month letter F is not a month; W is not an omocodic digit.
    ['RSSMRA80F01H501U', { kind: 'place', text: 'RSSMRA80F01H501U' }],
    ['RSSMRA8WA01H501U', { kind: 'place', text: 'RSSMRA8WA01H501U' }],
    ['RSSMRA80A01H501', { kind: 'place', text: 'RSSMRA80A01H501' }],
    ['  Via Roma 1, Milano ', { kind: 'place', text: 'Via Roma 1, Milano' }],
    ['fg 12 part 34', { kind: 'place', text: 'fg 12 part 34' }],
  ];
  for (const [text, read] of cases) assert.deepEqual(readTyped(text), read, String(text));
});

test('the choice for a code', () => {
  assert.deepEqual(codeChoice('RSSMRA80A01H501U'), {
    code: 'RSSMRA80A01H501U', name: 'Cerca gli immobili di RSSMRA80A01H501U', detail: 'Persona o società',
  });
});

test('a code of the right shape with a wrong check character is offered with its error at once', () => {
  const cases = [
    ['RSSMRA80A01H501A', { code: 'RSSMRA80A01H501A', name: WRONG_CHECK, detail: 'RSSMRA80A01H501A', wrong: true }],
    ['01234567890', { code: '01234567890', name: WRONG_CHECK, detail: '01234567890', wrong: true }],
  ];
  for (const [code, choice] of cases) assert.deepEqual(codeChoice(code), choice, code);
  assert.equal(WRONG_CHECK, 'Il carattere di controllo non torna');
});

test('arrows go around the ring of the options plus none', () => {
  const cases = [
    [-1, 3, 'down', 0], [0, 3, 'down', 1], [2, 3, 'down', -1],
    [-1, 3, 'up', 2], [0, 3, 'up', -1], [2, 3, 'up', 1],
    [-1, 1, 'down', 0], [0, 1, 'down', -1], [-1, 1, 'up', 0],
    [-1, 0, 'down', -1], [5, 3, 'down', 0],
  ];
  for (const [from, count, direction, to] of cases) {
    assert.equal(ringStep(from, count, direction), to, `${from} ${direction} of ${count}`);
  }
  // Down then Up in a list of three returns to no choice.
  assert.equal(ringStep(ringStep(-1, 3, 'down'), 3, 'up'), -1);
});

test('icons and picked text of choices', () => {
  const parcel = { name: 'Foglio 12, particella 34', detail: 'MILANO', target: { sheet: '12' } };
  const place = { name: 'Via Roma', detail: 'Milano' };
  assert.equal(choiceIcon(codeChoice('01234567890')), 'person');
  assert.equal(choiceIcon(parcel), 'grid');
  assert.equal(choiceIcon(place), 'pin');
  assert.equal(pickedText(parcel), 'Foglio 12, particella 34, MILANO');
  assert.equal(pickedText(place), 'Via Roma');
  assert.equal(pickedText({ name: 'Foglio 3', target: {} }), 'Foglio 3');
});

test('what the list shows once places were looked for', () => {
  const found = [{ name: 'Via Roma' }];
  const cases = [
    [{ places: found, failed: false }, 'via', false, { show: 'choices', choices: found }],
    [{ places: found, failed: true }, 'via', true, { show: 'choices', choices: found }],
    [{ places: [], failed: true }, 'via roma', true, { show: 'note', text: NOT_ANSWERING }],
    [{ places: [], failed: true }, 'via roma', false, { show: 'close' }],
    [null, 'via roma', false, { show: 'note', text: NOT_FOUND }],
    [{ places: [], failed: false }, 'abc', false, { show: 'note', text: NOT_FOUND }],
    [{ places: [], failed: false }, 'ab', true, { show: 'keep' }],
    [{ places: [], failed: false }, 'Pippolandia 10 20', false, { show: 'note', text: noComune('Pippolandia') }],
    [{ places: [], failed: false }, '  San Pippo  al Lago 10 20a ', true, { show: 'note', text: noComune('San Pippo al Lago') }],
    [{ places: [], failed: false }, 'Via Pippo 10 20', false, { show: 'note', text: NOT_FOUND }],
    [{ places: [], failed: false }, 'Pippolandia 10', false, { show: 'note', text: NOT_FOUND }],
    [{ places: found, failed: false }, 'Pippolandia 10 20', false, { show: 'choices', choices: found }],
    [{ places: [], failed: true }, 'Pippolandia 10 20', true, { show: 'note', text: NOT_ANSWERING }],
  ];
  for (const [answer, text, confirmed, outcome] of cases) {
    assert.deepEqual(placesOutcome(answer, text, confirmed), outcome, JSON.stringify([answer, text, confirmed]));
  }
});
