// Many codes at once in the real application against the simulated agency: a CSV of ten rows
// (good codes, a mistyped one, a repeated one, one that holds nothing) dropped on the window; the
// day's block of SISTER switched on in the middle, and the run goes on; the application killed in
// the middle and started again, where it offers to go on from the next code; the workbook read
// back with a real reader, its summary sheet right.
// Run: ZOLVIRA_BIN=$PWD/build/zolvira scripts/with-session.sh node --test --test-concurrency=1 tests/e2e/codes-list.test.mjs

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import readXlsxFile from 'read-excel-file/node';

import { shot, waitFor, waitSessionRow, waitAccepting, pictured } from './helpers/journeys.mjs';
import { useJourney } from './helpers/setup.mjs';
import { killApp } from './helpers/faults.mjs';

const journey = useJourney('codes', { signIn: true });

// A valid code that the agency does not know: found nothing. A mistyped one: its check fails.
const UNKNOWN = 'RSSMRA80A01H501U';
const MISTYPED = 'RSSMRA80A01H501A';

/** The list as a person keeps it: name and code, one row each, a code repeated in small letters. */
function listOf(subjects) {
  const rows = subjects.map((s) => [s.name, s.code]);
  rows.splice(2, 0, ['ROSSI MARIO', MISTYPED]);
  rows.push([rows[0][0], rows[0][1].toLowerCase()], ['BIANCHI ANNA', UNKNOWN]);
  return `\ufeffNome;Codice fiscale\r\n${rows.map((r) => r.join(';')).join('\r\n')}\r\n`;
}

/** Drops a file on the window as the file manager would. */
function dropFile(page, name, text) {
  return page.execute(`const data = new DataTransfer();
    data.items.add(new File([arguments[1]], arguments[0], { type: 'text/csv' }));
    window.dispatchEvent(new DragEvent('dragover', { dataTransfer: data, bubbles: true, cancelable: true }));
    window.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
    return true;`, [name, text]);
}

const progress = (page) => page.execute(`const count = document.getElementById('batch-count')?.textContent ?? '';
  const m = /^(\\d+) di (\\d+)$/.exec(count);
  return { done: m ? Number(m[1]) : -1, total: m ? Number(m[2]) : -1, left: document.getElementById('batch-left')?.textContent ?? '' };`);

const kept = () => JSON.parse(readFileSync(path.join(journey.folders.dataDir, 'archive', 'codes.json'), 'utf8'));

let subjects = [];

test('a dropped CSV opens the list with each code’s check, and the run goes on through the day’s block of SISTER', { timeout: 300000 }, async () => {
  const { ui, page, agency } = journey;
  // Seven people and companies of the sample: with the mistyped, the repeated and the unknown, ten rows.
  subjects = journey.sample.subjects.slice(0, 7);
  await ui.click('.views [data-view="search"]');
  await ui.find('#codes-button');
  // A pause of one second between codes, set in Impostazioni.
  await page.execute(`const input = document.getElementById('batch-pause-input');
    input.value = '1'; input.dispatchEvent(new Event('change'));`);
  assert.equal(await page.execute("return localStorage.getItem('batchPause')"), '1000');

  await dropFile(page, 'parti.csv', listOf(subjects));
  await ui.waitDialog('codes-dialog');
  const rows = await page.execute(`return [...document.querySelectorAll('#codes-rows tr')]
    .map((r) => [r.dataset.code, r.dataset.status, r.cells[2].textContent]);`);
  assert.equal(rows.length, 10);
  assert.deepEqual(rows.filter((r) => r[1] !== 'good').map((r) => r.slice(0, 2)), [[MISTYPED, 'wrong'], [subjects[0].code, 'duplicate']]);
  assert.equal(rows[0][2], subjects[0].name, 'the names of the list are kept');
  assert.equal(await ui.text('#codes-summary'), '8 codici da cercare · 1 da correggere · 1 ripetuto');
  await shot(ui, 'list');

  await ui.click('#codes-start');
  // The first search by subject asks the conditions of the service once.
  await pictured(ui, 'first-code', () => waitAccepting(ui, page, async () => (await progress(page)).done >= 2,
    { what: 'two codes searched', limit: 120000 }));
  await agency.control('block');
  await shot(ui, 'blocked-mid-run');
  await pictured(ui, 'through-block', () => waitFor(async () => (await progress(page)).done >= 4,
    { what: 'two more codes after the block', limit: 90000, every: 200 }));
  const file = kept();
  assert.equal(file.state, 'running');
  assert.ok(Object.keys(file.outcomes).length >= 4, 'the run is kept after every code');
  assert.ok(Object.values(file.outcomes).every((o) => o.state === 'found'), JSON.stringify(Object.values(file.outcomes).map((o) => o.error)));
});

