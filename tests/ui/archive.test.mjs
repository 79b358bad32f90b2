// The archive screen: its lists, the filter, the panel of the visura chosen, deletions (asked
// first for visure, at once for searches), the export and the keyboard rules.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startSeededServer, openSeeded, makePdf, visuraRecord, searchEntry, OWNERS, launch, callsOf, answer,
} from './helpers/archive-shell.mjs';

let server;
let browser;
let pdfs;
const opened = [];

before(async () => {
  server = await startSeededServer();
  browser = await launch();
  pdfs = { 8412001: await makePdf({ pages: 2 }), 8412002: await makePdf({ pages: 1 }), 8412003: await makePdf({ pages: 3 }) };
});

after(async () => {
  for (const { context } of opened) await context.close().catch(() => {});
  await browser?.close();
  await server?.close();
});

const VISURE = () => [
  visuraRecord({ id: '8412001', owners: OWNERS }),
  visuraRecord({ id: '8412002', kind: 'map', sub: '', at: '2026-12-15T11:00:00.000Z' }),
  visuraRecord({ id: '8412003', kind: 'historySummary', sheet: '210', parcel: '7', sub: '', at: '2026-12-14T11:00:00.000Z' }),
];

async function archive(seed, options) {
  const one = await openSeeded(browser, server.url, { session: 'ready', ...seed }, options);
  opened.push(one);
  await one.page.click('.views [data-view="archive"]');
  return one;
}

const rows = (page, list = 'archive-visure') => page.locator(`#${list} .archive-item`).allInnerTexts();
const pressed = (page, id) => page.getAttribute(`#${id}`, 'aria-pressed');
const toastTexts = (page) => page.locator('#toasts .toast:not([data-leaving])').allInnerTexts();

test('the visure list says each visura in words, the map as "della mappa", with owners and counts', async () => {
  const { page, problems } = await archive({ visure: VISURE(), pdfs, searches: [searchEntry()] });
  assert.deepEqual(await rows(page), [
    'MILANO (MI) fg. 100 part. 20 sub. 3\nVisura attuale del 16/12/2026 · VERDI LUCIA, NERI PAOLO',
    'MILANO (MI) fg. 100 part. 20\nVisura della mappa del 15/12/2026',
    'MILANO (MI) fg. 210 part. 7\nVisura storica sintetica del 14/12/2026',
  ]);
  assert.equal(await page.textContent('#archive-show-visure .archive-count'), '3');
  assert.equal(await page.textContent('#archive-show-searches .archive-count'), '1');
  assert.equal(await pressed(page, 'archive-show-visure'), 'true');
  assert.equal(await page.isVisible('#archive-export'), true);
  assert.equal(await page.isVisible('#archive-clear'), true);
  // Off the Mac the computer is not called a Mac.
  assert.equal(await page.textContent('.archive-note'), 'Ricerche e visure restano su questo computer, anche senza connessione.');
  assert.deepEqual(problems.filter((p) => !/map/.test(p) && !/404/.test(p)), []);
});

test('the panel shows the visura chosen with its first page and its count of pages', async () => {
  const { page } = await archive({ visure: VISURE(), pdfs });
  await page.waitForSelector('.visura-picture[data-state="ready"] canvas');
  assert.equal(await page.getAttribute('#archive-visure .archive-item >> nth=0', 'aria-current'), 'true');
  assert.equal(await page.textContent('.visura-panel-title'), 'MILANO (MI) fg. 100 part. 20 sub. 3');
  assert.equal(await page.textContent('.visura-panel-owners'), 'VERDI LUCIA, NERI PAOLO');
  assert.equal(await page.textContent('.visura-panel-meta'), 'Visura attuale · 16/12/2026 · 2 pagine');

  await page.click('#archive-visure .archive-item >> nth=1');
  await page.waitForFunction(() => document.querySelector('.visura-panel-meta').textContent.endsWith('1 pagina'));
  assert.equal(await page.textContent('.visura-panel-meta'), 'Visura della mappa · 15/12/2026 · 1 pagina');
  assert.equal(await page.isHidden('.visura-panel-owners'), true);
  assert.deepEqual(await page.locator('#archive-visure .archive-item').evaluateAll((all) => all.map((b) => b.getAttribute('aria-current'))),
    ['false', 'true', 'false']);

  // A redraw of the archive does not read the page again.
  const reads = (await callsOf(page, 'visura_read')).length;
  await page.evaluate(async () => (await import('/frame/desktop.js')).screens.archive.render());
  assert.equal((await callsOf(page, 'visura_read')).length, reads);
});

