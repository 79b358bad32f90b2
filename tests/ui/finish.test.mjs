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
