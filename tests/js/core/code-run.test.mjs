import test from 'node:test';
import assert from 'node:assert/strict';
import {
  createRun, newBatch, batchOf, batchResult, batchKey, unfinished, pauseOf, outcomeText, subjectColumn,
  PAUSE_DEFAULT, PAUSE_MAX, FAILURES_IN_A_ROW,
} from '../../../web/core/code-run.js';
import { ERROR_TEXT, GENERIC_TEXT } from '../../../web/core/core.js';
import { settle, failure, readyCore, MILANO_7 } from './fakes.mjs';

const CODES = ['RSSMRA80A01H501U', 'QWRTYP85M41F205H', 'ZXCVBN72C15L219F', '12345678903'];

/** A clock that moves only when the test moves it; sleeps end when their moment is passed. */
function manualClock(start = '2026-12-30T09:00:00Z') {
  const clock = {
    t: Date.parse(start),
    timers: [],
    now: () => new Date(clock.t),
    sleep: (ms) => new Promise((resolve) => clock.timers.push({ at: clock.t + ms, resolve })),
    async advance(ms) {
      const end = clock.t + ms;
      for (;;) {
        await settle();
        const due = clock.timers.filter((x) => x.at <= end).sort((a, b) => a.at - b.at)[0];
        if (!due) break;
        clock.timers.splice(clock.timers.indexOf(due), 1);
        clock.t = due.at;
        due.resolve();
      }
      clock.t = end;
      await settle();
    },
  };
  return clock;
}

const answerFor = (code, units = 1) => ({
  code,
  subjects: [{ id: '1', kind: 'person', name: `NOME ${code.slice(0, 3)}`, code }],
  properties: Array.from({ length: units }, (_, i) => ({ ...MILANO_7, sub: String(i + 1), subjectId: '1' })),
});

/**
 * A search that answers from a script by code: a number of units, an error record to throw,
 * 'hold' to wait for the test, or a function. It may take `takes` ms of the clock.
 */
function fakeSearch(clock, script = {}, { takes = 0 } = {}) {
  const fake = {
    calls: [],
    inFlight: 0,
    most: 0,
    held: [],
    async search(code, registries) {
      fake.calls.push({ code, registries, at: clock.t });
      fake.inFlight += 1;
      fake.most = Math.max(fake.most, fake.inFlight);
      try {
        if (takes) await clock.sleep(takes);
        let step = script[code] ?? 1;
        if (typeof step === 'function') step = step(fake.calls.filter((c) => c.code === code).length);
        if (step === 'hold') await new Promise((resolve) => fake.held.push(resolve));
        else if (typeof step === 'object') throw step;
        return answerFor(code, typeof step === 'number' ? step : 1);
      } finally {
        fake.inFlight -= 1;
      }
    },
  };
  return fake;
}

function fakeStore() {
  const store = { writes: [], failing: false };
  store.write = async (batch) => {
    if (store.failing) throw failure('FILE', 'disk full');
    store.writes.push(JSON.stringify(batch));
  };
  store.last = () => JSON.parse(store.writes.at(-1));
  return store;
}

function setUp({ codes = CODES, script, pause = 10_000, takes, batch } = {}) {
  const clock = manualClock();
  const fake = fakeSearch(clock, script, { takes });
  const store = fakeStore();
  const made = batch ?? newBatch({ codes: codes.map((code) => ({ code, label: '' })), registries: ['F'], pause, now: clock.now() });
  const run = createRun({ batch: made, search: fake.search, store, sleep: clock.sleep, now: clock.now });
  const topics = [];
  run.on((topic) => topics.push(topic));
  return { clock, fake, store, run, topics };
}

const asked = (fake) => fake.calls.map((c) => c.code);
const states = (batch) => CODES.map((code) => batch.outcomes[code]?.state ?? '-');

