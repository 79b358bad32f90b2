// The viewer: what it opens with, its zoom steps and keys, its three actions and their failures,
// and what closing it releases.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSeededServer, openSeeded, makePdf, visuraRecord, launch, callsOf, answer } from './helpers/archive-shell.mjs';

let server;
let browser;
let pdfs;
const opened = [];

before(async () => {
  server = await startSeededServer();
  browser = await launch();
  pdfs = {
    8412001: await makePdf({ pages: 3 }),
    8412002: await makePdf({ pages: 1 }),
    8412003: await makePdf({ pages: 1, width: 1000, height: 700 }),
    8412004: await makePdf({ pages: 1, width: 2000, height: 1400 }),
  };
});

after(async () => {
  for (const { context } of opened) await context.close().catch(() => {});
  await browser?.close();
  await server?.close();
});

const VISURE = [
  visuraRecord({ id: '8412001' }),
  visuraRecord({ id: '8412002', sheet: '12', parcel: '4', sub: '' }),
  visuraRecord({ id: '8412003', sheet: '13', parcel: '5', sub: '' }),
  visuraRecord({ id: '8412004', sheet: '14', parcel: '6', sub: '' }),
  visuraRecord({ id: '8412005', sheet: '15', parcel: '7', sub: '' }),
];

async function viewer(options, seed = {}) {
  const one = await openSeeded(browser, server.url, { session: 'ready', visure: VISURE, pdfs, ...seed }, options);
  opened.push(one);
  return one;
}

/** Opens a visura of the archive in the viewer, as every screen does. */
async function show(page, id) {
  await page.evaluate(async (wanted) => {
    const { state } = await import('/frame/desktop.js');
    const { showVisura } = await import('/screens/viewer.js');
    await showVisura(state.history.visure.find((r) => r.id === wanted));
  }, id);
}

const zoom = (page) => page.textContent('#pdf-zoom');
const firstWidth = (page) => page.$eval('#pdf-pages canvas', (c) => c.style.width);

test('the viewer opens with the readable name, the pages named one by one and the application to open with', async () => {
  const { page } = await viewer();
  await show(page, '8412001');
  assert.equal(await page.isVisible('#pdf-dialog'), true);
  assert.equal(await page.textContent('#pdf-title'), 'Visura attuale MILANO (MI) fg. 100 part. 20 sub. 3 del 16/12/2026');
  assert.equal(await page.textContent('#pdf-meta'), '3 pagine');
  assert.equal(await page.textContent('#pdf-open'), 'Apri con Visualizzatore di documenti');
  assert.deepEqual(await page.locator('#pdf-pages canvas').evaluateAll((all) => all.map((c) => [c.getAttribute('role'), c.getAttribute('aria-label')])),
    [['img', 'Pagina 1 di 3'], ['img', 'Pagina 2 di 3'], ['img', 'Pagina 3 di 3']]);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'pdf-pages');
  assert.equal(await page.getAttribute('#pdf-zoom-out', 'data-tip'), 'Riduci (Ctrl+−)');
  assert.equal(await page.getAttribute('#pdf-zoom-in', 'data-tip'), 'Ingrandisci (Ctrl++)');

  await page.click('#pdf-dialog .dialog-close');
  assert.equal(await page.isVisible('#pdf-dialog'), false);
  assert.equal(await page.locator('#pdf-pages canvas').count(), 0);

  await show(page, '8412002');
  assert.equal(await page.textContent('#pdf-meta'), '1 pagina');
});

test('the opening zoom is the largest step up to 125% at which the page fits the window', async () => {
  const { page } = await viewer();
  const cases = [
    { id: '8412001', zoom: '125%', width: `${Math.round(595 * 1.25)}px` },
    { id: '8412003', zoom: '90%', width: '900px' },
    // Too wide even at 50%: 50% all the same.
    { id: '8412004', zoom: '50%', width: '1000px' },
  ];
  for (const { id, zoom: expected, width } of cases) {
    await show(page, id);
    assert.equal(await zoom(page), expected, id);
    assert.equal(await firstWidth(page), width, id);
    await page.keyboard.press('Escape');
    assert.equal(await page.isVisible('#pdf-dialog'), false);
  }
});

test('in a narrow window an A4 page opens at the largest step that fits its area', async () => {
  const { page } = await viewer({ viewport: { width: 900, height: 700 } });
  await show(page, '8412001');
  const room = await page.$eval('#pdf-pages', (area) => area.clientWidth - 32);
  const steps = [0.5, 0.67, 0.8, 0.9, 1, 1.1, 1.25];
  const largest = steps.filter((step) => 595 * step <= room).at(-1) ?? 0.5;
  assert.equal(await zoom(page), `${Math.round(largest * 100)}%`, `room ${room}`);
  assert.ok(595 * largest <= room);
});

