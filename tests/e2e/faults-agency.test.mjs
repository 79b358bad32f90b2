// The simulated Agenzia misbehaving while the real binary runs jobs through `engine_run` from the
// main page: answers of status 500, dropped connections, pages of another shape, a session ended in the middle of a search
// by subject, a security code refused again and again, a request never ready. Each ends in its
// code, and a plain job afterwards still answers; a person's search through the interface is told
// in the interface's words.
// Run: ZOLVIRA_BIN=/tmp/build-faults/zolvira scripts/with-session.sh node --test --test-concurrency=1 tests/e2e/faults*.test.mjs

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as delay } from 'node:timers/promises';

import { startSimulator, invoke, signIn, waitForSessionState, waitFor } from './helpers/portal.mjs';
import { useSimulator } from './helpers/setup.mjs';
import { waitAccepting, shot, pictured } from './helpers/journeys.mjs';
import { uiOf, dismissWelcome, KEY } from './helpers/ui.mjs';

// The shell signs in automatically at most once every 30 s.
const SIGN_IN_PAUSE_MS = 30000;
const LOGIN_REQUEST = 'POST /api/login/telematico';
const VISURE_PATH = '/territorio/Visure';

let launched;
let signedInAt;
// One application signed in for the file; a test that needs another simulator launches its own.
const sim = useSimulator(startSimulator, {
  timeout: 60000,
  async ready({ agency }) {
    launched = await launch(agency);
    signedInAt = Date.now();
  },
});

async function launch(simulator, credentials = sim.sample.credentials) {
  const app = await sim.launch({}, simulator);
  await waitForSessionState(app.page, 'login');
  await signIn(app.page, credentials.find((c) => c.status === 'active'));
  return app;
}

const run = (page, service, kind, payload) => invoke(page, 'engine_run', { service, kind, payload });
const subject = (name) => sim.sample.subjects.find((s) => s.name === name);
const property = (municipality, sheet, parcel, sub) => sim.sample.properties.find((p) =>
  p.municipality === municipality && p.sheet === sheet && p.parcel === parcel && p.sub === sub && p.registry === 'F');

async function watchLog(simulator = sim.agency) {
  const seq = ((await simulator.log()).at(-1) || { seq: 0 }).seq;
  return async () => (await simulator.log()).filter((e) => e.seq > seq);
}

/** After a fault: the plain job of the reserved area still answers. */
async function accountAnswers(page, what, credentials = sim.sample.credentials) {
  const main = credentials.find((c) => c.status === 'active');
  assert.deepEqual(await run(page, 'risultanze', 'account', {}), { ok: true, value: { code: main.username } }, what);
}

/** Runs `job` with the agency's fault `name` switched on for `where`, and off again whatever happens. */
async function withFault(name, where, job) {
  await sim.agency.control(name, where);
  try {
    return await job();
  } finally {
    await sim.agency.control(name, { off: true });
  }
}

// Each fault on the search pages of the reserved area: the rejection it ends in, and the status the
// agency's log records for the request it hit (0: dropped without an answer).
const SEARCH_FAULTS = [
  { fault: 'fail', what: 'answers of status 500 end the search with HTTP "500"', code: 'HTTP', message: /^500$/, status: 500 },
  // The engine's rule for a request that fails before any answer while online.
  { fault: 'drop', what: 'connections dropped without an answer, while online, end the search with SESSION', code: 'SESSION', status: 0 },
  // The message is what the page showed, for the log: its title and the names of its forms.
  { fault: 'shape', what: 'pages of a shape the engine does not expect end the search with UNEXPECTED_PAGE', code: 'UNEXPECTED_PAGE', message: /rinnovato|Nuova versione/, status: 200 },
];

for (const { fault, what, code, message, status } of SEARCH_FAULTS) {
  test(`${what}; then the account answers`, { timeout: 150000 }, async () => {
    const { page } = launched;
    const served = await watchLog();
    const answer = await withFault(fault, { role: 'telematic', path: VISURE_PATH }, () =>
      run(page, 'risultanze', 'risultanzeSearch', { code: subject('FERRANTE ALDO').code, registries: ['F'] }));
    assert.equal(answer.ok, false);
    assert.equal(answer.rejection.code, code, JSON.stringify(answer.rejection));
    if (message) assert.match(answer.rejection.message, message);
    assert.ok((await served()).some((e) => e.path.startsWith(VISURE_PATH) && e.status === status), `a request answered ${status}`);
    await accountAnswers(page, `after the fault ${fault}`);
  });
}

test('SISTER pages of another shape end a visura with UNEXPECTED_PAGE, never "no office for the province"; then the account answers', { timeout: 150000 }, async () => {
  const { page } = launched;
  const answer = await withFault('shape', { role: 'sister', path: '/CitizenIspezioni/' }, () =>
    run(page, 'sister', 'sisterVisura', { property: property('MILANO', '261', '92', '7'), reuse: false }));
  assert.equal(answer.ok, false);
  assert.equal(answer.rejection.code, 'UNEXPECTED_PAGE', JSON.stringify(answer.rejection));
  assert.match(answer.rejection.message, /nuovaConsultazioneForm/);
  await accountAnswers(page, 'after a SISTER page of another shape');
});