test('a visura whose PDF is gone shows that no preview is available', async () => {
  const { page } = await archive({ visure: [visuraRecord({ id: '8412009' })], pdfs: {} });
  await page.waitForSelector('.visura-picture[data-state="missing"]');
  assert.equal(await page.textContent('.visura-picture'), 'Anteprima non disponibile');
  assert.equal(await page.textContent('.visura-panel-meta'), 'Visura attuale · 16/12/2026');
});

test('the filter keeps what matches every word, counts follow it, and nothing found shows Ruspo', async () => {
  const { page } = await archive({ visure: VISURE(), pdfs, searches: [searchEntry(), searchEntry({ sheet: '12', parcel: '5' })] });
  const cases = [
    // "10" starts a number: sheet 100 stays, sheet 210 goes.
    { typed: '10', visure: 2, searches: 1 },
    { typed: 'fg. 210', visure: 1, searches: 0 },
    { typed: 'mappa', visure: 1, searches: 0 },
    { typed: 'neri paolo', visure: 1, searches: 0 },
    { typed: '', visure: 3, searches: 2 },
  ];
  for (const { typed, visure, searches } of cases) {
    await page.fill('#archive-find', typed);
    assert.equal((await rows(page)).length, visure, `visure for «${typed}»`);
    assert.equal(await page.textContent('#archive-show-visure .archive-count'), String(visure), typed);
    assert.equal(await page.textContent('#archive-show-searches .archive-count'), String(searches), typed);
  }

  await page.fill('#archive-find', '  zzz ');
  assert.equal(await page.isVisible('#archive-visure'), false);
  assert.equal(await page.textContent('.archive-list-empty .ruspo-line'), 'Qui non c’è niente: terreno libero.');
  assert.equal(await page.textContent('.archive-list-empty .ruspo-detail'), 'Nessuna visura con «zzz».');
  assert.equal(await page.isHidden('#visura-panel'), true);
  await page.click('#archive-show-searches');
  assert.equal(await page.textContent('.archive-list-empty .ruspo-detail'), 'Nessuna ricerca con «zzz».');
  // The export and the deletion of all belong to the visure only.
  assert.equal(await page.isHidden('#archive-export'), true);

  // Blanks alone still show the cross that clears the field.
  await page.fill('#archive-find', '   ');
  assert.equal(await page.isVisible('#archive-find-clear'), true);
  await page.click('#archive-find-clear');
  assert.equal(await page.inputValue('#archive-find'), '');
  assert.equal(await page.isHidden('#archive-find-clear'), true);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'archive-find');
});

test('Escape in the field with text empties it and goes no further; on an empty field it goes on', async () => {
  const { page } = await archive({ visure: VISURE(), pdfs });
  await page.evaluate(() => {
    window.__escapes = 0;
    document.addEventListener('keydown', (event) => { if (event.key === 'Escape') window.__escapes += 1; });
  });
  await page.fill('#archive-find', 'mappa');
  await page.press('#archive-find', 'Escape');
  assert.equal(await page.inputValue('#archive-find'), '');
  assert.equal((await rows(page)).length, 3);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'archive-find');
  assert.equal(await page.evaluate(() => window.__escapes), 0);
  await page.press('#archive-find', 'Escape');
  assert.equal(await page.evaluate(() => window.__escapes), 1);
});

