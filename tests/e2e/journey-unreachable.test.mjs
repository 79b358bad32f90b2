// The agency that does not answer: the application started while every host of the simulator
// holds its answers says "Il sito non risponde" once its checking watch (45 s) has run out, and
// "Riprova" finds the site again once the agency is back.
// Run: ZOLVIRA_BIN=/tmp/build-journeys/zolvira scripts/with-session.sh node --test --test-concurrency=1 tests/e2e/journey*.test.mjs

import { test } from 'node:test';
import assert from 'node:assert/strict';

import { shot, waitSessionRow } from './helpers/journeys.mjs';
import { useJourney } from './helpers/setup.mjs';
import { dismissWelcome } from './helpers/ui.mjs';

// Launched by the test once the agency holds its answers; they are let go before it stops.
const journey = useJourney('unreachable', {
  launch: false,
  stopping: (agency) => agency.control('slow', { off: true }).catch(() => {}),
});

test('a silent agency: "Il sito non risponde" after the watch, and "Riprova" recovers', async () => {
  // Every answer of the agency held for ten minutes, from before the application starts.
  const { agency } = journey;
  await agency.control('slow', { ms: 600000 });
  const { ui, page } = await journey.launch('unreachable');
  await dismissWelcome(ui);

  // While the first page is awaited the row says it is checking.
  assert.equal(await ui.attribute('#session', 'data-state'), 'checking');
  assert.equal(await ui.text('#session-text'), 'Verifico…');
  assert.equal(await ui.shown('#session-action'), false, 'no action while checking');
  await shot(ui, 'checking');

  await waitSessionRow(ui, 'unreachable', 90000);
  assert.equal(await ui.text('#session-text'), 'Il sito non risponde');
  assert.equal(await ui.attribute('#session-dot', 'aria-label'), 'Il sito non risponde');
  assert.equal(await ui.text('#session-action'), 'Riprova');
  await shot(ui, 'not-answering');

  // The agency back: "Riprova" looks again and the row leaves "Il sito non risponde".
  await agency.control('slow', { off: true });
  await ui.click('#session-action');
  await waitSessionRow(ui, 'login', 60000);
  assert.equal(await page.execute("return document.getElementById('session-text').textContent"), '');
  assert.equal(await ui.text('#session-action'), 'Accedi', 'the site answers: no credentials, so the access is offered');
  const log = await agency.log();
  assert.ok(log.some((entry) => entry.status > 0),
    'the agency answered the look that followed "Riprova"');
  await shot(ui, 'recovered');
}, { timeout: 180000 });
