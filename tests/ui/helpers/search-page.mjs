// The search screen in a browser, over the shared launcher and server: a page whose shell is
// the sample shell with the test's own answers (search-shell.js), the welcome already seen and
// the conditions of both services already accepted by the sample's user.

import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, openPage, openFrame } from './browser.mjs';
import { startServer } from './server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const SHELL = readFileSync(path.join(here, 'search-shell.js'), 'utf8');

// The sample's user, who accepted the conditions of both services before.
const USER = 'VLNGRG72M15G224E';
const ACCEPTED = JSON.stringify({
  [USER]: { risultanze: { version: '2026-12-16', at: '2026-01-01T00:00:00.000Z' }, sister: { version: '2017-06-28', at: '2026-01-01T00:00:00.000Z' } },
});

/** Starts the server and the browser once for a test file. */
export async function startSearchBench() {
  const server = await startServer({ overrides: { '/sample/search-test-shell.js': SHELL } });
  const browser = await launch();
  return {
    server,
    browser,
    async close() {
      await browser.close();
      await server.close();
    },
  };
}

/**
 * A new page of the frame on "Cerca", with the test shell in the given session.
 * @param {{server: {url: string}, browser: any}} bench
 * @param {{session?: string, colorScheme?: string, viewport?: object, subjects?: object, mode?: string}} [options]
 */
export async function openSearch(bench, { session = 'ready', colorScheme = 'light', viewport, subjects = {}, mode = 'subject' } = {}) {
  const { context, page, problems } = await openPage(bench.browser, {
    colorScheme, viewport: viewport ?? { width: 1400, height: 900 },
    storage: { 'zolvira-welcomed': '1', terms: ACCEPTED },
  });
  await context.addInitScript(({ session: start, subjects: given }) => {
    window.__search = { sent: [], engine: {}, commands: {}, subjects: given, visure: 0, holdVisure: false, failVisure: {} };
    const made = import('/sample/search-test-shell.js').then((m) => m.createSearchShell({ session: start }));
    window.__zolviraShell = {
      version: 'test',
      invoke: (command, args) => made.then((shell) => shell.invoke(command, args)),
      listen: (event, handler) => made.then((shell) => shell.listen(event, handler)),
    };
  }, { session, subjects });
  await openFrame(page, bench.server.url);
  await page.waitForFunction((want) => window.__zolviraShell && document.querySelector('#session')?.dataset.state === want, session);
  await page.click('.views [data-view="search"]');
  if (mode === 'property') await page.click('#search-kind button[data-mode="property"]');
  return { context, page, problems };
}

/** Opens a form folded to the search it made ("Modifica"), so its fields can be typed in. */
export async function openForm(page, mode) {
  const edit = page.locator(`#${mode}-edit`);
  if (await edit.isVisible()) await edit.click();
}

/** Types a code and searches it, waiting for the result or the failure. */
export async function searchSubject(page, code) {
  await openForm(page, 'subject');
  await page.fill('#code', code);
  await page.click('#search-button');
  await page.waitForFunction(() => !document.querySelector('#results').hidden || !document.querySelector('#search-failure').hidden);
}

/** The commands the page sent, optionally of one name. */
export async function sent(page, command) {
  return page.evaluate((name) => window.__search.sent.filter((s) => !name || s.command === name), command);
}

/** The texts of the rows of a table ("F" or "T"), each row a list of cell texts. */
export async function rowsOf(page, registry) {
  return page.$$eval(`#tables table[data-registry="${registry}"] tbody tr`,
    (rows) => rows.map((row) => [...row.cells].map((cell) => cell.textContent.trim())));
}

/** A subject and its properties, fictitious, as the engine gives them. */
export function subjectWith(code, properties, name = 'ROSSI MARIA') {
  return {
    subjects: [{ id: '1', kind: 'person', name, birthPlace: 'ROMA (RM)', birthDate: '01/01/1980', code }],
    properties: properties.map((p) => ({ subjectId: '1', ...p })),
  };
}

let serial = 0;
/** A building unit; every field can be replaced. */
export function building(over = {}) {
  serial += 1;
  return {
    registry: 'F', provinceCode: 'RM', provinceName: 'ROMA', municipality: 'ROMA', section: '', sheet: '10',
    parcel: String(100 + serial), sub: String(serial), address: `ROMA(RM) VIA DEL CORSO n. ${serial} Piano 1`,
    zone: '1', category: 'A/2', class: '3', size: '5 vani', income: '1.000,00', ownership: "Proprieta' per 1/1", ...over,
  };
}

/** A land parcel; every field can be replaced. */
export function land(over = {}) {
  serial += 1;
  return {
    registry: 'T', provinceCode: 'RM', provinceName: 'ROMA', municipality: 'ROMA', section: '', sheet: '20',
    parcel: String(500 + serial), sub: '', quality: 'SEMINATIVO', class: '2', area: '12050', landIncome: '93,38',
    farmIncome: '49,79', ownership: "Proprieta' per 1/2", ...over,
  };
}

/** Many building units for the benchmarks and the tests of long results. */
export function manyBuildings(n) {
  return Array.from({ length: n }, (_, i) => building({
    sheet: String(1 + (i % 40)), parcel: String(1000 + i), sub: String(1 + (i % 30)),
    address: `ROMA(RM) VIA ${['APPIA', 'CASSIA', 'FLAMINIA', 'SALARIA', 'AURELIA'][i % 5]} n. ${i + 1} Piano ${i % 6}`,
    category: ['A/2', 'A/3', 'C/6', 'C/2', 'A/10'][i % 5], income: `${(100 + i * 7) % 2000},${String(i % 100).padStart(2, '0')}`,
  }));
}
