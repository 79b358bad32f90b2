// The interface of the real binary driven as a person would, against the simulated Agenzia: the
// credentials saved in the settings turn the access active, a codice fiscale typed at the top
// lists its properties, a unit's owners come from its visura through the security code, the
// archive shows and opens that visura, and the result is exported to Excel and CSV files that
// read back right. One application for the whole file: each step starts where the one before
// left the window.
// Run: ZOLVIRA_BIN=/tmp/build-ui-e2e/zolvira scripts/with-session.sh node --test --test-concurrency=1 tests/e2e/interface*.test.mjs

import { afterEach, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';

import { useJourney } from './helpers/setup.mjs';
import { KEY, waitFor, readXlsx, inkOf } from './helpers/ui.mjs';

const EXPORT_HEADER = [
  'Catasto', 'Provincia', 'Comune', 'Sezione', 'Foglio', 'Particella', 'Sub', 'Indirizzo', 'Zona',
  'Categoria', 'Qualità', 'Classe', 'Consistenza', 'Superficie', 'Rendita', 'Reddito dominicale',
  'Reddito agrario', 'Titolarità', 'Intestato come', 'Visura', 'Intestatari', 'Provenienza',
];
const OWNERS_HEADER = [
  'Provincia', 'Comune', 'Sezione', 'Foglio', 'Particella', 'Sub', 'Intestatario', 'Codice fiscale',
  'Diritto', 'Nascita o sede', 'Visura del',
];
// The subject whose unit in Rome is filed at the one office that asks a security code.
const SUBJECT = 'ZANON CHIARA';

let subject;
const journey = useJourney('interface', {
  folders: false,
  timeout: 90000,
  ready({ sample }) {
    subject = sample.subjects.find((s) => s.name === SUBJECT);
  },
});
/** What the steps found, for the steps after them. */
const seen = {};

// How the window looked when each step ended, whatever its outcome.
afterEach(async () => {
  const { agency, ui, page } = journey;
  if (ui) await ui.shot('step-end').catch((failure) => console.error('no screenshot:', failure.message));
  // E2E_DEBUG=1: what the simulator served last, and the core's requests and activity log.
  if (process.env.E2E_DEBUG) {
    const served = (await agency.log()).slice(-30);
    console.log(served.map((e) => `${e.seq} ${e.method} ${e.role} ${e.path} ${e.status}`).join('\n'));
    console.log(JSON.stringify(await page.executeAsync(`const done = arguments[0];
      import('./frame/desktop.js').then((d) => done({ jobs: d.core.state.jobs, log: d.core.log.slice(-20) }), (e) => done(String(e)));`), null, 1));
  }
});

/** The sample's units of a subject (suppressed ones are no longer listed), as "MUNICIPALITY sheet/parcel/sub". */
function unitsOf(code) {
  return journey.sample.properties
    .filter((p) => !p.suppressed && p.owners.some((o) => o.code === code))
    .map((p) => ({ ...p, words: `${p.municipality} ${p.sheet}/${p.parcel}/${p.sub}` }));
}

/** A table row as "MUNICIPALITY sheet/parcel/sub" (the first cell reads "MUNICIPALITY (sez. X) · PR"). */
const rowWords = (row) => `${row.cells[0].split(/ \(sez\.| · /)[0]} ${row.cells[1]}/${row.cells[2]}/${row.cells[3]}`;

const romeUnit = () => unitsOf(subject.code).find((p) => p.captcha);

test('saved credentials turn the access active by themselves, and a code typed at the top lists its properties', { timeout: 170000 }, async () => {
  const { sample, ui, page } = journey;
  // Signed out at start: the row offers "Accedi".
  await ui.waitShown('#session-action');
  assert.equal(await ui.text('#session-action'), 'Accedi');

  await ui.click('#settings-button');
  await ui.waitDialog('settings-dialog');
  assert.equal(await ui.text('#credentials-meta'), 'Non salvate');
  assert.equal(await ui.text('#settings-status'), 'Accesso richiesto');
  await ui.shot('settings');
  await ui.click('#credentials-button');
  await ui.waitDialog('credentials-dialog');
  assert.equal(await ui.attribute('#settings-dialog', 'open'), null, 'the settings give way to the credentials');

  const main = sample.credentials.find((c) => c.status === 'active');
  // The user name is typed in lower case: the field keeps it in capitals.
  await ui.type('#credentials-username', main.username.toLowerCase());
  await ui.type('#credentials-password', main.password);
  await ui.type('#credentials-pin', main.pin);
  assert.equal(await page.execute("return document.getElementById('credentials-username').value"), main.username);
  await ui.shot('credentials-typed');
  await ui.click('#credentials-save');
  await ui.waitDialog('credentials-dialog', { closed: true });
  // Nothing typed stays in the page; the settings do not come back after saving.
  assert.deepEqual(await page.execute(`return ['credentials-username', 'credentials-password', 'credentials-pin']
    .map((id) => document.getElementById(id).value)`), ['', '', '']);
  assert.equal(await ui.attribute('#settings-dialog', 'open'), null);

  await waitFor(async () => (await ui.attribute('#session-dot', 'aria-label')) === 'Accesso attivo',
    { limit: 60000, every: 200, what: 'the access to turn active' });
  assert.equal(await ui.attribute('#session', 'data-state'), 'ready');
  // With the access active the green dot is enough: no words beside it, no action.
  assert.equal(await ui.shown('#session-action'), false);
  assert.equal(await page.execute("return document.getElementById('session-text').textContent"), '');
  await ui.shot('access-active');

  // The code typed in lower case with blanks: the single choice for the compact code, at once.
  const typed = subject.code.toLowerCase().replace(/^(\w{6})(\w{5})/, '$1 $2 ');
  await ui.type('#omnibox-query', typed);
  const option = await ui.find('#omnibox-list .omnibox-option');
  assert.equal(await ui.text(option), `Cerca gli immobili di ${subject.code}\nPersona o società`);
  await ui.shot('omnibox-choice');
  await ui.type('#omnibox-query', KEY.ENTER);

  // The first search by subject asks the service's conditions, once.
  await waitFor(async () => (await ui.shown('#results')) || page.execute("return document.getElementById('terms-dialog').open"),
    { limit: 90000, every: 200, what: 'the results or the conditions' });
  if (await page.execute("return document.getElementById('terms-dialog').open")) {
    assert.equal(await ui.text('#terms-service'), 'Risultanze catastali');
    await ui.shot('terms-risultanze');
    await ui.click('#terms-accept');
    await ui.waitDialog('terms-dialog', { closed: true });
  }
  await ui.waitShown('#results', { limit: 90000 });
  await ui.find('#tables table.results-table tbody tr');
  assert.equal(await ui.text('#view-title'), 'Cerca');
  assert.equal(await ui.attribute('#search-kind [data-mode="subject"]', 'aria-pressed'), 'true');
  assert.equal(await page.execute("return document.getElementById('code').value"), subject.code);
  assert.equal(await ui.text('#subject-name'), SUBJECT);

  const tables = await ui.tableRows();
  const expected = unitsOf(subject.code);
  assert.deepEqual(Object.keys(tables).filter((k) => k !== 'head'), ['F'], 'only buildings for this subject');
  assert.deepEqual(tables.head[0],
    ['Comune', 'Foglio', 'Particella', 'Sub', 'Indirizzo', 'Categoria', 'Rendita', 'Quota', 'Proprietari']);
  assert.deepEqual(tables.F.map(rowWords).sort(), expected.map((p) => p.words).sort());
  // The share as the user reads it: accents back, "Proprietà per" dropped, other rights after the share.
  const shareOf = (p) => tables.F.find((row) => rowWords(row) === p.words).cells[7];
  for (const p of expected) {
    const right = p.owners.find((o) => o.code === subject.code).right.replace("a'", 'à').replace(/^Proprietà per /i, '');
    const other = /^(.*?)\s+per\s+(\S+)$/i.exec(right);
    assert.equal(shareOf(p), other ? `${other[2]} · ${other[1]}` : right, p.words);
  }
  // The first row is chosen, and the panel at the right shows it.
  assert.equal(tables.F[0].selected, true);
  await ui.waitShown('#unit-detail');
  // The recent searches of the sidebar hold it.
  await ui.findByText('#recent-list .recent-item', SUBJECT);
  seen.rows = tables.F;
  await ui.shot('results');
});

test('a unit’s owners come from its current visura, asked through the security code', { timeout: 170000 }, async () => {
  const { agency, sample, ui, page } = journey;
  assert.ok(seen.rows, 'the search of the step before');
  const unit = romeUnit();
  assert.ok(unit, 'the sample has a unit at the office that asks a security code');
  const row = await page.execute(`return [...document.querySelectorAll('#tables tbody tr[data-key]')]
    .find((r) => r.cells[0].textContent.startsWith(arguments[0]) && r.cells[1].textContent === arguments[1]
      && r.cells[2].textContent === arguments[2] && r.cells[3].textContent === arguments[3])?.cells[1] ?? null`,
  [unit.municipality, unit.sheet, unit.parcel, unit.sub]);
  assert.ok(row, 'the unit’s row');
  // A click on its sheet's cell chooses the row.
  await ui.click({ element: Object.values(row)[0] });
  await waitFor(async () => (await ui.text('#unit-detail .unit-place')).startsWith(`${unit.municipality} (${unit.provinceCode})`),
    { what: 'the panel to show the unit chosen' });
  const ask = await ui.findByText('#unit-detail button', 'Vedi i proprietari');
  await ui.shot('unit-chosen');
  await ui.click(ask);

  // The first use of SISTER may ask its conditions once; then the security code of the office.
  await waitFor(async () => page.execute(`return document.getElementById('captcha-dialog').open
      || document.getElementById('terms-dialog').open`), { limit: 60000, what: 'the security code or the conditions' });
  if (await page.execute("return document.getElementById('terms-dialog').open")) {
    await ui.shot('terms');
    await ui.click('#terms-accept');
  }
  await ui.waitDialog('captcha-dialog', { limit: 60000 });
  await waitFor(() => page.execute("const i = document.getElementById('captcha-image'); return i.complete && i.naturalWidth > 0"),
    { what: 'the picture of the code to show' });
  const label = await ui.text('#captcha-property');
  assert.match(label, new RegExp(`${unit.sheet}.*${unit.parcel}`), `the dialog names the unit: ${label}`);
  assert.equal(await ui.shown('#captcha-error'), false);
  const captcha = await agency.captcha();
  assert.match(captcha, /^\S{5}$/);
  // Typed in capitals: the dialog hands it on in lower case, and the portal reads either.
  await ui.type('#captcha-input', captcha.toUpperCase());
  await ui.shot('captcha');
  await ui.click('#captcha-form button[type="submit"]');
  await ui.waitDialog('captcha-dialog', { closed: true });

  // The visura is asked, collected once ready, read, and its owners listed, or the panel says what failed.
  await waitFor(async () => (await ui.shown('#unit-detail ul.owners li')) || ui.shown('#unit-detail .unit-section p.danger'),
    { limit: 120000, every: 200, what: 'the owners or the failure in the panel' });
  assert.equal(await page.execute("return document.querySelector('#unit-detail .unit-section p.danger')?.textContent ?? null"),
    null, 'the request of the visura failed');
  const listed = await page.execute(`return [...document.querySelectorAll('#unit-detail ul.owners li')].map((li) => ({
      name: li.querySelector('.owner-name')?.textContent ?? '', code: li.querySelector('.owner-code')?.textContent ?? '',
      right: li.querySelector('.owner-right')?.textContent ?? '' }))`);
  const names = Object.fromEntries(sample.subjects.map((s) => [s.code, s.name]));
  // Names as the visura writes them ("ZANON Chiara"), rights with their accents back.
  assert.deepEqual(listed.map((o) => ({ ...o, name: o.name.toUpperCase() })),
    unit.owners.map((o) => ({ name: names[o.code], code: o.code, right: o.right.replace("a'", 'à') })));
  const open = await ui.findByText('#unit-detail button', 'Apri la visura del ');
  seen.visuraDate = (await ui.text(open)).replace('Apri la visura del ', '');
  assert.match(seen.visuraDate, /^\d{2}\/\d{2}\/\d{4}$/);
  // The owners column of the row counts them.
  const count = await page.execute(`const row = document.querySelector('#tables tbody tr[aria-selected="true"]');
    return row.cells[row.cells.length - 1].textContent.trim()`);
  assert.equal(count, String(unit.owners.length));
  seen.unit = unit;
  seen.owners = listed;
  await ui.shot('owners');
});

test('the archive lists that visura and the viewer draws its pages', { timeout: 170000 }, async () => {
  const { ui, page } = journey;
  assert.ok(seen.unit, 'the visura of the step before');
  await ui.click('.views [data-view="archive"]');
  await waitFor(async () => (await ui.text('#view-title')) === 'Archivio', { what: 'the archive' });
  const rows = await page.execute("return [...document.querySelectorAll('#archive-visure li')].map((li) => li.innerText)");
  assert.equal(rows.length, 1, rows.join('\n'));
  assert.match(rows[0], new RegExp(`Visura attuale del ${seen.visuraDate.replace(/\//g, '\\/')}`));
  assert.ok(rows[0].includes(seen.owners.map((o) => o.name).join(', ')), rows[0]);
  await ui.waitShown('#visura-panel');
  // The first page drawn in the panel.
  await ui.waitShown('#visura-panel .visura-picture[data-state="ready"] canvas', { limit: 30000 });
  const preview = await inkOf(page, '#visura-panel .visura-picture canvas');
  assert.ok(preview.width > 0 && preview.inked > 500, `the first page has ink: ${JSON.stringify(preview)}`);
  assert.match(await ui.text('#visura-panel .visura-panel-meta'), / · \d+ pagin[ae]$/);
  await ui.shot('archive');

  await ui.click('#visura-open');
  await ui.waitDialog('pdf-dialog', { limit: 30000 });
  const pages = await page.execute("return document.querySelectorAll('#pdf-pages canvas.viewer-page').length");
  assert.ok(pages >= 1);
  assert.equal(await ui.text('#pdf-meta'), pages === 1 ? '1 pagina' : `${pages} pagine`);
  await waitFor(async () => (await inkOf(page, '#pdf-pages canvas.viewer-page')).inked > 500,
    { limit: 30000, what: 'the viewer to draw the first page' });
  assert.equal(await ui.attribute('#pdf-pages canvas.viewer-page', 'aria-label'), `Pagina 1 di ${pages}`);
  assert.match(await ui.text('#pdf-title'), new RegExp(seen.unit.municipality, 'i'));
  await ui.shot('viewer');
  await ui.click('#pdf-dialog .dialog-close');
  await ui.waitDialog('pdf-dialog', { closed: true });
  assert.equal(await page.execute("return document.querySelectorAll('#pdf-pages canvas').length"), 0,
    'closing the viewer removes its pages');
});

const SAVED = 'Elenco salvato nella cartella Download: ';

/** Picks an item of the menu "Esporta" and answers the name the message says the file got. */
async function exportTo(item) {
  const { ui, page } = journey;
  await ui.click('#export-button');
  await ui.waitShown('#export-menu');
  await ui.shot(`export-menu-${item}`);
  const before = await page.execute("return [...document.querySelectorAll('#toasts .toast')].map((t) => t.innerText.trim())");
  await ui.click(`#export-${item}`);
  // The message of this export: one that was not shown before the click.
  const words = await waitFor(async () => (await page.execute(`return [...document.querySelectorAll('#toasts .toast')]
      .map((t) => t.innerText.trim())`)).find((text) => text.includes(SAVED) && !before.includes(text)),
  { limit: 30000, what: `the message of the ${item} export` });
  await ui.shot(`exported-${item}`);
  return words.slice(words.indexOf(SAVED) + SAVED.length).trim();
}

/** "1.234,50" → 1234.5; the empty text → null. */
// Excel counts days from 30/12/1899.
const excelDay = (italian) => {
  const [day, month, year] = italian.split('/').map(Number);
  return (Date.UTC(year, month - 1, day) - Date.UTC(1899, 11, 30)) / 86400000;
};
const italianAmount = (text) => (text === '' ? null : Number(text.replace(/\./g, '').replace(',', '.')));

test('the result exported to Excel and CSV lands in Downloads and reads back right', { timeout: 170000 }, async () => {
  const { launched, sample, ui } = journey;
  assert.ok(seen.rows, 'the result of the first step');
  // The owners read in the step before, when its visura came; without them no unit has any.
  const visura = seen.owners ? { unit: seen.unit, owners: seen.owners, date: seen.visuraDate } : null;
  await ui.click('.views [data-view="search"]');
  await ui.waitShown('#results');
  await ui.waitShown('#export-button');
  const downloads = launched.app.folders.downloadsDir;
  const base = `immobili_${subject.code}`;
  const rows = (await ui.tableRows()).F;

  const xlsxName = await exportTo('xlsx');
  assert.equal(xlsxName, `${base}.xlsx`);
  const csvName = await exportTo('csv');
  assert.equal(csvName, `${base}.csv`);
  assert.deepEqual(readdirSync(downloads).sort(), [`${base}.csv`, `${base}.xlsx`]);

  // The rows of the export follow the portal's order, which the table shows unsorted.
  const units = rows.map((row) => unitsOf(subject.code).find((p) => p.words === rowWords(row)));
  const incomes = rows.map((row) => row.cells[6].replace(/^€\s*/, ''));
  const asked = (p) => Boolean(visura) && p.words === visura.unit.words;
  const owned = (p) => (asked(p) ? visura.owners : []);
  const ownersText = (p) => owned(p).map((o) => `${o.name} (${o.code}) ${o.right}`).join(' | ');

  // CSV: the byte order mark, every cell quoted, ";" between cells, CR LF after every line.
  const csv = readFileSync(path.join(downloads, csvName), 'utf8');
  assert.equal(csv.charCodeAt(0), 0xfeff);
  assert.ok(csv.endsWith('\r\n'));
  const lines = csv.slice(1).split('\r\n');
  assert.equal(lines.pop(), '');
  assert.ok(lines.every((line) => !line.includes('\n')), 'no bare line feed');
  const cells = lines.map((line) => {
    assert.match(line, /^"(?:[^"]|"")*"(?:;"(?:[^"]|"")*")*$/, line);
    return line.slice(1, -1).split('";"').map((cell) => cell.replace(/""/g, '"'));
  });
  assert.deepEqual(cells[0], EXPORT_HEADER);
  assert.equal(cells.length, 1 + rows.length);
  for (const [i, p] of units.entries()) {
    const line = Object.fromEntries(EXPORT_HEADER.map((name, at) => [name, cells[i + 1][at]]));
    assert.deepEqual(
      [line.Catasto, line.Provincia, line.Comune, line.Sezione, line.Foglio, line.Particella, line.Sub],
      ['Fabbricati', p.provinceCode, p.municipality, p.section, p.sheet, p.parcel, p.sub], p.words);
    assert.equal(line.Rendita, incomes[i], `${p.words}: the rendita written the Italian way`);
    assert.equal(line.Visura, asked(p) ? visura.date : 'non richiesta', p.words);
    assert.equal(line.Intestatari, ownersText(p), p.words);
  }

  // XLSX: the workbook's own files read with unzip: its sheets, strings and numbers.
  const book = readXlsx(path.join(downloads, xlsxName));
  // The owners' sheet only when at least one owner is known.
  assert.deepEqual(book.map((sheet) => sheet.name), visura ? ['Immobili', 'Intestatari'] : ['Immobili']);
  const [properties, owners] = book;
  assert.deepEqual(properties.rows[0], EXPORT_HEADER);
  assert.equal(properties.rows.length, 1 + rows.length);
  for (const [i, p] of units.entries()) {
    const row = properties.rows[i + 1];
    const at = (name) => row[EXPORT_HEADER.indexOf(name)] ?? '';
    assert.deepEqual([at('Catasto'), at('Provincia'), at('Comune'), at('Foglio'), at('Particella'), at('Sub')],
      ['Fabbricati', p.provinceCode, p.municipality, p.sheet, p.parcel, p.sub], p.words);
    // The amounts are numbers in the workbook, the same as the CSV's text.
    assert.equal(at('Rendita'), italianAmount(incomes[i]), p.words);
    assert.equal(at('Intestatari'), ownersText(p), p.words);
    // The day of the visura is a real date: Excel's serial number of that day.
    assert.equal(at('Visura'), asked(p) ? excelDay(visura.date) : 'non richiesta', p.words);
  }
  if (!visura) return;
  assert.deepEqual(owners.rows[0], OWNERS_HEADER);
  const { unit } = visura;
  const ownerRows = owners.rows.slice(1).map((row) => OWNERS_HEADER.map((_, at) => row[at] ?? ''));
  const BIRTH = OWNERS_HEADER.indexOf('Nascita o sede');
  assert.deepEqual(ownerRows.map((row) => row.filter((_, at) => at !== BIRTH)),
    visura.owners.map((o) => [unit.provinceCode, unit.municipality, unit.section, unit.sheet, unit.parcel, unit.sub,
      o.name, o.code, o.right, excelDay(visura.date)]));
  // Where and when each owner was born, as the visura says it.
  for (const row of ownerRows) {
    const person = sample.subjects.find((s) => s.code === row[7]);
    assert.ok(row[BIRTH].includes(person.birthPlace) && row[BIRTH].includes(person.birthDate), row[BIRTH]);
  }
});
