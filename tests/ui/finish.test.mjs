// "Cerca" as a new user meets it: the two forms alike, every dead end with a way out, the words
// of the agency turned into the user's, the results fitting the window.

import test, { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSearchBench, openSearch, searchSubject } from './helpers/search-page.mjs';

let bench;

before(async () => { bench = await startSearchBench(); });
after(async () => { await bench?.close(); });

async function withPage(options, run) {
  const opened = await openSearch(bench, options);
  try {
    await run(opened.page);
  } finally {
    await opened.context.close();
  }
}

const toast = (page, text) => page.waitForSelector(`#toasts .toast[data-text="${text}"]`);

test('the two search forms put their buttons in the same order', async () => {
  await withPage({}, async (page) => {
    const order = (form) => page.$$eval(`#${form} .form-actions button`, (buttons) =>
      buttons.filter((b) => b.checkVisibility()).map((b) => b.textContent.trim()));
    const subject = await order('search-form');
    await page.click('#search-kind button[data-mode="property"]');
    assert.deepEqual(await order('property-form'), subject);
    assert.deepEqual(subject, ['Cerca', 'Azzera']);
  });
});

test('a page print that fails after its command answered is told in words', async () => {
  await withPage({}, async (page) => {
    await searchSubject(page, 'BRNDAA80A41F205K');
    await page.evaluate(() => window.__search.emit('print', { code: 'PRINT', message: 'no printer' }));
    const told = await toast(page, 'Non riesco ad avviare la stampa.');
    assert.equal(await told.getAttribute('data-kind'), 'error');
  });
});

async function chooseMilano(page, { signedOut = false } = {}) {
  await page.waitForFunction(() => document.querySelector('#office').options.length > 1);
  await page.selectOption('#office', 'MILANO Territorio-MI');
  if (signedOut) {
    // The public service asks a province's security code once.
    await page.waitForSelector('#captcha-dialog[open]');
    await page.fill('#captcha-input', 'x7k2p');
    await page.click('#captcha-dialog button[type="submit"]');
  }
  await page.waitForFunction(() => document.querySelector('#municipality').options.length > 1);
  await page.selectOption('#municipality', 'F205#MILANO#0');
}

test('identifiers that cannot be right get their field\'s error line and nothing is sent or kept', async () => {
  const SHEET = 'Il foglio va scritto in cifre, come 12 o 12A';
  const PARCEL = 'La particella va scritta in cifre, come 142 o 142A';
  const BOTH = 'Foglio e particella vanno scritti in cifre, come 12 o 12A';
  // [section, sheet, parcel, sub, the error lines shown (empty: the search is sent)]
  const cases = [
    ['', '261', '92', '', {}],
    ['', '261A', '92b', '', {}],
    ['', 'A12', '92', '7', {}],
    ['', 'CHI/5', '92', '', {}],
    ['b', '261', '92', '12', {}],
    ['', '26 1', '92', '', { 'sheet-error': SHEET }],
    ['', '261', '9-2', '', { 'sheet-error': PARCEL }],
    ['', '261AB', '92', '', { 'sheet-error': SHEET }],
    ['', 'x', 'y', '', { 'sheet-error': BOTH }],
    ['', '261', '92', '7a', { 'sub-error': 'Il subalterno va scritto in cifre' }],
    ['1', '261', '92', '', { 'section-error': 'La sezione va scritta in lettere' }],
    ['', '261', '92', '1/2', { 'sub-error': 'Il subalterno va scritto in cifre' }],
  ];
  await withPage({ mode: 'property' }, async (page) => {
    await chooseMilano(page);
    for (const [section, sheet, parcel, sub, lines] of cases) {
      const what = JSON.stringify([section, sheet, parcel, sub]);
      const before = await page.evaluate(() => window.__search.sent.filter((s) => s.command === 'engine_run').length);
      const kept = await page.evaluate(() => window.__search.sent.filter((s) => s.args?.name === 'searches.json').length);
      await page.fill('#section', section);
      await page.fill('#sheet', sheet);
      await page.fill('#parcel', parcel);
      await page.fill('#sub', sub);
      await page.click('#property-button');
      if (Object.keys(lines).length) {
        const shown = await page.$$eval('#property-form .field-error', (nodes) =>
          Object.fromEntries(nodes.filter((n) => !n.hidden).map((n) => [n.id, n.textContent])));
        assert.deepEqual(shown, lines, what);
        const after = await page.evaluate(() => window.__search.sent.filter((s) => s.command === 'engine_run').length);
        assert.equal(after, before, `${what}: nothing is sent`);
        const keptAfter = await page.evaluate(() => window.__search.sent.filter((s) => s.args?.name === 'searches.json').length);
        assert.equal(keptAfter, kept, `${what}: nothing is kept`);
      } else {
        await page.waitForFunction((n) => window.__search.sent.filter((s) => s.command === 'engine_run').length > n
          && !document.querySelector('#property-button').disabled, before);
        assert.equal(await page.$$eval('#property-form .field-error', (nodes) => nodes.filter((n) => !n.hidden).length), 0, what);
      }
    }
  });
});

test('a search that found nothing is not kept in "Ricerche recenti", and still says its words', async () => {
  await withPage({}, async (page) => {
    await page.evaluate(() => { window.__search.engine.risultanzeSearch = (p) => ({ code: p.code, subjects: [], properties: [], updatedAt: {} }); });
    await searchSubject(page, 'RSSMRA80A01H501U');
    assert.equal(await page.isVisible('#results'), true);
    assert.ok((await page.textContent('#results')).trim().length > 0, 'the empty result says so');
    const kept = await page.evaluate(() => window.__search.sent.filter((s) => s.command === 'data_write' && s.args.name === 'searches.json'));
    assert.deepEqual(kept, []);
  });
});

