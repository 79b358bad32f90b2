// The questions the core asks (the security code, the conditions), the cross of every dialog,
// the information dialog and the welcome of the first launch.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSeededServer, openSeeded, launch, callsOf, answer } from './helpers/archive-shell.mjs';

let server;
let browser;
const opened = [];

before(async () => {
  server = await startSeededServer();
  browser = await launch();
});

after(async () => {
  for (const { context } of opened) await context.close().catch(() => {});
  await browser?.close();
  await server?.close();
});

async function frame(seed = {}, options = {}) {
  const one = await openSeeded(browser, server.url, { session: 'ready', ...seed }, options);
  opened.push(one);
  return one;
}

const PICTURE = 'data:image/svg+xml;base64,PHN2ZyB4bWxucz0iaHR0cDovL3d3dy53My5vcmcvMjAwMC9zdmciIHdpZHRoPSI0MDAiIGhlaWdodD0iMjAwIi8+';

/** Asks a security code as the core does; the answer is kept in the page as `__answer`. */
async function askCode(page, { image = PICTURE, wrong = false, label = 'MILANO (MI) fg. 100 part. 20', service = 'sister' } = {}) {
  await page.evaluate(async ([picture, refused, what, where]) => {
    const { ask } = await import('/frame/desktop.js');
    window.__answer = undefined;
    window.__asked = ask.captcha(picture, refused, what, where).then((typed) => { window.__answer = typed; return typed; });
  }, [image, wrong, label, service]);
  await page.waitForSelector('#captcha-dialog', { state: 'visible' });
}
const answered = (page) => page.evaluate(() => window.__asked);

test('the security code shows its picture and what it is for, and sends the characters in lower case', async () => {
  const { page } = await frame();
  await askCode(page);
  assert.equal(await page.getAttribute('#captcha-image', 'src'), PICTURE);
  assert.equal(await page.isHidden('#captcha-error'), true);
  assert.equal(await page.textContent('#captcha-property'), 'MILANO (MI) fg. 100 part. 20');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'captcha-input');

  // Blanks only: nothing happens and the question stays.
  await page.fill('#captcha-input', '   ');
  await page.press('#captcha-input', 'Enter');
  assert.equal(await page.isVisible('#captcha-dialog'), true);
  assert.equal(await page.evaluate(() => window.__answer), undefined);

  await page.fill('#captcha-input', ' K2V7S ');
  await page.click('#captcha-dialog button[type="submit"]');
  assert.equal(await answered(page), 'k2v7s');
  assert.equal(await page.isVisible('#captcha-dialog'), false);
});

test('a refused code says so, and every way of giving up answers null', async () => {
  const { page } = await frame();
  const ways = {
    cancel: () => page.click('#captcha-cancel'),
    escape: () => page.keyboard.press('Escape'),
    cross: () => page.click('#captcha-dialog .dialog-close'),
  };
  for (const [way, giveUp] of Object.entries(ways)) {
    await askCode(page, { wrong: true, label: 'Provincia di Milano' });
    assert.equal(await page.isVisible('#captcha-error'), true, way);
    assert.equal(await page.textContent('#captcha-error'), 'Il codice non era corretto. Riprova con la nuova immagine.');
    assert.equal(await page.inputValue('#captcha-input'), '', `${way}: the field starts empty`);
    await page.fill('#captcha-input', 'abcd');
    await giveUp();
    assert.equal(await answered(page), null, way);
    assert.equal(await page.isVisible('#captcha-dialog'), false, way);
  }
});

