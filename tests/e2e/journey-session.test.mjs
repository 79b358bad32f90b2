// The access across a day's troubles: a session that ends during a search is opened again on the
// way with the saved credentials, and the search answers; the agency that blocks SISTER for the
// day shows its banner and turns the buttons that would ask SISTER off with the reason, while
// the search by subject (the reserved area, not SISTER) still works.
// Run: ZOLVIRA_BIN=/tmp/build-journeys/zolvira scripts/with-session.sh node --test --test-concurrency=1 tests/e2e/journey*.test.mjs

import { test } from 'node:test';
import assert from 'node:assert/strict';

import { shot, waitFor, waitSessionRow, waitAccepting, pictured } from './helpers/journeys.mjs';
import { useJourney } from './helpers/setup.mjs';
import { KEY } from './helpers/ui.mjs';

const LOGIN = '/api/login/telematico';
const BLOCKED = 'Accesso bloccato per oggi';

const journey = useJourney('session', { signIn: true });

const subjectNamed = (name) => journey.sample.subjects.find((s) => s.name === name);
const signIns = async () => (await journey.agency.log()).filter((e) => e.method === 'POST' && e.path.startsWith(LOGIN) && e.status === 200);

/** Searches a subject from the field at the top and waits for its table. */
async function searchSubject(name) {
  const { code } = subjectNamed(name);
  const { ui, page } = journey;
  await ui.clear('#omnibox-query');
  await ui.type('#omnibox-query', code);
  await ui.find('#omnibox-list .omnibox-option');
  await ui.type('#omnibox-query', KEY.ENTER);
  // The first search by subject asks the conditions of the service once.
  await waitAccepting(ui, page, () => page.execute(`return !document.getElementById('results').hidden
      && document.getElementById('subject-name').textContent === arguments[0]
      && document.querySelectorAll('#tables table.results-table tbody tr').length > 0`, [name]),
  { what: `the properties of ${name}` });
  return page.execute("return document.querySelectorAll('#tables table.results-table tbody tr').length");
}

// Automatic sign-ins are at least 30 s apart, so an expiry that comes sooner than that after the
// last one ends in "Accesso scaduto" by design; the session here ends later, as sessions do.
test('the session ends during a search: signed in again on the way, and the search answers', { timeout: 240000 }, async () => {
  const { agency, ui } = journey;
  assert.ok(await searchSubject('FERRANTE ALDO') > 0);
  const before = (await signIns()).length;
  assert.ok(before >= 1, 'signed in once with the saved credentials');

  await new Promise((resolve) => setTimeout(resolve, 31000));
  await agency.control('expire');
  const rows = await searchSubject('GALLI MARTA');
  assert.ok(rows > 0, 'the search after the end of the session answers');
  assert.equal((await signIns()).length, before + 1, 'one sign-in more, made by the application on the way');
  await waitSessionRow(ui, 'ready');
  assert.equal(await ui.attribute('#session-dot', 'aria-label'), 'Accesso attivo');
  assert.equal(await ui.shown('#search-failure'), false, 'no failure shown');
  await shot(ui, 'signed-in-again');
});

test('SISTER blocked for the day: the banner, the buttons off with their reason, the search by subject still works', { timeout: 240000 }, async () => {
  // Whatever the step before left. A window whose page is gone (seen once: "page crash or hang")
  // is opened again on the same folders, where the saved credentials sign in by themselves.
  const { agency } = journey;
  let { ui, page } = journey;
  const alive = await page.execute('return true').catch(() => false);
  if (!alive) {
    await journey.close();
    ({ ui, page } = await journey.launch('session-again'));
    await waitSessionRow(ui, 'ready');
    await searchSubject('GALLI MARTA');
  }
  // With the access gone, the person presses "Accedi e cerca".
  if (await ui.attribute('#session', 'data-state') !== 'ready') {
    await shot(ui, 'expired');
    await ui.click('#search-button');
    await waitSessionRow(ui, 'ready');
  }
  await waitAccepting(ui, page, () => page.execute(`return !document.getElementById('results').hidden
      && document.querySelectorAll('#tables table.results-table tbody tr').length > 0`), { what: 'a result' });
  await agency.control('block');
  // A unit with no request of the last days (Milano 100/20 sub 1): asking its owners goes to
  // SISTER's search, which answers the block.
  const cell = await page.execute(`return [...document.querySelectorAll('#tables tbody tr[data-key]')]
    .find((r) => r.cells[1].textContent === '100' && r.cells[2].textContent === '20' && r.cells[3].textContent === '1')?.cells[1] ?? null`);
  assert.ok(cell, 'the row of Milano 100/20/1');
  await page.execute("arguments[0].scrollIntoView({ block: 'center' })", [cell]);
  await ui.click({ element: Object.values(cell)[0] });
  await waitFor(async () => /VIA DEI TIGLI/.test(await page.execute("return document.getElementById('unit-detail').innerText")),
    { what: 'the panel to show Milano 100/20/1' });
  await ui.click(await ui.findByText('#unit-detail button', 'Vedi i proprietari'));
  await pictured(ui, 'blocked', () => waitAccepting(ui, page, () => ui.shown('#blocked'), { what: 'the banner of the block' }));
  assert.match(await ui.text('#blocked'), /^Accesso bloccato per oggi\s+L’Agenzia ha bloccato le richieste per oggi\. Riprova domani\.$/);
  // The row of the access says it too.
  assert.equal(await ui.text('#session-text'), BLOCKED);
  assert.equal(await ui.attribute('#session', 'data-blocked'), 'true');
  // Every button of the panel that asks SISTER is off, with the reason as its tip.
  const asks = await page.execute(`return [...document.querySelectorAll('#unit-detail button')]
    .filter((b) => /Vedi i proprietari|Visura storica|Richiedi di nuovo/.test(b.textContent))
    .map((b) => ({ words: b.textContent.trim(), disabled: b.disabled, tip: b.dataset.tip ?? null }))`);
  assert.ok(asks.length >= 1, 'the panel offers a visura');
  for (const ask of asks) assert.deepEqual({ disabled: ask.disabled, tip: ask.tip }, { disabled: true, tip: BLOCKED }, ask.words);
  const all = await page.execute(`const b = document.getElementById('owners-all');
    return b && b.getClientRects().length ? { disabled: b.disabled, tip: b.dataset.tip ?? null } : null`);
  if (all) assert.deepEqual(all, { disabled: true, tip: BLOCKED }, 'Tutti gli intestatari');
  await shot(ui, 'blocked');

  // The search by subject does not go through SISTER: it still answers, and the banner stays.
  assert.ok(await searchSubject('ZANON PIETRO') > 0);
  assert.equal(await ui.shown('#blocked'), true, 'the block lasts the day');
  await shot(ui, 'blocked-search-works');
});
