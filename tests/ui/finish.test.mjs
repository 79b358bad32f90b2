// "Cerca" as a new user meets it: the two forms alike, every dead end with a way out, the words
// of the agency turned into the user's, the results fitting the window.

import test, { before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSearchBench, openSearch, searchSubject, subjectWith, building, land, openForm } from './helpers/search-page.mjs';

const SHOTS = process.env.ZOLVIRA_TEST_OUT || '/tmp/shots';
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
      await openForm(page, 'property');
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
        // Sent, answered and drawn: the result folds the form, so the next case opens it again.
        await page.waitForFunction((n) => window.__search.sent.filter((s) => s.command === 'engine_run').length > n
          && !document.querySelector('#property-button').hasAttribute('aria-busy')
          && (!document.querySelector('#results').hidden || !document.querySelector('#search-failure').hidden), before);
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

// ---- the results fit the window

const SIZES = [{ width: 1280, height: 820 }, { width: 1024, height: 700 }];
const MANY = 'MNYRSS80A01H501M';
const manyProperties = () => [
  ...Array.from({ length: 8 }, (_, i) => building({
    municipality: i % 2 ? 'SAN GIOVANNI IN PERSICETO' : 'ROMA', provinceCode: i % 2 ? 'BO' : 'RM',
    address: `ROMA(RM) VIA DEI SANTI QUATTRO CORONATI n. ${i + 1} piano: ${i % 4} interno: ${i + 2}`,
    income: `${12000 + i},50`, ownership: "Nuda proprieta' per 1000/1000",
  })),
  land({ area: '1234567', landIncome: '12.345,67', farmIncome: '9.876,54' }),
  land({ quality: 'SEMINATIVO IRRIGUO ARBORATO' }),
];

/** What the page shows of its results: sideways scroll, cut headings, the button, the rows in sight. */
function measure(page) {
  return page.evaluate(() => {
    const sideways = [document.scrollingElement, ...document.querySelectorAll('#results, #results *')]
      .filter((e) => e.clientWidth && e.scrollWidth > e.clientWidth + 1 && getComputedStyle(e).overflowX !== 'visible')
      .map((e) => `${e.id || e.className}: ${e.scrollWidth} > ${e.clientWidth}`);
    const cut = [...document.querySelectorAll('#tables th')].filter((th) => {
      const words = th.querySelector('button') ?? th;
      const box = th.getBoundingClientRect();
      const range = document.createRange();
      range.selectNodeContents(words);
      const text = range.getBoundingClientRect();
      return words.scrollWidth > words.clientWidth + 1 || text.left < box.left - 1 || text.right > box.right + 1;
    }).map((th) => th.textContent);
    // The box that scrolls the results: the table's own at wide sizes, the whole result when narrow.
    const main = document.querySelector('#results-main');
    const scroller = getComputedStyle(main).overflowY === 'visible' ? document.querySelector('#results') : main;
    const pane = scroller.getBoundingClientRect();
    const inner = pane.left + scroller.clientLeft + scroller.clientWidth;
    const button = document.querySelector('#owners-all').getBoundingClientRect();
    const bottom = Math.min(pane.bottom, window.innerHeight);
    const seen = [...document.querySelectorAll('#tables tbody tr')].filter((row) => row.getBoundingClientRect().bottom <= bottom).length;
    return { sideways, cut, clearOfScrollbar: inner - button.right, seen };
  });
}