test('the find shortcut selects the field’s words, and does nothing in an empty archive', async () => {
  const { page } = await archive({ visure: VISURE(), pdfs });
  await page.fill('#archive-find', 'milano');
  await page.click('#view-title');
  await page.keyboard.press('Control+f');
  assert.deepEqual(await page.evaluate(() => [document.activeElement.id, window.getSelection().toString() || document.activeElement.value.slice(
    document.activeElement.selectionStart, document.activeElement.selectionEnd)]), ['archive-find', 'milano']);

  const { page: bare } = await archive({});
  assert.equal(await bare.isHidden('#archive-content'), true);
  assert.equal(await bare.textContent('#archive-empty .ruspo-line'), 'L’archivio è vuoto');
  assert.equal(await bare.textContent('#archive-empty .ruspo-detail'), 'Qui ritrovi le ricerche fatte e le visure scaricate, anche senza connessione.');
  await bare.keyboard.press('Control+f');
  assert.notEqual(await bare.evaluate(() => document.activeElement.id), 'archive-find');
});

test('an archive of searches only opens on "Ricerche", and visure arriving later do not switch it', async () => {
  const { page } = await archive({ searches: [searchEntry(), searchEntry({ sheet: '12', parcel: '5', units: 1 })] });
  assert.equal(await pressed(page, 'archive-show-searches'), 'true');
  assert.deepEqual(await rows(page, 'archive-searches'), [
    'MILANO (MI) fg. 100 part. 20\nImmobile · 2 unità · 15/12/2026',
    'MILANO (MI) fg. 12 part. 5\nImmobile · 1 unità · 15/12/2026',
  ]);
  assert.equal(await page.isHidden('#archive-export'), true);
  await page.evaluate(async (record) => {
    const { core, screens } = await import('/frame/desktop.js');
    core.state.history.visure = [record];
    screens.archive.render();
  }, visuraRecord({ id: '8412001' }));
  assert.equal(await pressed(page, 'archive-show-searches'), 'true');
  assert.equal(await page.textContent('#archive-show-visure .archive-count'), '1');
  await page.click('#archive-show-visure');
  assert.equal((await rows(page)).length, 1);
  await page.click('#archive-show-searches');
  assert.equal(await page.isHidden('#visura-panel'), true);
});

test('a kept search opens in Cerca with the way back to the archive', async () => {
  const entry = searchEntry();
  const { page } = await archive({ searches: [entry] });
  await page.evaluate(async () => {
    const { screens } = await import('/frame/desktop.js');
    screens.search.openSaved = (kept, from) => { window.__opened = [kept.key, from]; };
  });
  await page.click('#archive-searches .archive-item');
  assert.deepEqual(await page.evaluate(() => window.__opened), [entry.key, 'Archivio']);
});

test('deleting a search asks nothing and the keyboard goes to the delete button before, or the title', async () => {
  const { page } = await archive({
    searches: [searchEntry(), searchEntry({ sheet: '12', parcel: '5' }), searchEntry({ sheet: '44', parcel: '1' })],
  });
  await page.click('#archive-searches .archive-remove >> nth=2');
  assert.equal(await page.isVisible('#confirm-dialog'), false);
  assert.equal((await rows(page, 'archive-searches')).length, 2);
  // The last row went: the keyboard is on the delete button of the row before it.
  assert.equal(await page.evaluate(() => [...document.querySelectorAll('#archive-searches .archive-remove')].indexOf(document.activeElement)), 1);
  const kept = JSON.parse((await callsOf(page, 'data_write')).filter((c) => c.args.name === 'searches.json').at(-1).args.content);
  assert.deepEqual(kept.map((s) => s.label), ['MILANO (MI) fg. 100 part. 20', 'MILANO (MI) fg. 12 part. 5']);
  assert.deepEqual(await page.locator('#recent-list .recent-item').allInnerTexts(), ['MILANO (MI) fg. 100 part. 20', 'MILANO (MI) fg. 12 part. 5']);

  await page.click('#archive-searches .archive-remove >> nth=0');
  assert.equal(await page.evaluate(() => [...document.querySelectorAll('#archive-searches .archive-remove')].indexOf(document.activeElement)), 0);
  await answer(page, 'data_write', { error: { code: 'FILE', message: 'disk full' } });
  await page.click('#archive-searches .archive-remove');
  assert.ok((await toastTexts(page)).includes('Non riesco a salvare l’archivio.'));
  // The list already shows the deletion: the archive is empty now.
  assert.equal(await page.isHidden('#archive-content'), true);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'view-title');
});