test('the field at the top says what it understood: no such comune, a wrong check character', async () => {
  await withPage({}, async (page) => {
    const list = () => page.$$eval('#omnibox-list li', (items) => items.map((li) => li.textContent.trim()));
    await page.fill('#omnibox-query', 'RSSMRA80A01H501A');
    await page.waitForFunction(() => !document.querySelector('#omnibox-list').hidden);
    assert.deepEqual(await list(), ['Il carattere di controllo non tornaRSSMRA80A01H501A']);
    // The address search answers, and finds nothing.
    await page.route('**/v1/addresses?**', (route) => route.fulfill({ json: { type: 'FeatureCollection', features: [] } }));
    await page.fill('#omnibox-query', 'Pippolandia 10 20');
    await page.waitForFunction(() => document.querySelector('#omnibox-list .omnibox-note'), null, { timeout: 10000 });
    assert.deepEqual(await list(), ['Non esiste un comune che si chiami Pippolandia.']);
  });
});

test('giving up at a province\'s security code says so and offers the code again with "Riprova"', async () => {
  await withPage({ session: 'login', mode: 'property' }, async (page) => {
    await page.waitForFunction(() => document.querySelector('#office').options.length > 1);
    await page.selectOption('#office', 'MILANO Territorio-MI');
    await page.waitForSelector('#captcha-dialog[open]');
    await page.click('#captcha-cancel');
    await page.waitForSelector('#municipality-retry:not([hidden])');
    assert.equal(await page.textContent('#property-message'),
      'Senza il codice di sicurezza non posso elencare i comuni di questa provincia. Premi Riprova per averne un altro.');
    assert.equal(await page.textContent('#municipality option'), 'Comuni non disponibili');
    // Searching now says what is missing, not to choose what cannot be chosen.
    await page.fill('#sheet', '261');
    await page.fill('#parcel', '92');
    await page.click('#property-button');
    assert.equal(await page.textContent('#municipality-error'), 'I comuni di questa provincia non sono ancora elencati: premi Riprova.');

    await page.click('#municipality-retry');
    await page.waitForSelector('#captcha-dialog[open]');
    await page.fill('#captcha-input', 'x7k2p');
    await page.click('#captcha-dialog button[type="submit"]');
    await page.waitForFunction(() => document.querySelector('#municipality').options.length > 1 && !document.querySelector('#municipality').disabled);
    assert.equal(await page.isHidden('#municipality-retry'), true);
    assert.equal(await page.isHidden('#property-message'), true);
  });
});

test('"Aggiorna" of a result from the archive waits while the access is checked, and stops only when the site does not answer', async () => {
  await withPage({}, async (page) => {
    await searchSubject(page, 'BRNDAA80A41F205K');
    await page.click('.views [data-view="archive"]');
    await page.click('#archive-searches .archive-item');
    await page.waitForSelector('#saved-note:not([hidden])');
    const refresh = () => page.$eval('#saved-refresh', (b) => ({ disabled: b.disabled, tip: b.dataset.tip ?? '' }));
    const cases = [['checking', { disabled: false, tip: '' }], ['unreachable', { disabled: true, tip: 'Il sito non risponde' }],
      ['checking', { disabled: false, tip: '' }], ['ready', { disabled: false, tip: '' }]];
    for (const [session, expected] of cases) {
      await page.evaluate((next) => window.__search.emit('session', next), session);
      await page.waitForFunction((want) => document.querySelector('#session').dataset.state === want, session);
      assert.deepEqual(await refresh(), expected, session);
    }
  });
});

test('"Tutti gli intestatari" started signed out says its closing words after the sign-in, with a real progress bar', async () => {
  await withPage({ session: 'login', mode: 'property' }, async (page) => {
    await chooseMilano(page, { signedOut: true });
    await page.fill('#sheet', '261');
    await page.fill('#parcel', '92');
    await page.click('#property-button');
    await page.waitForSelector('#results:not([hidden]) #tables tbody tr');
    await page.evaluate(() => { window.__search.holdVisure = true; });
    await page.click('#owners-all');
    await page.waitForFunction(() => document.querySelector('#session').dataset.state === 'ready');
    await page.waitForFunction(() => !document.querySelector('#owners-progress').hidden);
    const running = await page.evaluate(() => ({
      max: document.querySelector('#owners-bar').max, value: document.querySelector('#owners-bar').value,
      count: document.querySelector('#owners-count').textContent, left: document.querySelector('#owners-left').textContent,
    }));
    assert.equal(running.value, 0);
    assert.ok(running.max >= 2, JSON.stringify(running));
    assert.equal(running.count, `0 di ${running.max}`);
    assert.equal(running.left, 'stimo il tempo rimasto…');
    await page.evaluate(() => { window.__search.holdVisure = false; });
    await page.waitForSelector('#toasts .toast[data-text^="Visure richieste per"]');
    const ended = await page.evaluate(() => ({
      value: document.querySelector('#owners-bar').value, count: document.querySelector('#owners-count').textContent,
      left: document.querySelector('#owners-left').textContent, shown: !document.querySelector('#owners-progress').hidden,
    }));
    assert.deepEqual(ended, { value: running.max, count: `${running.max} di ${running.max}`, left: 'finito', shown: true });
  });
});