test('killed in the middle and started again, the application offers to go on from the next code', { timeout: 300000 }, async () => {
  const { agency } = journey;
  const before = Object.keys(kept().outcomes).length;
  await killApp(journey.launched.app);
  journey.launched = null;
  const afterKill = kept();
  assert.equal(Object.keys(afterKill.outcomes).length >= before, true, 'what was kept is still there');
  assert.ok(Object.keys(afterKill.outcomes).length < 8, 'killed before the end');

  const { ui, page } = await journey.launch('codes-again');
  await waitSessionRow(ui, 'ready');
  await ui.click('.views [data-view="search"]');
  await ui.waitShown('#batch-offer');
  const done = Object.keys(afterKill.outcomes).length;
  assert.equal(await ui.text('#batch-offer'), `Un elenco di codici è rimasto a metà: ${done} di 8 cercati. Vuoi continuare?`);
  await shot(ui, 'offer');
  const searches = async () => (await agency.log()).filter((e) => e.role === 'telematic' && e.method === 'POST').length;
  const searchesBefore = await searches();
  await ui.click('#batch-resume');
  await pictured(ui, 'resumed', () => waitAccepting(ui, page, async () => (await progress(page)).left === 'finito',
    { what: 'the run to end', limit: 180000 }));
  assert.ok(await searches() > searchesBefore, 'the codes left were asked');
  await agency.control('unblock');

  const outcomes = await page.execute(`return [...document.querySelectorAll('#batch-outcome-list li')]
    .map((li) => [li.dataset.code, li.dataset.state]);`);
  assert.deepEqual(outcomes, [...subjects.map((s) => [s.code, 'found']), [UNKNOWN, 'none']]);
  const file = kept();
  assert.equal(file.state, 'done');
  assert.deepEqual(file.codes.map((c) => c.code), [...subjects.map((s) => s.code), UNKNOWN]);
  await shot(ui, 'done');
});

test('the workbook of the run has its summary, one row per code, and every property with its subject', { timeout: 120000 }, async () => {
  const { ui, page } = journey;
  await ui.click('#export-button');
  await ui.click('#export-xlsx');
  const name = 'immobili_elenco_8_codici.xlsx';
  const file = path.join(journey.folders.downloadsDir, name);
  await waitFor(() => existsSync(file), { what: `${name} in Downloads`, limit: 20000 });
  assert.ok(readdirSync(journey.folders.downloadsDir).includes(name));
  const sheets = await readXlsxFile(file);
  assert.deepEqual(sheets.map((s) => s.sheet), ['Riepilogo', 'Immobili']);
  const [summary, all] = sheets.map((s) => s.data);
  assert.deepEqual(summary[0], ['Nome', 'Codice fiscale o partita IVA', 'Unità', 'Rendita totale', 'Esito']);
  assert.equal(summary.length, 9, 'the header and one row per code searched');

  // What the summary says of each code is what the sheet of properties holds for it.
  const header = all[0];
  const at = (title) => header.indexOf(title);
  assert.equal(at('Intestatario'), 0);
  const table = await ui.tableRows();
  const shownRows = (table.F?.length ?? 0) + (table.T?.length ?? 0);
  assert.equal(all.length - 1, shownRows, 'every property shown is in the workbook');
  for (const [row, subject] of summary.slice(1, 8).map((r, i) => [r, subjects[i]])) {
    const own = all.slice(1).filter((r) => String(r[0]).endsWith(`(${subject.code})`));
    const income = own.filter((r) => r[at('Catasto')] === 'Fabbricati').reduce((sum, r) => sum + (Number(r[at('Rendita')]) || 0), 0);
    assert.equal(row[0], subject.name, `${subject.code}: the portal's name`);
    assert.equal(row[1], subject.code);
    assert.equal(row[2], String(own.length), `${subject.code}: units`);
    assert.ok(Math.abs((row[3] ?? 0) - income) < 0.005, `${subject.code}: rendita ${row[3]} against ${income}`);
    assert.equal(row[4], own.length === 1 ? '1 unità trovata' : `${own.length} unità trovate`);
  }
  assert.deepEqual(summary[8].slice(1), [UNKNOWN, '0', 0, 'Nessun immobile intestato']);
  assert.equal(summary[8][0], 'BIANCHI ANNA', 'the list’s name where the portal has none');
  assert.equal(await page.execute("return document.querySelector('#recent-list .recent-item')?.textContent"), 'Elenco di 8 codici');
});