test('"Altra immagine" asks the same service for a new picture, and keeps the old one when that fails', async () => {
  const { page } = await frame({ session: 'login' });
  await askCode(page, { wrong: true, service: 'public' });
  await page.click('#captcha-reload');
  await page.waitForFunction((old) => document.getElementById('captcha-image').src !== old, PICTURE);
  const [call] = (await callsOf(page, 'engine_run')).filter((c) => c.args.kind.endsWith('Captcha'));
  assert.deepEqual(call.args, { service: 'public', kind: 'publicCaptcha', payload: {} });
  assert.match(await page.getAttribute('#captcha-image', 'src'), /^data:image\/svg\+xml/);
  assert.equal(await page.isHidden('#captcha-error'), true);
  assert.equal(await page.isEnabled('#captcha-reload'), true);

  const shown = await page.getAttribute('#captcha-image', 'src');
  await answer(page, 'engine_run', { error: { code: 'TIMEOUT', message: 'slow' } });
  await page.click('#captcha-reload');
  await page.waitForFunction(() => !document.getElementById('captcha-reload').disabled);
  assert.equal(await page.getAttribute('#captcha-image', 'src'), shown);
  // An address that is not a picture in the answer itself is not shown.
  await answer(page, 'engine_run', { result: { image: 'https://example.invalid/captcha.png' } });
  await page.click('#captcha-reload');
  await page.waitForFunction(() => window.__shellCalls.filter((c) => c.command === 'engine_run').length >= 3);
  await page.waitForFunction(() => !document.getElementById('captcha-reload').disabled);
  assert.equal(await page.getAttribute('#captcha-image', 'src'), shown);
  await page.click('#captcha-cancel');
  assert.equal(await answered(page), null);
});

test('a later question starts clean: the handlers of the one before are gone', async () => {
  const { page } = await frame();
  await askCode(page);
  await page.click('#captcha-cancel');
  assert.equal(await answered(page), null);
  await askCode(page, { label: 'MILANO (MI) fg. 12 part. 5' });
  await page.fill('#captcha-input', 'r8d3w');
  await page.press('#captcha-input', 'Enter');
  assert.equal(await answered(page), 'r8d3w');
  const engineCalls = (await callsOf(page, 'engine_run')).filter((c) => c.args.kind.endsWith('Captcha'));
  assert.deepEqual(engineCalls, []);
});

test('a visura request asks the code through the dialog and files the visura with what was typed', async () => {
  const { page } = await frame();
  // The sample settles its session a moment after the start; SISTER answers only then.
  await page.waitForFunction(() => document.getElementById('session').dataset.state === 'ready');
  await page.evaluate(async () => {
    const { core } = await import('/frame/desktop.js');
    window.__filed = core.requestVisura({
      registry: 'F', provinceCode: 'MI', provinceName: 'MILANO', municipality: 'MILANO', section: '', sheet: '100', parcel: '20', sub: '3',
    }, 'current');
  });
  // The conditions of SISTER come first, once.
  await page.waitForSelector('#terms-dialog', { state: 'visible' });
  await page.click('#terms-accept');
  await page.waitForSelector('#captcha-dialog', { state: 'visible' });
  assert.equal(await page.textContent('#captcha-property'), 'MILANO (MI) fg. 100 part. 20 sub. 3');
  await page.fill('#captcha-input', 'K2V7S');
  await page.press('#captcha-input', 'Enter');
  const filed = await page.evaluate(() => window.__filed);
  assert.equal(filed.kind, 'current');
  const sent = (await callsOf(page, 'engine_run')).filter((c) => c.args.kind === 'sisterVisura').map((c) => c.args.payload.captcha ?? null);
  assert.deepEqual(sent.slice(-1), ['k2v7s']);
});

test('the conditions show the service, its paragraphs and its button, and answer true only when accepted', async () => {
  const { page } = await frame();
  const ask = (service) => page.evaluate(async (which) => {
    const { ask: questions } = await import('/frame/desktop.js');
    const { TERMS } = await import('/core/terms.js');
    window.__asked = questions.terms(TERMS[which]);
  }, service);

  await ask('risultanze');
  await page.waitForSelector('#terms-dialog', { state: 'visible' });
  const { TERMS } = await import('../../web/core/terms.js');
  assert.equal(await page.textContent('#terms-service'), 'Risultanze catastali');
  assert.equal(await page.locator('#terms-text p').count(), TERMS.risultanze.paragraphs.length);
  assert.equal(await page.textContent('#terms-accept'), 'Ho letto');
  assert.equal(await page.$eval('#terms-text', (box) => box.scrollTop), 0);
  await page.click('#terms-accept');
  assert.equal(await answered(page), true);

  for (const giveUp of [() => page.click('#terms-cancel'), () => page.keyboard.press('Escape'), () => page.click('#terms-dialog .dialog-close')]) {
    await ask('sister');
    await page.waitForSelector('#terms-dialog', { state: 'visible' });
    assert.equal(await page.textContent('#terms-service'), 'Visure catastali di immobili non di proprietà');
    assert.equal(await page.textContent('#terms-accept'), 'Accetto');
    assert.equal(await page.locator('#terms-text p').count(), 7);
    // Read down to the end, then given up: the next question starts at the top again.
    await page.$eval('#terms-text', (box) => { box.scrollTop = box.scrollHeight; });
    await giveUp();
    assert.equal(await answered(page), false);
  }
  await ask('sister');
  await page.waitForSelector('#terms-dialog', { state: 'visible' });
  await page.waitForFunction(() => document.getElementById('terms-text').scrollTop === 0);
  await page.click('#terms-cancel');
});