test('codes go one at a time, with the pause between them, and the whole run is kept after each', async () => {
  const { clock, fake, store, run } = setUp({ script: { [CODES[2]]: 0 } });
  const ended = run.start();
  await settle();
  assert.deepEqual(asked(fake), [CODES[0]]);
  await clock.advance(9_999);
  assert.deepEqual(asked(fake), [CODES[0]], 'not before the pause is over');
  await clock.advance(1);
  assert.deepEqual(asked(fake), CODES.slice(0, 2));
  await clock.advance(30_000);
  await ended;
  assert.deepEqual(fake.calls.map((c) => c.at - fake.calls[0].at), [0, 10_000, 20_000, 30_000]);
  assert.equal(fake.most, 1, 'never two searches at once');
  assert.deepEqual(fake.calls[0].registries, ['F']);
  const kept = store.last();
  assert.equal(kept.state, 'done');
  assert.deepEqual(states(kept), ['found', 'found', 'none', 'found']);
  assert.ok(kept.endedAt);
  assert.equal(unfinished(kept), false);
  assert.ok(store.writes.length >= CODES.length, 'written after every code');
  assert.deepEqual(run.progress(), { ...run.progress(), state: 'done', done: 4, total: 4, failed: 0, current: null });
});

test('a pause set to zero goes straight on; the setting is bounded and defaults', async () => {
  const { fake, run } = setUp({ pause: 0 });
  await run.start();
  assert.deepEqual(asked(fake), CODES);
  const cases = [[undefined, PAUSE_DEFAULT], [null, PAUSE_DEFAULT], ['', PAUSE_DEFAULT], ['abc', PAUSE_DEFAULT],
    [0, 0], [-5, 0], [2500.4, 2500], ['4000', 4000], [10 ** 9, PAUSE_MAX]];
  for (const [value, ms] of cases) assert.equal(pauseOf(value), ms, String(value));
});

test('progress tells the code under way and the time left from the codes timed so far', async () => {
  const { clock, run } = setUp({ pause: 10_000, takes: 2_000 });
  const ended = run.start();
  await settle();
  assert.equal(run.progress().current.code, CODES[0]);
  assert.equal(run.progress().left, null, 'nothing timed yet');
  await clock.advance(2_000);
  // three codes of 2 s left, each after a pause of 10 s
  assert.deepEqual({ ...run.progress(), reason: undefined }, {
    state: 'running', running: true, done: 1, total: 4, failed: 0, current: null, left: 36_000, reason: undefined,
  });
  await clock.advance(10_000);
  assert.equal(run.progress().current.code, CODES[1]);
  assert.equal(run.progress().left, 3 * 2_000 + 2 * 10_000);
  await clock.advance(60_000);
  await ended;
});

test('pause during the wait holds the next code until resume, which waits the pause again', async () => {
  const { clock, fake, run, store } = setUp();
  run.start();
  await settle();
  await clock.advance(3_000);
  run.pause();
  await settle();
  assert.equal(run.progress().state, 'paused');
  assert.equal(store.last().state, 'paused');
  await clock.advance(120_000);
  assert.deepEqual(asked(fake), [CODES[0]], 'nothing sent while paused');
  const ended = run.resume();
  await settle();
  assert.equal(run.progress().state, 'running');
  assert.deepEqual(asked(fake), [CODES[0]], 'the pause between codes is waited again');
  await clock.advance(10_000);
  assert.deepEqual(asked(fake), CODES.slice(0, 2));
  await clock.advance(60_000);
  await ended;
  assert.deepEqual(asked(fake), CODES);
});

test('pause while a code is under way keeps that code’s outcome and sends no other', async () => {
  const { clock, fake, run } = setUp({ script: { [CODES[0]]: 'hold' } });
  run.start();
  await settle();
  run.pause();
  fake.held.shift()();
  await clock.advance(60_000);
  assert.equal(run.progress().state, 'paused');
  assert.equal(run.batch.outcomes[CODES[0]].state, 'found');
  assert.deepEqual(asked(fake), [CODES[0]]);
});

test('stop ends the run after the code under way; what was found stays and it is not offered again', async () => {
  const { clock, fake, run, store } = setUp();
  run.start();
  await settle();
  await clock.advance(10_000);
  await run.stop();
  await clock.advance(60_000);
  assert.deepEqual(asked(fake), CODES.slice(0, 2));
  const kept = store.last();
  assert.equal(kept.state, 'stopped');
  assert.deepEqual(states(kept), ['found', 'found', '-', '-']);
  assert.equal(unfinished(kept), false);
  assert.deepEqual(batchResult(kept).outcomes.map((o) => o.state), ['found', 'found', 'waiting', 'waiting']);
});

