// The visure of a unit as a person gets them: the current one taken from the requests of the
// last days (no new request), a history visura asked anew and collected once it turned ready,
// the archive that lists both, filters them and opens one in the viewer, and the export of
// every PDF to a new folder inside Downloads.
// Run: ZOLVIRA_BIN=/tmp/build-journeys/zolvira scripts/with-session.sh node --test --test-concurrency=1 tests/e2e/journey*.test.mjs

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync, statSync } from 'node:fs';
import path from 'node:path';

import { shot, waitFor, waitAccepting } from './helpers/journeys.mjs';
import { useJourney } from './helpers/setup.mjs';
import { KEY } from './helpers/ui.mjs';

const SUBJECT = 'FERRANTE ALDO';
const REQUEST = '/CitizenIspezioni/Vis/SceltaImmobili.do';

// What the journey's set-up made, for the steps below.
let agency;
let sample;
let folders;
let ui;
let page;
let unit;
let seeded;
const seen = {};

useJourney('visure', {
  signIn: true,
  ready: (journey) => { ({ agency, sample, folders, ui, page } = journey); },
});

/** The requests of the visure the application has sent to SISTER so far. */
const requestsSent = async () => (await agency.log()).filter((e) => e.method === 'POST' && e.path.startsWith(REQUEST));

/** "dd/mm/yyyy" of `days` ago, as the portal writes the requests' dates. */
function daysAgo(days) {
  const d = new Date(Date.now() - days * 86400000);
  return `${String(d.getDate()).padStart(2, '0')}/${String(d.getMonth() + 1).padStart(2, '0')}/${d.getFullYear()}`;
}

/** Chooses the row of a unit in the table of results (the cell of its sheet, as a person clicks). */
async function chooseRow(p) {
  const cell = await page.execute(`return [...document.querySelectorAll('#tables tbody tr[data-key]')]
    .find((r) => r.cells[0].textContent.startsWith(arguments[0]) && r.cells[1].textContent === arguments[1]
      && r.cells[2].textContent === arguments[2] && r.cells[3].textContent === arguments[3])?.cells[1] ?? null`,
  [p.municipality, p.sheet, p.parcel, p.sub]);
  assert.ok(cell, `the row of ${p.municipality} ${p.sheet}/${p.parcel}/${p.sub}`);
  await page.execute("arguments[0].scrollIntoView({ block: 'center' })", [cell]);
  await ui.click({ element: Object.values(cell)[0] });
  await waitFor(async () => page.execute(`const lines = (document.querySelector('#unit-detail')?.innerText ?? '').split('\\n');
    return lines.some((l) => l.startsWith(arguments[0])) && lines[lines.indexOf('Sub') + 1] === arguments[1]`,
  [p.municipality, p.sub]), { what: 'the panel to show the unit chosen' });
}

/**
 * The owners of the unit chosen, once its panel lists them. A failed request shows its words in the
 * panel instead: those end the wait at once, so the failure says what the person read (a request
 * number the archive refuses as a visura id, say, shows as the generic words).
 */
const ownersShown = async () => {
  const failed = await page.execute("return document.querySelector('#unit-detail p.danger')?.textContent ?? null");
  if (failed) throw new Error(`the owners were not read: ${failed}`);
  return ui.shown('#unit-detail ul.owners li');
};

test('the current visura comes from the requests of the last days, with no new request', { timeout: 240000 }, async () => {
  seeded = sample.requests?.find((r) => r.kind === 'current' && r.status === 'Disponibile') ?? null;
  assert.ok(seeded, `the sample seeds an available current visura: ${JSON.stringify(sample.requests)}`);
  const subject = sample.subjects.find((s) => s.name === SUBJECT);
  // "IMMOBILE: FG. 261 PART. 92 SUB. 7 DI MILANO", as the portal's list of requests names it.
  const [, sheet, parcel, sub, municipality] = /FG\. (\S+) PART\. (\S+) SUB\. (\S+) DI (.+)$/.exec(seeded.subject) ?? [];
  unit = sample.properties.find((p) => p.registry === 'F' && p.municipality === municipality
    && p.sheet === sheet && p.parcel === parcel && p.sub === sub);
  assert.ok(unit, 'the unit of the seeded request');

  await ui.type('#omnibox-query', subject.code);
  await ui.find('#omnibox-list .omnibox-option');
  await ui.type('#omnibox-query', KEY.ENTER);
  // The first search by subject asks the conditions of the service once.
  await waitAccepting(ui, page, async () => (await ui.shown('#results')) && ui.shown('#tables table.results-table tbody tr'),
    { what: 'the properties of the subject' });
  assert.equal(await ui.text('#subject-name'), SUBJECT);

  await chooseRow(unit);
  const before = (await requestsSent()).length;
  await ui.click(await ui.findByText('#unit-detail button', 'Vedi i proprietari'));
  // The first use of SISTER asks its conditions once.
  await waitAccepting(ui, page, ownersShown, { what: 'the owners' });
  const names = await page.execute("return [...document.querySelectorAll('#unit-detail ul.owners li .owner-name')].map((n) => n.textContent)");
  const byCode = Object.fromEntries(sample.subjects.map((s) => [s.code, s.name]));
  // The visura writes first names as it does ("FERRANTE Aldo").
  assert.deepEqual(names.map((n) => n.toUpperCase()), unit.owners.map((o) => byCode[o.code]));
  const open = await ui.findByText('#unit-detail button', 'Apri la visura del ');
  seen.currentDate = (await ui.text(open)).replace('Apri la visura del ', '');
  // The date of the earlier request, one of the last days: a new request would be today's.
  const lastDays = Array.from({ length: 7 }, (_, n) => daysAgo(n + 1));
  assert.ok(lastDays.includes(seen.currentDate), `the visura of an earlier request: ${seen.currentDate}`);
  assert.equal((await requestsSent()).length, before, 'no new request of the current visura');
  await shot(ui, 'current-reused');
});