test('deleting a visura asks first; cancelling keeps it', async () => {
  const { page } = await archive({ visure: VISURE(), pdfs });
  await page.click('#archive-visure .archive-item >> nth=1');
  await page.click('#visura-delete');
  assert.equal(await page.isVisible('#confirm-dialog'), true);
  assert.equal(await page.textContent('#confirm-title'), 'Eliminare questa visura?');
  assert.equal(await page.textContent('#confirm-object'), 'MILANO (MI) fg. 100 part. 20, mappa');
  assert.equal(await page.textContent('#confirm-text'), 'Il PDF viene tolto dall’archivio. Non si può annullare.');
  assert.equal(await page.textContent('#confirm-ok'), 'Elimina');
  await page.keyboard.press('Escape');
  assert.equal(await page.isVisible('#confirm-dialog'), false);
  assert.equal((await rows(page)).length, 3);
  assert.deepEqual(await callsOf(page, 'visura_remove'), []);
});

test('deleting the chosen visura chooses the next one, or the one before the last, or none', async () => {
  const { page } = await archive({ visure: VISURE(), pdfs });
  const chosen = () => page.locator('#archive-visure .archive-item[aria-current="true"] strong').innerText();
  const remove = async () => {
    await page.click('#visura-delete');
    await page.click('#confirm-ok');
    await page.waitForFunction(() => !document.querySelector('#confirm-dialog').open);
  };
  await page.click('#archive-visure .archive-item >> nth=1');
  await remove();
  await page.waitForFunction(() => document.querySelectorAll('#archive-visure .archive-item').length === 2);
  assert.equal((await rows(page)).length, 2);
  assert.equal(await chosen(), 'MILANO (MI) fg. 210 part. 7');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'visura-open');
  assert.deepEqual((await callsOf(page, 'visura_remove')).map((c) => c.args.id), ['8412002']);
  // The page of the new choice is read: the one drawn before is forgotten.
  await page.waitForSelector('.visura-picture[data-state="ready"]');
  assert.equal(await page.textContent('.visura-panel-meta'), 'Visura storica sintetica · 14/12/2026 · 3 pagine');

  await remove();
  await page.waitForFunction(() => document.querySelectorAll('#archive-visure .archive-item').length === 1);
  assert.equal(await chosen(), 'MILANO (MI) fg. 100 part. 20 sub. 3');
  await remove();
  // The last deletion redraws the archive after the dialog closed: wait for it, not a moment.
  await page.waitForSelector('#archive-content', { state: 'hidden' });
  await page.waitForFunction(() => document.activeElement?.id === 'view-title');
});

test('a deletion the history cannot store says so and the list still shows it', async () => {
  const { page } = await archive({ visure: VISURE(), pdfs, answers: {} });
  await answer(page, 'data_write', { error: { code: 'FILE', message: 'read-only' } });
  await page.click('#visura-delete');
  await page.click('#confirm-ok');
  await page.waitForFunction(() => document.querySelectorAll('#archive-visure .archive-item').length === 2);
  assert.ok((await toastTexts(page)).includes('Non riesco a salvare l’archivio.'));
});