test('a refusal of the search service pauses the run with its words; resumed, it goes on from that code', async () => {
  const cases = [
    [failure('PORTAL_MESSAGE', 'Superato il numero massimo di ricerche consentite'),
      'Il sito dell’Agenzia risponde: «Superato il numero massimo di ricerche consentite»'],
    [failure('SESSION', 'https://login.example/'), ERROR_TEXT.SESSION],
    [failure('OFFLINE', 'net'), ERROR_TEXT.OFFLINE],
    [failure('TERMS_DECLINED'), ERROR_TEXT.TERMS_DECLINED],
  ];
  for (const [error, words] of cases) {
    const { clock, fake, run, store } = setUp({ script: { [CODES[1]]: (n) => (n === 1 ? error : 2) } });
    run.start();
    await clock.advance(10_000);
    await clock.advance(120_000);
    assert.equal(run.progress().state, 'paused', error.code);
    assert.deepEqual(run.progress().reason, { code: error.code, message: error.message, words }, error.code);
    assert.deepEqual(asked(fake), CODES.slice(0, 2), `${error.code}: nothing more is sent`);
    assert.equal(store.last().reason.words, words);
    assert.equal(unfinished(store.last()), true);
    assert.deepEqual(states(store.last()), ['found', '-', '-', '-'], 'the refused code is not counted as failed');
    const ended = run.resume();
    await clock.advance(60_000);
    await ended;
    assert.deepEqual(asked(fake), [CODES[0], CODES[1], ...CODES.slice(1)], error.code);
    assert.equal(run.progress().reason, null);
    assert.equal(run.batch.outcomes[CODES[1]].units, 2);
  }
});

test('a failed code does not stop the rest; "Riprova i non riusciti" asks only the failed ones', async () => {
  const { clock, fake, run } = setUp({
    pause: 0,
    script: { [CODES[1]]: (n) => (n === 1 ? failure('UNEXPECTED_PAGE', 'Pagina inattesa') : 3), [CODES[2]]: (n) => (n === 1 ? failure('TIMEOUT') : 0) },
  });
  await run.start();
  assert.deepEqual(states(run.batch), ['found', 'failed', 'failed', 'found']);
  assert.deepEqual(batchResult(run.batch).outcomes.map((o) => o.text),
    ['1 unità trovata', GENERIC_TEXT, ERROR_TEXT.TIMEOUT, '1 unità trovata']);
  assert.equal(run.progress().failed, 2);
  const retry = run.retryFailed();
  assert.equal(retry.count, 2);
  await retry.done;
  await clock.advance(0);
  assert.deepEqual(asked(fake), [...CODES, CODES[1], CODES[2]]);
  assert.deepEqual(states(run.batch), ['found', 'found', 'none', 'found']);
  assert.equal(run.retryFailed().count, 0);
});

test(`${FAILURES_IN_A_ROW} failures in a row pause the run with the last words`, async () => {
  const broken = failure('UNEXPECTED_PAGE', 'x');
  const { fake, run } = setUp({ pause: 0, script: { [CODES[0]]: broken, [CODES[1]]: broken, [CODES[2]]: broken } });
  await run.start();
  assert.deepEqual(asked(fake), CODES.slice(0, 3));
  assert.equal(run.progress().state, 'paused');
  assert.equal(run.progress().reason.words, GENERIC_TEXT);
});

test('a restart goes on from the first code without an outcome, with the saved pause and registries', async () => {
  const first = setUp({ script: { [CODES[2]]: 'hold' } });
  first.run.start();
  await first.clock.advance(30_000);
  assert.equal(first.run.progress().current.code, CODES[2]);
  // The application dies here: only what was written is left.
  const saved = batchOf(JSON.parse(first.store.writes.at(-1)));
  assert.equal(saved.state, 'running');
  assert.equal(unfinished(saved), true);
  assert.equal(batchOf({ version: 99, codes: [] }), null);
  assert.equal(batchOf('garbage'), null);

  const again = setUp({ batch: saved });
  assert.deepEqual(again.run.progress().done, 2);
  const ended = again.run.start();
  await settle();
  assert.deepEqual(asked(again.fake), [CODES[2]], 'at once: the pause before it was waited in the first launch');
  await again.clock.advance(10_000);
  await ended;
  assert.deepEqual(asked(again.fake), CODES.slice(2));
  assert.deepEqual(again.fake.calls[0].registries, ['F']);
  assert.deepEqual(states(again.store.last()), ['found', 'found', 'found', 'found']);
});