test('a history visura is asked anew, and collected once it is ready', { timeout: 240000 }, async () => {
  if (!seen.currentDate) {
    // The step before left no current visura: take one anew for a unit with no earlier request,
    // the same road (requested, "In elaborazione", collected).
    const subject = sample.subjects.find((x) => x.name === SUBJECT);
    unit = sample.properties.find((p) => p.registry === 'F' && !p.suppressed && !p.captcha && p !== unit
      && p.owners.some((o) => o.code === subject.code));
    await chooseRow(unit);
    const sent = (await requestsSent()).length;
    await ui.click(await ui.findByText('#unit-detail button', 'Vedi i proprietari'));
    await waitAccepting(ui, page, ownersShown, { limit: 180000, what: 'the owners' });
    assert.equal((await requestsSent()).length, sent + 1, 'the current visura requested anew');
    seen.currentDate = (await ui.text(await ui.findByText('#unit-detail button', 'Apri la visura del '))).replace('Apri la visura del ', '');
    await shot(ui, 'current-asked');
  }
  const before = (await requestsSent()).length;
  await ui.click(await ui.findByText('#unit-detail .other-visure button', 'Visura storica analitica'));
  // Asked, listed "In elaborazione" at first, then collected: the viewer opens on it.
  await ui.waitDialog('pdf-dialog', { limit: 180000 });
  assert.equal((await requestsSent()).length, before + 1, 'one new request');
  await waitFor(async () => (await page.execute("return document.querySelectorAll('#pdf-pages canvas.viewer-page').length")) > 0,
    { limit: 30000, what: 'the pages of the history visura' });
  assert.match(await ui.text('#pdf-title'), new RegExp(unit.municipality, 'i'));
  await shot(ui, 'history-collected');
  await ui.click('#pdf-dialog .dialog-close');
  await ui.waitDialog('pdf-dialog', { closed: true });
  // After the request the list of requests was read until it said "Disponibile": the simulator
  // lists a new request "In elaborazione" at the first look.
  const log = await agency.log();
  const asked = (await requestsSent()).at(-1).seq;
  const looks = log.filter((e) => e.seq > asked && e.method === 'GET' && e.path.includes('tipoRicerca=VVA'));
  assert.ok(looks.length >= sample.readyAfter + 1, `the list of requests read again until ready: ${looks.length} looks`);
  await ui.findByText('#unit-detail .other-visure button', 'Apri storica analitica');
  await shot(ui, 'history-kept');
});

test('the archive lists both, filters them, opens one, and exports every PDF to a new folder in Downloads', { timeout: 240000 }, async () => {
  assert.ok(seen.currentDate, 'the visure of the steps before');
  await ui.click('.views [data-view="archive"]');
  await waitFor(async () => (await ui.text('#view-title')) === 'Archivio', { what: 'the archive' });
  const items = () => page.execute("return [...document.querySelectorAll('#archive-visure li')].filter((li) => li.getClientRects().length).map((li) => li.innerText)");
  const all = await items();
  // The current visura of the step before it (reused or asked anew) and the history visura, at least.
  assert.ok(all.length >= 2, all.join('\n'));
  assert.ok(all.some((words) => words.includes(`Visura attuale del ${seen.currentDate}`)), all.join('\n'));
  assert.ok(all.some((words) => /storica analitica/i.test(words)), all.join('\n'));
  await shot(ui, 'archive');

  await ui.type('#archive-find', 'analitica');
  await waitFor(async () => (await items()).length === 1, { what: 'the filter to keep the history visura' });
  assert.match((await items())[0], /storica analitica/i);
  await shot(ui, 'archive-filtered');
  await ui.click('#archive-find-clear');
  await waitFor(async () => (await items()).length === all.length, { what: 'the filter cleared' });

  await ui.click(await ui.findByText('#archive-visure li', `Visura attuale del ${seen.currentDate}`));
  await ui.click('#visura-open');
  await ui.waitDialog('pdf-dialog', { limit: 30000 });
  assert.ok(await page.execute("return document.querySelectorAll('#pdf-pages canvas.viewer-page').length") >= 1);
  await shot(ui, 'viewer');
  await ui.click('#pdf-dialog .dialog-close');
  await ui.waitDialog('pdf-dialog', { closed: true });

  assert.deepEqual(readdirSync(folders.downloadsDir), []);
  await ui.click('#archive-export');
  await ui.findByText('#toasts .toast', 'Ho copiato i PDF in una nuova cartella dentro Download.', { limit: 30000 });
  await shot(ui, 'exported');
  const made = readdirSync(folders.downloadsDir);
  assert.equal(made.length, 1, `one new folder: ${made}`);
  // "Visure catastali YYYY-MM-DD" as the interface asks, in the shell's safe form of a name.
  assert.match(made[0], /^Visure[ _]catastali[ _]\d{4}-\d{2}-\d{2}$/);
  const folder = path.join(folders.downloadsDir, made[0]);
  assert.ok(statSync(folder).isDirectory());
  const files = readdirSync(folder);
  assert.equal(files.length, all.length, `a PDF for each visura of the archive: ${files.join(', ')}`);
  for (const file of files) {
    assert.match(file, /_[^_]+\.pdf$/i, 'the readable name, "_", the visura’s id and ".pdf"');
    assert.equal(readFileSync(path.join(folder, file)).subarray(0, 5).toString('latin1'), '%PDF-', file);
  }
  assert.ok(existsSync(path.join(folders.dataDir, 'archive')), 'the archive is kept in the data folder');
});
