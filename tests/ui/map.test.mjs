// The map screen in the whole frame, with the sample shell and the demo map services on the
// same loopback origin: touching parcels and the sea, the field at the top offering sheets and
// parcels before addresses, the card of a provincial parcel, the two ways to the portal, the
// search of places one request at a time, and the map made again between light and dark.
// The map draws with WebGL through SwiftShader.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import { startMapServer } from './helpers/map-server.mjs';
import { launchMap, openMapPage, parcelShown, touchPoint, mapState, goTo, until } from './helpers/map-page.mjs';

const SHOTS = '/tmp/shots';
const MILANO = { kind: 'parcel', comune: 'F205', section: '', sheet: '261', annex: '', parcel: '92' };
const POVO = { kind: 'parcel', comune: 'T398', section: '', sheet: '0', annex: '', parcel: '.775' };

let server;
let browser;

before(async () => {
  server = await startMapServer({ delay: (service, url) => (url.pathname === '/v1/addresses' ? 250 : null) });
  browser = await launchMap();
});

after(async () => {
  await browser?.close();
  await server?.close();
});

test('touching a parcel shows its card with the address and the area, and empties the field', async () => {
  const { page, context, problems } = await openMapPage(browser, server.url);
  try {
    await goTo(page, MILANO);
    const point = await touchPoint(page);
    await page.evaluate(async () => {
      const { screens, state } = await import('./frame/desktop.js');
      screens.nav.setField('qualcosa di prima');
      (await state.map).clear();
      state.parcel = null;
      screens.map.renderParcel();
    });
    await page.mouse.click(point.x, point.y);
    await page.waitForFunction(() => {
      const title = document.getElementById('parcel-title');
      return !document.getElementById('parcel-card').hidden && title.textContent && !title.classList.contains('muted');
    });
    const card = await parcelShown(page);
    assert.match(card.title, /^(Vicino a )?Via .+ \d*/, `an address as title: ${card.title}`);
    assert.equal(card.over, 'Milano · foglio 261 · particella 92');
    assert.match(card.detail, /^circa \d[\d.]*\u00a0m²/, card.detail);
    assert.equal(card.units, true);
    assert.equal(await page.inputValue('#omnibox-query'), '', 'a touch empties the field');
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test('touching the sea chooses no parcel and takes the card away', async () => {
  const { page, context } = await openMapPage(browser, server.url);
  try {
    await goTo(page, MILANO);
    assert.equal((await parcelShown(page)).hidden, false);
    // Out in the Adriatic, at a zoom where parcels would be drawn.
    await page.evaluate(async () => {
      const { state } = await import('./frame/desktop.js');
      const map = (await state.map).library;
      map.jumpTo({ center: [13.9, 43.6], zoom: 14 });
      await new Promise((resolve) => map.once('idle', resolve));
    });
    const box = await page.locator('#map').boundingBox();
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    await page.waitForFunction(() => document.getElementById('parcel-card').hidden);
    assert.equal((await mapState(page)).parcel, null);
  } finally {
    await context.close();
  }
});

test('"Milano 100 20" offers the parcel before any address and goes to it', async () => {
  const { page, context, problems } = await openMapPage(browser, server.url);
  try {
    await page.fill('#omnibox-query', 'Milano 100 20');
    await page.waitForSelector('#omnibox-list:not([hidden]) [role="option"]');
    const options = await page.$$eval('#omnibox-list [role="option"]', (items) => items.map((item) => item.textContent));
    assert.match(options[0], /^Foglio 100, particella 20.*Milano \(MI\)/);
    await page.press('#omnibox-query', 'Enter');
    await page.waitForFunction(() => window.zolvira.state.parcel?.sheet === '100' && window.zolvira.state.parcel?.parcel === '20');
    const card = await parcelShown(page);
    assert.equal(card.hidden, false, JSON.stringify(card));
    assert.match(card.over, /^Milano/);
    assert.equal(await page.inputValue('#omnibox-query'), 'Foglio 100, particella 20, Milano (MI)', 'the application’s own going keeps the field');
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test('a parcel the map does not have is told, and the message goes with the next search', async () => {
  const { page, context } = await openMapPage(browser, server.url);
  try {
    await page.evaluate(async () => {
      const { screens } = await import('./frame/desktop.js');
      await screens.map.goToPlace({ name: 'x', target: { kind: 'parcel', comune: 'F205', section: '', sheet: '100', annex: '', parcel: '999' } });
    });
    const text = 'Non trovo foglio 100, particella 999 sulla mappa. Se il foglio ha degli allegati, aggiungi la lettera dopo il foglio (per esempio 145 A 12).';
    await page.waitForSelector(`#toasts [data-text="${text}"]`);
    await page.evaluate(async () => {
      const { screens } = await import('./frame/desktop.js');
      await screens.map.goToPlace({ name: 'y', target: { kind: 'sheet', comune: 'F205', section: '', sheet: '100', annex: '' } });
    });
    await page.waitForFunction((t) => ![...document.querySelectorAll('#toasts .toast')].some((toast) => toast.dataset.text === t && !toast.dataset.leaving), text);
  } finally {
    await context.close();
  }
});

test('a parcel of Trento shows its cadastral municipality, its note and no portal buttons', async () => {
  const { page, context } = await openMapPage(browser, server.url);
  try {
    await goTo(page, POVO);
    await page.waitForFunction(() => document.getElementById('parcel-over').textContent.startsWith('C.C.'));
    const card = await parcelShown(page);
    assert.match(card.over, /^C\.C\. Povo \(Trento\)/);
    assert.ok(card.title === 'Particella edificiale .775' || card.over.endsWith('particella edificiale .775'), JSON.stringify(card));
    assert.equal(card.note, 'Qui il catasto è della Provincia autonoma di Trento: unità, rendite e proprietari si consultano sui suoi servizi.');
    assert.equal(card.units, false);
    assert.equal(card.visura, false);
  } finally {
    await context.close();
  }
});

test('"Unità e rendite" runs through the public service’s security code and opens Cerca with the units', async () => {
  const { page, context } = await openMapPage(browser, server.url);
  try {
    await goTo(page, MILANO);
    await page.waitForFunction(() => !document.getElementById('parcel-units').disabled);
    await page.click('#parcel-units');
    await page.waitForSelector('#captcha-dialog[open]');
    await page.fill('#captcha-input', 'x7k2p');
    await page.click('#captcha-dialog button[type="submit"]');
    await page.waitForFunction(() => document.body.dataset.view === 'search');
    const shown = await page.evaluate(async () => {
      const { state, core } = await import('./frame/desktop.js');
      return {
        mode: state.mode,
        back: document.getElementById('view-back').hidden ? null : document.getElementById('view-back-label').textContent,
        units: core.state.results.property?.properties?.length ?? 0,
        built: state.built,
        field: document.getElementById('omnibox-query').value,
      };
    });
    assert.equal(shown.mode, 'property');
    assert.equal(shown.back, 'Mappa');
    assert.ok(shown.units >= 4, `units of the parcel: ${shown.units}`);
    assert.equal(shown.field, '');
  } finally {
    await context.close();
  }
});

test('"Visura della mappa" asks the visura, opens it, and then reads "Apri la visura della mappa"', async () => {
  const { page, context } = await openMapPage(browser, server.url);
  try {
    await goTo(page, MILANO);
    await page.waitForFunction(() => !document.getElementById('parcel-visura').hidden);
    assert.equal(await page.textContent('#parcel-visura'), 'Visura della mappa');
    await page.click('#parcel-visura');
    // Signed out: the sample shell signs in, then the conditions of SISTER and its security code.
    await page.waitForSelector('#terms-dialog[open]', { timeout: 15000 });
    await page.click('#terms-accept');
    await page.waitForSelector('#captcha-dialog[open]', { timeout: 15000 });
    await page.fill('#captcha-input', 'k2v7s');
    await page.click('#captcha-dialog button[type="submit"]');
    await page.waitForSelector('#pdf-dialog[open]', { timeout: 20000 });
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.querySelector('#parcel-visura .swap')?.dataset.show === 'alt');
    const button = await page.$eval('#parcel-visura', (b) => ({
      shows: getComputedStyle(b.querySelector('.swap'), '::before').content,
      tip: b.dataset.tip,
      disabled: b.disabled,
    }));
    assert.equal(button.shows, '"Apri la visura della mappa"');
    assert.match(button.tip, /^Visura del \d{2}\/\d{2}\/\d{4}$/);
    assert.equal(button.disabled, false);
  } finally {
    await context.close();
  }
});

test('a search of places sends one request at a time and never the last one again', async () => {
  const { page, context } = await openMapPage(browser, server.url);
  try {
    await page.evaluate(() => import('./frame/desktop.js').then(({ state }) => state.map));
    const before = server.requests.length;
    const answers = await page.evaluate(async () => {
      const { screens } = await import('./frame/desktop.js');
      const asked = ['Via Roma', 'Via Roma', 'Milano', 'Milano'].map((text) => screens.map.findPlaces(text));
      return (await Promise.all(asked)).map((answer) => ({ count: answer.places.length, failed: answer.failed }));
    });
    const sent = server.requests.slice(before).filter((r) => r.service === 'geo' && r.path === '/v1/addresses');
    assert.deepEqual(sent.map((r) => r.query.q), ['Via Roma', 'Milano']);
    for (let i = 1; i < sent.length; i += 1) {
      assert.ok(sent[i].started >= sent[i - 1].ended, 'a request waits for the one before it to end');
    }
    assert.equal(answers[0].count, answers[1].count, 'the repeated words get the same places');
    assert.ok(sent.every((r) => r.query.key && r.query.lon && r.query.lat && r.query.zoom), 'the key and roughly where the map looks');
    assert.ok(sent.every((r) => /^-?\d+(\.\d{1,3})?$/.test(r.query.lon)), 'rounded to three decimals');
    // Two characters ask nothing.
    const quiet = server.requests.length;
    const short = await page.evaluate(async () => (await import('./frame/desktop.js')).screens.map.findPlaces('Mi'));
    assert.deepEqual(short, { places: [], failed: false });
    assert.equal(server.requests.length, quiet);
  } finally {
    await context.close();
  }
});

test('the map is made again between light and dark, the chosen parcel kept; screenshots of both', async () => {
  await mkdir(SHOTS, { recursive: true });
  const { page, context, problems } = await openMapPage(browser, server.url, { colorScheme: 'light' });
  try {
    await goTo(page, MILANO);
    await page.waitForFunction(() => !document.getElementById('parcel-title').classList.contains('muted'));
    await page.screenshot({ path: `${SHOTS}/map-parcel-light.png` });
    const firstCanvas = await page.evaluateHandle(() => document.querySelector('#map canvas'));
    await page.evaluate(() => { window.chosenBefore = window.zolvira.state.parcel; });
    await page.emulateMedia({ colorScheme: 'dark' });
    // A new map, into the emptied element, selecting the same parcel by itself.
    await page.waitForFunction((old) => {
      const canvases = document.querySelectorAll('#map canvas');
      return canvases.length === 1 && canvases[0] !== old && !old.isConnected;
    }, firstCanvas, { timeout: 20000 });
    await page.evaluate(() => window.zolvira.state.map);
    await until(page, async () => {
      const { state } = window.zolvira;
      const map = (await state.map)?.library;
      // Chosen anew by the new map once it has gone to the parcel.
      return Boolean(map && state.parcel?.ref) && state.parcel !== window.chosenBefore && map.loaded()
        && JSON.stringify(map.getFilter('cadastre-italia-selected-fill')).includes(state.parcel.ref);
    });
    await page.screenshot({ path: `${SHOTS}/map-parcel-dark.png` });
    const kept = await mapState(page);
    assert.equal(kept.parcel?.sheet, '261');
    assert.equal(kept.parcel?.parcel, '92');
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});