test('the cross of the confirmation refuses it, as Escape does', async () => {
  const { page } = await frame();
  await page.evaluate(async () => {
    const { confirmAction } = await import('/frame/kit.js');
    window.__asked = confirmAction({ title: 'Eliminare?', text: 'Prova.', action: 'Elimina' });
  });
  await page.click('#confirm-dialog .dialog-close');
  assert.equal(await answered(page), false);
  assert.equal(await page.isVisible('#confirm-dialog'), false);
});

test('the information dialog lists the credits and the version the shell gives', async () => {
  const { page } = await frame({ version: '0.3.1' });
  await page.click('#info-button');
  await page.waitForSelector('#info-version', { state: 'visible' });
  assert.deepEqual(await page.locator('#info-credits li').allInnerTexts(), [
    'Cartografia catastale: Agenzia delle Entrate, CC-BY 4.0',
    'Edifici: © OpenStreetMap contributors, Overture Maps Foundation',
    'Indirizzi: Istat, Agenzia delle Entrate, GeoNames, alcune regioni e comuni, CC BY 4.0',
    'Mappa di base: © OpenStreetMap contributors',
  ]);
  assert.equal(await page.textContent('.info-foot'), 'Versione 0.3.1 Carattere Bricolage Grotesque, licenza SIL OFL.');
  const privacy = await page.locator('#info-dialog p').allInnerTexts();
  assert.ok(privacy.includes('Le credenziali Fisconline, se le salvi, stanno nel portachiavi del sistema.'));
  assert.ok(privacy.includes('Ricerche, visure e archivio restano su questo computer: le ricerche vanno direttamente all’Agenzia, senza passare da noi.'));
  await page.click('#info-dialog .dialog-close');
  assert.equal(await page.isVisible('#info-dialog'), false);
});

test('without a version the foot keeps the font’s credit only', async () => {
  const { page } = await frame({ version: '' });
  await page.click('#info-button');
  await page.waitForSelector('#info-dialog', { state: 'visible' });
  await page.evaluate(async () => (await import('/screens/info.js')).open());
  assert.equal(await page.isHidden('#info-version'), true);
});

test('the welcome shows on the first launch only, and never without a storage that keeps it', async () => {
  const first = await frame({}, { storage: {} });
  await first.page.waitForSelector('#welcome-dialog', { state: 'visible' });
  assert.equal(await first.page.evaluate(() => document.activeElement.id), 'welcome-start');
  assert.equal(await first.page.evaluate(() => localStorage.getItem('zolvira-welcomed')), '1');
  await first.page.click('#welcome-start');
  assert.equal(await first.page.isVisible('#welcome-dialog'), false);
  // The keyboard goes back where it was: the field at the top.
  assert.equal(await first.page.evaluate(() => document.activeElement.id), 'omnibox-query');
  await first.page.reload();
  await first.page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
  await first.page.evaluate(() => new Promise((done) => setTimeout(done, 0)));
  assert.equal(await first.page.isVisible('#welcome-dialog'), false);

  const refusing = await openSeeded(browser, server.url, { session: 'ready' }, {
    storage: {},
    prepare: (context) => context.addInitScript(() => {
      Storage.prototype.setItem = () => { throw new DOMException('full', 'QuotaExceededError'); };
    }),
  });
  opened.push(refusing);
  await refusing.page.evaluate(() => new Promise((done) => setTimeout(done, 0)));
  assert.equal(await refusing.page.isVisible('#welcome-dialog'), false);
  await refusing.page.evaluate(async () => (await import('/frame/desktop.js')).screens.info.welcome());
  assert.equal(await refusing.page.isVisible('#welcome-dialog'), false);
});