for (const viewport of SIZES) {
  const size = `${viewport.width} × ${viewport.height}`;
  test(`a subject's result with both registries fits ${size}: no sideways scroll, headings whole`, async () => {
    await withPage({ viewport, subjects: { [MANY]: subjectWith(MANY, manyProperties()) } }, async (page) => {
      for (const code of ['BRNDAA80A41F205K', MANY]) {
        await searchSubject(page, code);
        await page.waitForSelector('#tables table[data-registry="T"]');
        await page.screenshot({ path: `${SHOTS}/fit-subject-${viewport.width}-${code}.png` });
        const seen = await measure(page);
        assert.deepEqual(seen.sideways, [], `${code}: nothing scrolls sideways`);
        assert.deepEqual(seen.cut, [], `${code}: every heading whole`);
        assert.ok(seen.clearOfScrollbar >= 8, `${code}: "Tutti gli intestatari" ${seen.clearOfScrollbar}px from the scrollbar's edge`);
        if (code === MANY && viewport.width === 1280) assert.ok(seen.seen >= 5, `${seen.seen} rows in sight`);
      }
    });
  });

  test(`a parcel's result fits ${size}, and a unit filled in moves no column`, async () => {
    await withPage({ viewport, session: 'login', mode: 'property' }, async (page) => {
      await chooseMilano(page, { signedOut: true });
      await page.fill('#sheet', '261');
      await page.fill('#parcel', '92');
      await page.click('#property-button');
      await page.waitForSelector('#results:not([hidden]) #tables tbody tr.partial');
      const seen = await measure(page);
      assert.deepEqual(seen.sideways, []);
      assert.deepEqual(seen.cut, []);
      assert.ok(seen.clearOfScrollbar >= 8, `${seen.clearOfScrollbar}px`);
      await page.screenshot({ path: `${SHOTS}/fit-parcel-listed-${viewport.width}.png` });
      const widths = () => page.$$eval('#tables table[data-registry="F"] tr:first-child th, #tables table[data-registry="F"] tfoot td',
        (cells) => cells.map((c) => `${c.textContent}:${c.getBoundingClientRect().width.toFixed(1)}`));
      const headsBefore = await widths();
      const partials = await page.locator('#tables tbody tr.partial').count();
      await page.click('#unit-detail button:has-text("Mostra i dettagli")');
      await page.waitForFunction((n) => document.querySelectorAll('#tables tbody tr.partial').length === n - 1, partials, { timeout: 15000 });
      await page.waitForSelector('#tables tfoot td.foot-words');
      const after = await widths();
      const heads = (list) => list.filter((w) => !w.startsWith('Somma') && !w.startsWith('€') && !w.startsWith(':'));
      assert.deepEqual(heads(after), heads(headsBefore), 'no column changed its width');
      assert.match(after[heads(after).length] ?? '', /^Somma parziale \(1 di \d\)/);
      await page.screenshot({ path: `${SHOTS}/fit-parcel-${viewport.width}.png` });
    });
  });
}

test('the agency\'s apostrophes read as accents in the table, the panel and on paper', async () => {
  const { execFileSync } = await import('node:child_process');
  const { writeFileSync, mkdtempSync, rmSync } = await import('node:fs');
  const { tmpdir } = await import('node:os');
  // [as the agency writes it, what the table and paper say]
  const WORDS = [["Servitu' di passaggio per 1/1", 'Servitù di passaggio per 1/1'], ["Nuda proprieta' per 1/2", 'Nuda proprietà per 1/2'],
    ["Proprieta' superficiaria per 1/3", 'Proprietà superficiaria per 1/3']];
  const code = 'MNYRSS80A01H501M';
  const properties = WORDS.map(([agency], i) => building({ ownership: agency, address: `ROMA(RM) VIA ROMA n. ${i + 1}` }));
  const folder = mkdtempSync(`${tmpdir()}/zolvira-accents-`);
  try {
    await withPage({ subjects: { [code]: subjectWith(code, properties) } }, async (page) => {
      await searchSubject(page, code);
      const shares = await page.$$eval('#tables tbody tr', (rows) => rows.map((row) => row.cells[7].querySelector('[title]')?.title));
      assert.deepEqual(shares, WORDS.map(([, ours]) => ours));
      await page.emulateMedia({ media: 'print' });
      const pdf = `${folder}/result.pdf`;
      writeFileSync(pdf, await page.pdf({ format: 'A4' }));
      const paper = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
      for (const [agency, ours] of WORDS) {
        // A cell's lines may lie apart in the text of the page: the accented word itself is looked for.
        const accented = ours.split(' ').find((word) => /[àù]/.test(word));
        assert.ok(paper.includes(accented), `on paper: ${accented}`);
      }
      assert.doesNotMatch(paper, /[aeiou]'(?:\s|$)/i, 'no apostrophe for an accent on paper');
    });
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});
