// Signed out, a property is searched through the agency's public service: the office opens with
// its security code, the parcel's units come listed with their addresses only, and the data of
// a unit are asked for that unit alone when the person opens it.
// Run: ZOLVIRA_BIN=/tmp/build-journeys/zolvira scripts/with-session.sh node --test --test-concurrency=1 tests/e2e/journey*.test.mjs

import { test } from 'node:test';
import assert from 'node:assert/strict';

import { shot, waitFor, pictured } from './helpers/journeys.mjs';
import { useJourney } from './helpers/setup.mjs';

// The parcel that the public service lists with addresses only, and the data of its units in the
// simulator's sample (tools/agency/sample.js; its /sample answer leaves them out).
const PARCEL = { provinceCode: 'VE', municipality: 'VENEZIA', section: 'A', sheet: '12', parcel: '345' };
const DATA = { 1: { category: 'A/2', income: '2.851,06' }, 2: { category: 'A/2', income: '2.375,88' }, 3: { category: 'C/2', income: '86,36' } };

const journey = useJourney('public', { waitRow: 'login' });
const seen = {};

/** Picks an option of a list by its value, with the events a person's choice sends. */
async function choose(selector, optionValue) {
  const { page } = journey;
  await waitFor(() => page.execute(`const s = document.querySelector(arguments[0]);
    return Boolean(s && !s.disabled && [...s.options].some((o) => o.value === arguments[1]))`, [selector, optionValue]),
  { limit: 90000, every: 200, what: `"${optionValue}" in ${selector}` });
  // Not clicked: a click opens the native menu of the list, which the driver cannot reach.
  await page.execute(`const s = document.querySelector(arguments[0]); s.value = arguments[1];
    s.dispatchEvent(new Event('input', { bubbles: true })); s.dispatchEvent(new Event('change', { bubbles: true }));`, [selector, optionValue]);
}

/** Answers the security code of the public service shown now. */
async function answerCaptcha(name) {
  const { agency, ui, page } = journey;
  await ui.waitDialog('captcha-dialog', { limit: 90000 });
  await waitFor(() => page.execute("const i = document.getElementById('captcha-image'); return i.complete && i.naturalWidth > 0"),
    { what: 'the picture of the code' });
  const shown = await agency.captcha();
  assert.match(shown, /^\S{5}$/);
  await ui.type('#captcha-input', shown);
  await shot(ui, name);
  await ui.click('#captcha-form button[type="submit"]');
  await ui.waitDialog('captcha-dialog', { closed: true });
}

const units = () => journey.sample.properties.filter((p) => p.registry === 'F' && p.provinceCode === PARCEL.provinceCode
  && p.municipality === PARCEL.municipality && p.section === PARCEL.section && p.sheet === PARCEL.sheet && p.parcel === PARCEL.parcel);

/** The rows of the table: the sub and whether the row already has its category. */
const rows = () => journey.page.execute(`const table = document.querySelector('#tables table.results-table');
  const head = [...table.tHead.rows[0].cells].map((c) => c.textContent.trim());
  return [...table.tBodies[0].rows].map((r) => Object.fromEntries(head.map((h, i) => [h, r.cells[i].textContent.trim()])));`);

test('signed out, a parcel searched through the public service with its security code', async () => {
  const { agency, sample, ui, page } = journey;
  const office = sample.offices?.find?.((o) => o.code === PARCEL.provinceCode)?.value ?? 'VENEZIA Territorio-VE';
  const town = sample.properties.find((p) => p.municipality === PARCEL.municipality)?.municipalityValue ?? 'L736#VENEZIA#1';
  await ui.click('.views [data-view="search"]');
  await ui.click('#search-kind [data-mode="property"]');
  await ui.waitShown('#property-form');
  await shot(ui, 'property-form');
  await choose('#office', office);
  // The public service opens the office with a security code, once for the session.
  await answerCaptcha('office-code');
  await choose('#municipality', town);
  await ui.type('#section', PARCEL.section);
  await ui.type('#sheet', PARCEL.sheet);
  await ui.type('#parcel', PARCEL.parcel);
  await shot(ui, 'property-typed');
  await ui.click('#property-button');

  await ui.find('#tables table.results-table tbody tr', { limit: 120000 });
  const listed = await rows();
  const expected = units().filter((p) => !p.suppressed).map((p) => p.sub).sort();
  assert.deepEqual(listed.map((r) => r.Sub).sort(), expected, JSON.stringify(listed));
  // Listed with the address only: no category nor income yet.
  for (const row of listed) {
    assert.ok(row.Indirizzo && /DORSODURO/.test(row.Indirizzo), JSON.stringify(row));
    assert.equal(row.Categoria ?? '', '', `sub ${row.Sub} has no category yet`);
  }
  // Nothing went to the reserved area: the public service only.
  const log = await agency.log();
  assert.ok(log.some((e) => e.role === 'sister' && e.path.startsWith('/CitizenVisure')), 'the public service was used');
  assert.equal(log.some((e) => e.path.startsWith('/CitizenIspezioni/Vis/RicercaIMM')), false, 'not SISTER’s reserved search');
  // The form still shows what was searched.
  assert.deepEqual(await page.execute(`return ['office', 'municipality', 'section', 'sheet', 'parcel']
    .map((id) => document.getElementById(id).value)`), [office, town, PARCEL.section, PARCEL.sheet, PARCEL.parcel]);
  seen.listed = listed;
  await shot(ui, 'listed-addresses');
}, { timeout: 240000 });

test('a unit listed with its address only: its data asked for it alone', async () => {
  const { ui, page } = journey;
  assert.ok(seen.listed, 'the units of the step before');
  const first = { sub: seen.listed[0].Sub, ...DATA[seen.listed[0].Sub] };
  assert.ok(first.income, `the sample's data of sub ${first.sub}`);
  await ui.waitShown('#unit-detail');
  await ui.click(await ui.findByText('#unit-detail button', 'Mostra i dettagli'));
  // The panel is drawn anew when the data come: read it afresh each time.
  const panelText = () => page.execute("return document.getElementById('unit-detail').innerText");
  await pictured(ui, 'unit-data', () => waitFor(async () => (await panelText()).includes(first.income),
    { limit: 120000, every: 200, what: 'the data of the unit' }));
  const panel = await panelText();
  assert.ok(panel.includes(first.category), panel);
  const after = await rows();
  const asked = after.find((r) => r.Sub === first.sub);
  assert.equal(asked.Categoria, first.category, 'the row now has its category');
  // The other units still wait for their own turn.
  for (const row of after.filter((r) => r.Sub !== first.sub)) assert.equal(row.Categoria, '', `sub ${row.Sub} not asked`);
  // The office stayed open: no second security code.
  assert.equal(await page.execute("return document.getElementById('captcha-dialog').open"), false);
  await shot(ui, 'unit-data');
}, { timeout: 240000 });