test('zoom steps move one at a time, stop at the ends, and keys with the control key drive them', async () => {
  const { page } = await viewer();
  await show(page, '8412001');
  const seen = [await zoom(page)];
  for (let i = 0; i < 6; i += 1) {
    await page.click('#pdf-zoom-in', { force: true });
    seen.push(await zoom(page));
  }
  assert.deepEqual(seen, ['125%', '150%', '175%', '200%', '250%', '300%', '300%']);
  assert.equal(await page.isDisabled('#pdf-zoom-in'), true);
  assert.equal(await firstWidth(page), `${595 * 3}px`);
  await page.keyboard.press('Control+Equal');
  assert.equal(await zoom(page), '300%');

  const down = [];
  const widths = {};
  for (let i = 0; i < 12; i += 1) {
    await page.keyboard.press('Control+Minus');
    down.push(await zoom(page));
    widths[down.at(-1)] = await firstWidth(page);
  }
  assert.deepEqual(down, ['250%', '200%', '175%', '150%', '125%', '110%', '100%', '90%', '80%', '67%', '50%', '50%']);
  assert.equal(await page.isDisabled('#pdf-zoom-out'), true);
  // Each side of a page is rounded to whole pixels at every step.
  assert.equal(widths['67%'], `${Math.round(595 * 0.67)}px`);
  assert.equal(widths['50%'], `${Math.round(595 * 0.5)}px`);

  await page.keyboard.press('Control+0');
  assert.equal(await zoom(page), '125%');
  await page.keyboard.press('Control+Shift+Equal');
  assert.equal(await zoom(page), '150%');
  // With Option (Alt) the key is not the viewer's.
  await page.keyboard.press('Control+Alt+0');
  assert.equal(await zoom(page), '150%');
});

test('the pages get sharp pixels at the zoom times the screen’s pixel ratio', async () => {
  const { page } = await viewer();
  await show(page, '8412002');
  await page.waitForFunction(() => document.querySelector('#pdf-pages canvas').width > 300);
  const ratio = await page.evaluate(() => window.devicePixelRatio || 1);
  assert.equal(await page.$eval('#pdf-pages canvas', (c) => c.width), Math.round(595 * 1.25 * ratio));
});

test('on the Mac the zoom tips show the command key', async () => {
  const { page } = await viewer({ platform: 'MacIntel' });
  await show(page, '8412002');
  assert.equal(await page.getAttribute('#pdf-zoom-out', 'data-tip'), 'Riduci (⌘ −)');
  assert.equal(await page.getAttribute('#pdf-zoom-in', 'data-tip'), 'Ingrandisci (⌘ +)');
  await page.keyboard.press('Meta+Equal');
  assert.equal(await zoom(page), '150%');
});

test('the actions send the readable name and say their failures in the status line', async () => {
  const { page } = await viewer();
  await show(page, '8412002');
  const name = 'Visura attuale MILANO (MI) fg. 12 part. 4 del 16-12-2026';
  const status = () => page.textContent('#pdf-status');

  await page.click('#pdf-open');
  await page.click('#pdf-print');
  await page.waitForFunction(() => window.__shellCalls.some((c) => c.command === 'visura_print'));
  assert.deepEqual((await callsOf(page, 'visura_open'))[0].args, { id: '8412002', name });
  assert.deepEqual((await callsOf(page, 'visura_print'))[0].args, { id: '8412002', name });

  await page.keyboard.press('Control+s');
  await page.waitForFunction(() => document.querySelector('#pdf-status').textContent !== '');
  assert.equal(await status(), `Visura salvata: ${name}.pdf`);

  const failures = [
    { command: 'visura_open', button: '#pdf-open', code: 'OPEN', text: 'Non riesco ad aprire la visura fuori dall’app.' },
    { command: 'visura_print', button: '#pdf-print', code: 'PRINT', text: 'Non riesco ad avviare la stampa.' },
    { command: 'visura_save', button: '#pdf-save', code: 'SAVE', text: 'Non riesco a salvare la visura.' },
    { command: 'visura_print', button: '#pdf-print', code: 'FILE_MISSING', text: 'Questa visura non è più nell’archivio: richiedila di nuovo con “Richiedi di nuovo l’attuale”.' },
  ];
  for (const { command, button, code, text } of failures) {
    await answer(page, command, { error: { code, message: 'no' } });
    await page.evaluate(() => { document.querySelector('#pdf-status').textContent = ''; });
    await page.click(button);
    await page.waitForFunction(() => document.querySelector('#pdf-status').textContent !== '');
    assert.equal(await status(), text, `${command} ${code}`);
    assert.equal(await page.getAttribute('#pdf-status', 'data-kind'), 'error');
    await answer(page, command, null);
  }

  // Giving up in the save dialog says nothing.
  await answer(page, 'visura_save', { result: null });
  await page.evaluate(() => { document.querySelector('#pdf-status').textContent = ''; });
  await page.keyboard.press('Control+S');
  await page.waitForFunction(() => window.__shellCalls.filter((c) => c.command === 'visura_save').length === 3);
  assert.equal(await status(), '');
});

test('a visura whose PDF is gone, or whose application is unknown, opens as it can', async () => {
  const { page } = await viewer();
  await show(page, '8412005');
  assert.equal(await page.isVisible('#pdf-dialog'), false);
  await page.waitForSelector('#toasts .toast[data-kind="error"]');
  assert.equal(await page.textContent('#toasts .toast[data-kind="error"] .toast-text'),
    'Questa visura non è più nell’archivio: richiedila di nuovo con “Richiedi di nuovo l’attuale”.');

  await answer(page, 'visura_read', { result: 'bm90IGEgcGRm' });
  await show(page, '8412002');
  assert.equal(await page.isVisible('#pdf-dialog'), false);
  await page.waitForFunction(() => [...document.querySelectorAll('#toasts .toast')].some((t) => t.dataset.text === 'Non riesco ad aprire la visura.'));
  await answer(page, 'visura_read', null);

  await answer(page, 'pdf_app_name', { error: { code: 'APP', message: 'none' } });
  await show(page, '8412002');
  assert.equal(await page.textContent('#pdf-open'), 'Apri con l’app dei PDF');
  assert.equal(await page.textContent('#pdf-status'), '');
});
