// What changed since the last look, in the real application against the simulated Agenzia: a
// search by subject made again after the cadastre changed says so under its title and marks the
// rows; a unit's owners read again after a sale say who came and who went, in the unit panel and
// side by side in the viewer; the workbook gets the sheet "Cambiamenti".
// Run: ZOLVIRA_BIN=$PWD/build/zolvira scripts/with-session.sh node --test --test-concurrency=1 tests/e2e/changes.test.mjs

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';

import { shot, waitFor, waitAccepting } from './helpers/journeys.mjs';
import { useJourney } from './helpers/setup.mjs';
import { KEY } from './helpers/ui.mjs';
import { applyChange, today, searchAgain, rowMarks, chooseKey, sheetRows } from './helpers/changes.mjs';

const SUBJECT = 'FERRANTE ALDO';
const BUYER = 'MORETTI LUCA';
const UNIT = 'F|MI|MILANO||261|92|7';
const NEW_UNIT = 'F|MI|MILANO||261|92|15';
const SAVED = 'Elenco salvato nella cartella Download: ';

let agency;
let sample;
let folders;
let ui;
let page;
const seen = {};

useJourney('changes', {
  signIn: true,
  ready: (journey) => { ({ agency, sample, folders, ui, page } = journey); },
});

const codeOf = (name) => sample.subjects.find((s) => s.name === name).code;

/** The owners of the unit chosen, once its panel lists them; a failed request ends the wait at once. */
const ownersShown = async () => {
  const failed = await page.execute("return document.querySelector('#unit-detail p.danger')?.textContent ?? null");
  if (failed) throw new Error(`the owners were not read: ${failed}`);
  return ui.shown('#unit-detail ul.owners li');
};

/** Picks an item of the menu "Esporta" and answers the file's path in Downloads. */
async function exportTo(item) {
  await ui.click('#export-button');
  await ui.waitShown('#export-menu');
  const before = await page.execute("return [...document.querySelectorAll('#toasts .toast')].map((t) => t.innerText.trim())");
  await ui.click(`#export-${item}`);
  const words = await waitFor(async () => (await page.execute(`return [...document.querySelectorAll('#toasts .toast')]
      .map((t) => t.innerText.trim())`)).find((text) => text.includes(SAVED) && !before.includes(text)),
  { limit: 30000, what: `the message of the ${item} export` });
  return path.join(folders.downloadsDir, words.slice(words.indexOf(SAVED) + SAVED.length).trim());
}

test('a search made again after the cadastre changed says what changed and marks the rows', { timeout: 240000 }, async () => {
  await ui.type('#omnibox-query', codeOf(SUBJECT));
  await ui.find('#omnibox-list .omnibox-option');
  await ui.type('#omnibox-query', KEY.ENTER);
  await waitAccepting(ui, page, async () => (await ui.shown('#results')) && ui.shown('#tables table.results-table tbody tr'),
    { what: 'the properties of the subject' });
  assert.equal(await ui.shown('#changes-line'), false, 'the first search has nothing to compare with');
  const first = await rowMarks(page);
  assert.ok(first[UNIT], `the subject holds ${UNIT}`);
  assert.equal(first[NEW_UNIT], undefined);

  await applyChange(agency, { name: 'revise', unit: UNIT, income: '1.150,00' });
  await applyChange(agency, { name: 'add', unit: NEW_UNIT, ownersOf: '7' });
  const line = await searchAgain(ui, page);
  assert.equal(line, `Dal ${today()}: 1 unità nuova, 1 rendita cambiata`);
  const marks = await rowMarks(page);
  assert.deepEqual(marks[UNIT], { change: 'changed', mark: 'Cambiata', tip: 'Cambiata\nRendita: € 1.022,58 → € 1.150,00' });
  assert.equal(marks[NEW_UNIT].mark, 'Nuova');
  const others = Object.entries(marks).filter(([key]) => key !== UNIT && key !== NEW_UNIT);
  assert.deepEqual(others.filter(([, m]) => m.change), [], 'the units that did not change carry no mark');

  await chooseKey(ui, page, UNIT);
  assert.equal(await ui.text('#unit-detail .unit-changed h3'), `Cambiamenti dal ${today()}`);
  assert.match(await ui.text('#unit-detail .unit-changes'), /€ 1\.022,58 → € 1\.150,00/);
  await shot(ui, 'changes-marked');
  seen.searched = true;
});

