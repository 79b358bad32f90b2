// The owners of a unit with two current visure of different days in the archive: the unit panel
// says what changed, and the viewer puts the two lists side by side with the differences marked.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSeededServer, openSeeded, makePdf, visuraRecord, searchEntry, launch } from './helpers/archive-shell.mjs';

let server;
let browser;
let pdfs;
const opened = [];

before(async () => {
  server = await startSeededServer();
  browser = await launch();
  const pdf = await makePdf({ pages: 1 });
  pdfs = { 8412001: pdf, 8412002: pdf, 8412003: pdf };
});

after(async () => {
  for (const { context } of opened) await context.close().catch(() => {});
  await browser?.close();
  await server?.close();
});

const VERDI = { name: 'VERDI LUCIA', birth: 'MILANO (MI), 01/01/1970', code: 'VRDLCU70A41F205X', right: "Proprieta' per 1/2" };
const NERI = { name: 'NERI PAOLO', birth: 'MILANO (MI), 12/02/1968', code: 'NREPLA68B12F205Y', right: "Proprieta' per 1/2" };
const BIANCO = { name: 'BIANCO ELSA', birth: 'MONZA (MB), 03/03/1990', code: 'BNCLSE90C43F704Z', right: "Proprieta' per 1/2" };
const OLD_DEED = 'Atto del 07/04/2005 Pubblico ufficiale BIANCHI LUCA Sede MILANO (MI) Repertorio n. 2023 - COMPRAVENDITA in atti dal 12/04/2005';
const NEW_DEED = 'Atto del 03/12/2026 Pubblico ufficiale GIALLI ANNA Sede MONZA (MB) Repertorio n. 771 - COMPRAVENDITA in atti dal 05/12/2026';

// The same unit read on 12/11/2026 and on 16/12/2026: one half sold, a deed of sale more.
const EARLIER = { ...visuraRecord({ id: '8412001', sub: '1', at: '2026-11-12T11:00:00.000Z', owners: [VERDI, NERI] }), deeds: [OLD_DEED] };
const NEWER = { ...visuraRecord({ id: '8412002', sub: '1', at: '2026-12-16T11:00:00.000Z', owners: [VERDI, BIANCO] }), deeds: [NEW_DEED, OLD_DEED] };
const OTHER_UNIT = visuraRecord({ id: '8412003', sub: '2', at: '2026-12-16T11:00:00.000Z', owners: [VERDI] });

async function page(seed = {}) {
  const one = await openSeeded(browser, server.url, {
    session: 'ready', visure: [NEWER, OTHER_UNIT, EARLIER], searches: [searchEntry()], pdfs, ...seed,
  });
  opened.push(one);
  return one.page;
}

async function show(p, id) {
  await p.evaluate(async (wanted) => {
    const { state } = await import('/frame/desktop.js');
    const { showVisura } = await import('/screens/viewer.js');
    await showVisura(state.history.visure.find((r) => r.id === wanted));
  }, id);
  await p.waitForSelector('#pdf-dialog[open]');
}

const texts = (p, selector) => p.$$eval(selector, (nodes) => nodes.map((n) => n.textContent.trim()));

test('the unit panel says what changed in the owners between the two current visure, and nothing for a unit with one', async () => {
  const p = await page();
  await p.click('.views [data-view="archive"]');
  await p.click('#archive-show-searches');
  await p.click('#archive-searches .archive-item');
  await p.waitForSelector('#tables tbody tr');
  await p.click('#tables tbody tr[data-key$="|1"]');
  assert.equal(await p.textContent('#unit-detail .owner-changes h3'), 'Intestatari: cambiamenti dal 12/11/2026');
  assert.deepEqual(await texts(p, '#unit-detail .owner-change-line'), [
    'Nuovo intestatario: BIANCO ELSA, Proprietà per 1/2',
    'Non più intestatario: NERI PAOLO, Proprietà per 1/2',
    'Nuovo atto di provenienza: Compravendita del 03/12/2026',
  ]);
  assert.deepEqual(await p.$$eval('#unit-detail .owner-change-line', (n) => n.map((x) => x.dataset.kind)), ['added', 'gone', 'deed']);
  await p.click('#tables tbody tr[data-key$="|2"]');
  await p.waitForSelector('#unit-detail ul.owners');
  assert.equal(await p.locator('#unit-detail .owner-changes').count(), 0, 'one visura: nothing to compare');
});

test('the viewer offers "Confronta con la visura del …" and shows the two lists of owners side by side, marked', async () => {
  const p = await page();
  await show(p, '8412002');
  assert.deepEqual(await texts(p, '#pdf-compare-bar button'), ['Confronta con la visura del 12/11/2026']);
  assert.equal(await p.isVisible('#pdf-compare'), false);
  await p.click('#pdf-compare-bar button');
  assert.equal(await p.isVisible('#pdf-pages'), false, 'the owners in place of the pages');
  assert.equal(await p.isVisible('#pdf-zoom'), false, 'no zoom without the pages');
  assert.deepEqual(await texts(p, '#pdf-compare thead th'), ['Visura del 12/11/2026', 'Visura del 16/12/2026']);
  const rows = await p.$$eval('#pdf-compare tbody tr', (trs) => trs.map((tr) => [
    tr.dataset.mark, ...[...tr.cells].map((td) => td.querySelector('.owner-name')?.textContent ?? td.textContent),
    tr.querySelector('.owner-mark')?.textContent ?? '',
  ]));
  assert.deepEqual(rows, [
    ['same', 'VERDI LUCIA', 'VERDI LUCIA', ''],
    ['gone', 'NERI PAOLO', '—', 'Non più intestatario'],
    ['added', '—', 'BIANCO ELSA', 'Nuovo'],
  ]);
  assert.match(await p.textContent('#pdf-compare .compare-deeds'), /Compravendita del 03\/12\/2026/);
  await p.click('#pdf-compare-back');
  assert.equal(await p.isVisible('#pdf-pages'), true);
  assert.equal(await p.isVisible('#pdf-compare'), false);
  assert.equal(await p.isVisible('#pdf-zoom'), true);

  // Opened from the earlier one, the earlier is still on the left.
  await p.keyboard.press('Escape');
  await show(p, '8412001');
  await p.click('#pdf-compare-bar button');
  assert.deepEqual(await texts(p, '#pdf-compare thead th'), ['Visura del 12/11/2026', 'Visura del 16/12/2026']);
});

test('a visura with no other current one of its unit offers no comparison', async () => {
  const p = await page();
  await show(p, '8412003');
  assert.equal(await p.isVisible('#pdf-compare-bar'), false);
  assert.equal(await p.locator('#pdf-compare-bar button').count(), 0);
});