test('deleting all visure asks first, keeps the searches and says it is done', async () => {
  const { page } = await archive({ visure: VISURE(), pdfs, searches: [searchEntry()] });
  await page.click('#archive-clear');
  assert.equal(await page.textContent('#confirm-title'), 'Eliminare tutte le visure?');
  assert.equal(await page.isHidden('#confirm-object'), true);
  assert.equal(await page.textContent('#confirm-text'), 'Elimini i PDF di tutte le visure salvate. Le ricerche restano. Non si può annullare.');
  assert.equal(await page.textContent('#confirm-ok'), 'Elimina tutte');
  await page.click('#confirm-cancel');
  assert.equal((await rows(page)).length, 3);

  await page.click('#archive-clear');
  await page.click('#confirm-ok');
  await page.waitForFunction(() => document.querySelectorAll('#archive-visure .archive-item').length === 0);
  assert.deepEqual((await callsOf(page, 'visura_remove')).map((c) => c.args.id), ['8412001', '8412002', '8412003']);
  assert.ok((await toastTexts(page)).includes('Visure eliminate'));
  assert.equal(await page.textContent('.archive-list-empty .ruspo-line'), 'Qui non ci sono ancora visure');
  assert.equal(await page.isHidden('#archive-export'), true);
  assert.equal(await page.textContent('#archive-show-searches .archive-count'), '1');
});

test('the export copies every visura under readable names into a folder dated in UTC', async () => {
  const { page } = await archive({ visure: VISURE(), pdfs });
  // Half past midnight in Italy is still the day before in UTC.
  await page.clock.setFixedTime(new Date('2026-12-16T23:30:00.000Z'));
  await page.fill('#archive-find', 'mappa');
  await page.click('#archive-export');
  await page.waitForFunction(() => [...document.querySelectorAll('#toasts .toast')].some((t) => t.dataset.text.startsWith('Ho copiato')));
  const [call] = await callsOf(page, 'visure_export');
  assert.deepEqual(call.args, {
    folder: 'Visure catastali 2026-12-16',
    items: [
      { id: '8412001', name: 'MILANO (MI) fg. 100 part. 20 sub. 3 attuale' },
      { id: '8412002', name: 'MILANO (MI) fg. 100 part. 20 mappa' },
      { id: '8412003', name: 'MILANO (MI) fg. 210 part. 7 storica sintetica' },
    ],
  });
  assert.ok((await toastTexts(page)).includes('Ho copiato i PDF in una nuova cartella dentro Download.'));
  await answer(page, 'visure_export', { error: { code: 'FILE', message: 'no room' } });
  await page.click('#archive-export');
  await page.waitForFunction(() => [...document.querySelectorAll('#toasts .toast')].some((t) => t.dataset.kind === 'error'));
  assert.ok((await toastTexts(page)).includes('Non riesco a copiare i PDF nella cartella Download.'));
});

test('the panel saves a copy under the readable name, and a double click opens the viewer', async () => {
  const { page } = await archive({ visure: VISURE(), pdfs });
  await page.click('#visura-save');
  await page.waitForFunction(() => [...document.querySelectorAll('#toasts .toast')].some((t) => t.dataset.text.startsWith('Visura salvata')));
  assert.deepEqual((await callsOf(page, 'visura_save'))[0].args,
    { id: '8412001', name: 'Visura attuale MILANO (MI) fg. 100 part. 20 sub. 3 del 16-12-2026' });
  // Giving up in the save dialog says nothing.
  await page.evaluate(async () => (await import('/frame/kit.js')).clearToasts());
  await answer(page, 'visura_save', { result: null });
  await page.click('#visura-save');
  await page.waitForFunction(() => window.__shellCalls.filter((c) => c.command === 'visura_save').length === 2);
  await page.evaluate(() => new Promise((done) => setTimeout(done, 0)));
  assert.deepEqual(await toastTexts(page), []);

  await page.dblclick('#archive-visure .archive-item >> nth=2');
  await page.waitForSelector('#pdf-dialog[open]');
  assert.equal(await page.textContent('#pdf-title'), 'Visura storica sintetica MILANO (MI) fg. 210 part. 7 del 14/12/2026', 'the title writes its date as every date is written');
});