test('the owners read again after a sale say who came, who went and the new deed', { timeout: 400000 }, async () => {
  assert.ok(seen.searched, 'the result of the step before');
  await ui.click(await ui.findByText('#unit-detail button', 'Vedi i proprietari'));
  await waitAccepting(ui, page, ownersShown, { limit: 180000, what: 'the owners' });
  assert.equal(await ui.shown('#unit-detail .owner-changes'), false, 'one visura: nothing to compare');

  await applyChange(agency, { name: 'sell', unit: UNIT, from: codeOf(SUBJECT), to: codeOf(BUYER), date: today() });
  await ui.click(await ui.findByText('#unit-detail .other-visure button', 'Richiedi di nuovo l’attuale'));
  await waitAccepting(ui, page, () => ui.shown('#unit-detail .owner-changes'), { limit: 240000, what: 'the owners of the new visura' });
  const lines = await page.execute("return [...document.querySelectorAll('#unit-detail .owner-change-line')].map((l) => l.textContent)");
  const upper = lines.map((l) => l.toUpperCase());
  assert.ok(upper.some((l) => l.startsWith(`NUOVO INTESTATARIO: ${BUYER}`)), lines.join('\n'));
  assert.ok(upper.some((l) => l.startsWith(`NON PIÙ INTESTATARIO: ${SUBJECT}`)), lines.join('\n'));
  assert.ok(lines.includes(`Nuovo atto di provenienza: Compravendita del ${today()}`), lines.join('\n'));
  await shot(ui, 'owners-changed');

  // The viewer of the new visura puts the two lists side by side.
  await ui.click(await ui.findByText('#unit-detail button', 'Apri la visura del '));
  await ui.waitDialog('pdf-dialog', { limit: 30000 });
  await ui.click(await ui.findByText('#pdf-compare-bar button', 'Confronta con la visura del '));
  await ui.waitShown('#pdf-compare table.owners-compare');
  const rows = await page.execute(`return [...document.querySelectorAll('#pdf-compare tbody tr')].map((tr) =>
    [tr.dataset.mark, ...[...tr.cells].map((td) => (td.querySelector('.owner-name')?.textContent ?? '').toUpperCase())])`);
  assert.ok(rows.some(([mark, before, after]) => mark === 'gone' && before === SUBJECT && after === ''), JSON.stringify(rows));
  assert.ok(rows.some(([mark, before, after]) => mark === 'added' && before === '' && after === BUYER), JSON.stringify(rows));
  await shot(ui, 'owners-side-by-side');
  await ui.click('#pdf-dialog .dialog-close');
  await ui.waitDialog('pdf-dialog', { closed: true });
});

test('the workbook of the result gets the sheet "Cambiamenti", and the CSV the column "Cambiamento"', { timeout: 120000 }, async () => {
  assert.ok(seen.searched, 'the result of the first step');
  const workbook = await exportTo('xlsx');
  const { names, rows } = await sheetRows(workbook, 'Cambiamenti');
  assert.equal(names.at(-1), 'Cambiamenti');
  assert.deepEqual(rows[0], ['Immobile', 'Cambiamento', 'Prima', 'Dopo']);
  const body = rows.slice(1).map((r) => r.map((cell) => cell ?? ''));
  assert.deepEqual(body.find((r) => r[1] === 'Rendita'), ['MILANO (MI) fg. 261 part. 92 sub. 7', 'Rendita', '€ 1.022,58', '€ 1.150,00']);
  assert.deepEqual(body.find((r) => r[1] === 'Unità nuova')?.[0], 'MILANO (MI) fg. 261 part. 92 sub. 15');
  assert.equal(body.length, 2, JSON.stringify(body));

  const csv = readFileSync(await exportTo('csv'), 'utf8').slice(1).split('\r\n');
  const header = csv[0].split(';');
  assert.equal(header.at(-1), '"Cambiamento"');
  assert.ok(csv.some((l) => l.endsWith(';"Cambiata: Rendita: € 1.022,58 → € 1.150,00"')), csv.join('\n'));
  assert.ok(csv.some((l) => l.endsWith(';"Nuova"')), csv.join('\n'));
});
