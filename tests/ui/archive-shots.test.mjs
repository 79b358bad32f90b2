// Pictures of the archive with the viewer, the settings and the credentials dialog, in light and
// dark, into /tmp/shots/ for a person to look at; and the layout rules they must keep: the
// panel's actions in sight, dialogs inside the window, nothing running out sideways.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { startSeededServer, openSeeded, makePdf, visuraRecord, searchEntry, OWNERS, launch } from './helpers/archive-shell.mjs';

const SHOTS = '/tmp/shots';
let server;
let browser;
const opened = [];

before(async () => {
  await mkdir(SHOTS, { recursive: true });
  server = await startSeededServer();
  browser = await launch();
});

after(async () => {
  for (const { context } of opened) await context.close().catch(() => {});
  await browser?.close();
  await server?.close();
});

/** The messages of other places (the map without its services here) are not part of the picture. */
const quiet = (page) => page.evaluate(async () => (await import('/frame/kit.js')).clearToasts('error'));

/** Whether a box lies wholly inside the window. */
const inside = (page, selector) => page.$eval(selector, (node) => {
  const box = node.getBoundingClientRect();
  return box.top >= 0 && box.left >= 0 && box.bottom <= window.innerHeight && box.right <= window.innerWidth;
});
const noSideways = (page, selector) => page.$eval(selector, (node) => node.scrollWidth <= node.clientWidth);

for (const colorScheme of ['light', 'dark']) {
  test(`the archive with the viewer, the settings and the credentials, ${colorScheme}`, async () => {
    const pdfs = { 8412001: await makePdf({ pages: 2 }), 8412002: await makePdf({ pages: 1, heading: 'Visura per immobile - mappa' }) };
    const seed = {
      session: 'ready',
      credentials: { username: 'RSSMRA80A01H501U' },
      pdfs,
      visure: [
        visuraRecord({ id: '8412001', owners: OWNERS }),
        visuraRecord({ id: '8412002', kind: 'map', sub: '', at: '2026-12-15T11:00:00.000Z' }),
        visuraRecord({ id: '8412003', kind: 'historySummary', sheet: '210', parcel: '7', sub: '', at: '2026-12-14T11:00:00.000Z', owners: OWNERS.slice(0, 1) }),
      ],
      searches: [searchEntry(), searchEntry({ sheet: '12', parcel: '5', units: 4 })],
    };
    const one = await openSeeded(browser, server.url, seed, { colorScheme });
    opened.push(one);
    const { page } = one;
    await page.click('.views [data-view="archive"]');
    await page.waitForSelector('.visura-picture[data-state="ready"]');
    await page.mouse.move(700, 600);
    await quiet(page);
    await page.waitForFunction(() => !document.querySelector('#toasts .toast'));
    await page.screenshot({ path: `${SHOTS}/archive-${colorScheme}.png` });
    for (const id of ['visura-open', 'visura-save', 'visura-delete']) {
      assert.equal(await inside(page, `#${id}`), true, id);
      assert.equal(await page.$eval(`#${id}`, (button) => {
        const panel = document.getElementById('visura-panel').getBoundingClientRect();
        const box = button.getBoundingClientRect();
        return box.left >= panel.left && box.right <= panel.right;
      }), true, `${id} inside the panel`);
    }
    await page.click('#archive-show-searches');
    await page.screenshot({ path: `${SHOTS}/archive-searches-${colorScheme}.png` });
    await page.click('#archive-show-visure');
    assert.equal(await noSideways(page, '#archive-main'), true);

    await page.click('#visura-open');
    await page.waitForSelector('#pdf-dialog[open] canvas');
    await page.waitForFunction(() => document.querySelector('#pdf-pages canvas').width > 300);
    await page.screenshot({ path: `${SHOTS}/viewer-${colorScheme}.png` });
    assert.equal(await inside(page, '#pdf-dialog'), true);
    assert.equal(await noSideways(page, '#pdf-pages'), true);
    await page.keyboard.press('Escape');

    await page.click('#settings-button');
    await page.waitForSelector('#settings-dialog', { state: 'visible' });
    await page.screenshot({ path: `${SHOTS}/settings-${colorScheme}.png` });
    assert.equal(await inside(page, '#settings-dialog'), true);
    assert.equal(await page.isVisible('#sign-out-button'), true);

    await page.click('#credentials-button');
    await page.waitForSelector('#credentials-dialog', { state: 'visible' });
    await page.fill('#credentials-password', 'Prova-Segreta-1');
    await page.mouse.move(10, 10);
    await page.screenshot({ path: `${SHOTS}/credentials-${colorScheme}.png` });
    assert.equal(await inside(page, '#credentials-dialog'), true);
    assert.equal(await page.$eval('#credentials-dialog', (d) => d.scrollHeight <= d.clientHeight), true);
    await page.click('#credentials-cancel');
  });
}