test('the day’s block of SISTER in the middle of the run does not stop it', async () => {
  const { core } = await readyCore({
    engine: {
      risultanzeSearch: (payload) => answerFor(payload.code),
      sisterVisura: () => { throw failure('PORTAL_MESSAGE', 'Utenza BLOCCATA fino alle 24:00'); },
    },
  });
  const clock = manualClock();
  const store = fakeStore();
  const batch = newBatch({ codes: CODES.map((code) => ({ code })), pause: 1_000, now: clock.now() });
  const search = (code, registries) => core.invoke('engine_run', { service: 'risultanze', kind: 'risultanzeSearch', payload: { code, registries } });
  const run = createRun({ batch, search, store, sleep: clock.sleep, now: clock.now, explain: core.explain });
  const ended = run.start();
  await settle();
  assert.equal(await core.requestVisura(MILANO_7, 'current'), null);
  assert.ok(core.blockedMessage(), 'SISTER is blocked for the day');
  await clock.advance(10_000);
  await ended;
  assert.equal(run.progress().state, 'done');
  assert.deepEqual(states(run.batch), ['found', 'found', 'found', 'found']);
});

test('the combined result names the subject of every property and keeps subjects of different codes apart', async () => {
  const { run } = setUp({ codes: CODES.slice(0, 3), pause: 0, script: { [CODES[1]]: 2, [CODES[2]]: 0 } });
  run.batch.codes[2].label = 'Zeta Carla';
  await run.start();
  const result = batchResult(run.batch);
  assert.equal(result.mode, 'batch');
  assert.deepEqual(result.subjects.map((s) => s.id), [`${CODES[0]}|1`, `${CODES[1]}|1`]);
  assert.deepEqual(result.properties.map((p) => [p.subjectId, subjectColumn(p), p.sub]), [
    [`${CODES[0]}|1`, `NOME RSS (${CODES[0]})`, '1'],
    [`${CODES[1]}|1`, `NOME QWR (${CODES[1]})`, '1'],
    [`${CODES[1]}|1`, `NOME QWR (${CODES[1]})`, '2'],
  ]);
  assert.deepEqual(result.outcomes.map((o) => [o.label, o.state, o.units, o.text]), [
    ['', 'found', 1, '1 unità trovata'],
    ['', 'found', 2, '2 unità trovate'],
    ['Zeta Carla', 'none', 0, 'Nessun immobile intestato'],
  ]);
  assert.equal(outcomeText(null), 'In attesa');
  assert.equal(subjectColumn({ subjectName: '', subjectCode: CODES[0] }), CODES[0]);
});

test('a failed write is told and the run goes on', async () => {
  const { run, store, topics } = setUp({ pause: 0 });
  store.failing = true;
  await run.start();
  assert.ok(topics.includes('save-error'));
  assert.equal(run.progress().state, 'done');
});

test('resume before a pause asked is reached takes it back; a finished run does not start again', async () => {
  const { clock, fake, run } = setUp({ script: { [CODES[0]]: 'hold' } });
  const ended = run.start();
  await settle();
  run.pause();
  const again = run.resume();
  fake.held.shift()();
  await clock.advance(60_000);
  assert.equal(await again, await ended);
  assert.equal(run.progress().state, 'done');
  assert.deepEqual(asked(fake), CODES);
  await run.start();
  await run.resume();
  assert.deepEqual(asked(fake), CODES, 'nothing asked again');
});

test('a run is kept in the history under its codes and registries, in any order', () => {
  const batch = (codes, registries) => newBatch({ codes: codes.map((code) => ({ code })), registries });
  assert.equal(batchKey(batch([CODES[0], CODES[1]], ['F', 'T'])), batchKey(batch([CODES[1], CODES[0]], ['T', 'F'])));
  assert.notEqual(batchKey(batch([CODES[0], CODES[1]], ['F'])), batchKey(batch([CODES[0], CODES[1]], ['F', 'T'])));
  assert.notEqual(batchKey(batch([CODES[0]], ['F'])), batchKey(batch([CODES[0], CODES[1]], ['F'])));
  assert.equal(batchResult(batch([CODES[0]], ['F'])).key, batchKey(batch([CODES[0]], ['F'])));
});