test('a person’s search that meets a page of another shape is told in the interface’s words; the next one shows the properties', { timeout: 150000 }, async () => {
  const { app, page } = launched;
  const ui = uiOf(app, 'faults-agency');
  if (await page.execute("return Boolean(document.getElementById('welcome-dialog')?.open)")) await dismissWelcome(ui);
  const aldo = subject('FERRANTE ALDO');
  const search = async () => {
    await ui.clear('#omnibox-query');
    await ui.type('#omnibox-query', aldo.code);
    await ui.find('#omnibox-list .omnibox-option');
    await ui.type('#omnibox-query', KEY.ENTER);
  };
  const told = (words) => page.execute(`const box = document.getElementById('search-failure');
    return !box.hidden && document.getElementById('search-failure-text').textContent === arguments[0]`, [words]);
  await withFault('shape', { role: 'telematic', path: VISURE_PATH }, async () => {
    await search();
    await pictured(ui, 'shape-not-told', () => waitAccepting(ui, page, () => told('Qualcosa non ha funzionato sul sito dell’Agenzia. Riprova tra poco.'),
      { what: 'the words for a page of another shape', limit: 60000 }));
    await shot(ui, 'shape-told');
  });
  await search();
  await waitFor(() => page.execute(`return !document.getElementById('results').hidden
      && document.getElementById('subject-name').textContent === arguments[0]
      && document.querySelectorAll('#tables table.results-table tbody tr').length > 0`, [aldo.name]),
  { what: 'the properties of the next search', limit: 60000 });
});

test('a session ended in the middle of a search by subject: the first try fails with SESSION, the second signs in and answers', { timeout: 150000 }, async () => {
  const { page } = launched;
  // Past the pause between two automatic sign-ins, so that the shell may sign in again.
  const wait = signedInAt + SIGN_IN_PAUSE_MS + 1500 - Date.now();
  if (wait > 0) await delay(wait);
  const served = await watchLog();
  // The search by code waits 2 s at the agency, after the search form was opened; the session ends meanwhile.
  await sim.agency.control('slow', { role: 'telematic', path: `${VISURE_PATH}/pfCodFisc`, count: 1, ms: 2000 });
  const company = subject('IMMOBILIARE LAGUNA S.R.L.');
  const answered = run(page, 'risultanze', 'risultanzeSearch', { code: company.code, registries: ['F'] });
  await delay(1000);
  await sim.agency.control('expire');
  const answer = await answered;
  assert.equal(answer.ok, true, JSON.stringify(answer));
  assert.equal(answer.value.subjects[0].name, company.name);
  assert.equal(answer.value.properties.length, 5);

  const entries = await served();
  const login = entries.findIndex((e) => `${e.method} ${e.path}` === LOGIN_REQUEST);
  assert.ok(login > 0, 'signed in again on the way');
  assert.equal(entries.filter((e) => `${e.method} ${e.path}` === LOGIN_REQUEST).length, 1);
  // Before the sign-in, the search had reached the agency and was sent to the login page.
  const before = entries.slice(0, login).filter((e) => e.path.startsWith(VISURE_PATH));
  assert.ok(before.some((e) => e.status === 200), JSON.stringify(before));
  assert.ok(before.some((e) => e.status === 302), JSON.stringify(before));
  signedInAt = Date.now();
  await accountAnswers(page, 'after the session ended');
});

test('a security code refused again and again asks a new code each time; then the account answers', { timeout: 150000 }, async () => {
  const { page } = launched;
  const rome = sim.sample.properties.find((p) => p.provinceCode === 'RM' && p.registry === 'F');
  assert.ok(rome, 'a sample unit at the office that asks a code');
  const first = await run(page, 'sister', 'sisterVisura', { property: rome, reuse: false });
  assert.equal(first.ok, true, JSON.stringify(first.rejection));
  assert.equal(first.value.status, 'captcha');
  assert.equal(first.value.wrong, false);
  const images = new Set([first.value.image]);
  for (let round = 0; round < 3; round += 1) {
    const answer = await run(page, 'sister', 'sisterVisura', { property: rome, reuse: false, captcha: 'ZZZZZ' });
    assert.equal(answer.ok, true, JSON.stringify(answer.rejection));
    assert.equal(answer.value.status, 'captcha', `round ${round}`);
    assert.equal(answer.value.wrong, true, `round ${round}`);
    assert.match(answer.value.image, /^data:image\/png;base64,|^[A-Za-z0-9+/]+=*$/);
    images.add(answer.value.image);
  }
  assert.equal(images.size, 4, 'a new image every time');
  await accountAnswers(page, 'after refused codes');
});

test('a request the agency never prepares stays "pending" at every collection; then the account answers', { timeout: 150000 }, async () => {
  const slow = await startSimulator(['--visure-ready-after', '100000']);
  try {
    // Credentials are made anew at every start of a simulator.
    const { credentials } = await slow.sample();
    const app = await launch(slow, credentials);
    const { page } = app;
    const milan = property('MILANO', '261', '92', '7');
    assert.ok(milan);
    const served = await watchLog(slow);
    const asked = await run(page, 'sister', 'sisterVisura', { property: milan, reuse: false });
    assert.equal(asked.ok, true, JSON.stringify(asked.rejection));
    assert.equal(asked.value.status, 'pending', JSON.stringify(asked.value).slice(0, 200));
    assert.ok(Array.isArray(asked.value.before));
    for (let round = 0; round < 3; round += 1) {
      const collected = await run(page, 'sister', 'sisterCollect', { property: milan, before: asked.value.before });
      assert.equal(collected.ok, true, JSON.stringify(collected.rejection));
      assert.deepEqual(collected.value, { status: 'pending', before: asked.value.before }, `round ${round}`);
    }
    // No download was tried.
    assert.ok(!(await served()).some((e) => /scarica|download/i.test(e.path)));
    await accountAnswers(page, 'after pending collections', credentials);
    await sim.close(app);
  } finally {
    await slow.stop();
  }
});
