// A run of many codes inside the core: its data file, the offer at launch, the combined result
// shown and kept in the history, the pause setting, and a portal busy with the user's own job.

import test from 'node:test';
import assert from 'node:assert/strict';
import { readyCore, settle, failure, fakeKv, MILANO_7 } from './fakes.mjs';
import { newBatch, batchOf, PAUSE_DEFAULT } from '../../../web/core/code-run.js';
import { BATCH_FILE } from '../../../web/core/batches.js';

const USER = 'VLNGRG72M15G224E';
const CODES = ['RSSMRA80A01H501U', 'QWRTYP85M41F205H', 'ZXCVBN72C15L219F'];
const TERMS = { [USER]: { sister: { version: '2017-06-28', at: 'x' }, risultanze: { version: '2026-12-16', at: 'x' } } };

const answer = (payload) => ({
  code: payload.code,
  subjects: [{ id: '1', kind: 'person', name: `NOME ${payload.code.slice(0, 3)}`, code: payload.code }],
  properties: payload.code === CODES[2] ? [] : [{ ...MILANO_7, subjectId: '1' }],
});

const searched = (shell) => shell.jobs().filter((j) => j.kind === 'risultanzeSearch').map((j) => j.payload.code);
const kept = (shell) => batchOf(JSON.parse(shell.data.get(BATCH_FILE)));

test('a run sends each code through the gate, keeps its file after every code and one history entry', async () => {
  const { core, shell, clock } = await readyCore({ engine: { risultanzeSearch: answer } });
  let writes = 0;
  const write = shell.invoke;
  shell.invoke = (command, args) => {
    if (command === 'data_write' && args.name === BATCH_FILE) writes += 1;
    return write(command, args);
  };
  core.setBatchPause(2_000);
  await core.startBatch({ codes: CODES.map((code) => ({ code, label: '' })), registries: ['F'] });
  await core.saved();
  assert.deepEqual(searched(shell), CODES);
  assert.deepEqual(shell.jobs().filter((j) => j.kind === 'risultanzeSearch').map((j) => [j.service, j.payload.registries]),
    CODES.map(() => ['risultanze', ['F']]));
  assert.equal(clock.slept.filter((ms) => ms === 2_000).length, 2, 'the pause between codes, not before the first');
  assert.ok(writes >= CODES.length + 1, `kept after every code (${writes} writes)`);
  assert.equal(kept(shell).state, 'done');
  assert.deepEqual(Object.keys(kept(shell).outcomes), CODES);

  const shown = core.state.results.subject;
  assert.equal(shown.mode, 'batch');
  assert.equal(shown.title, 'Elenco di 3 codici');
  assert.equal(shown.properties.length, 2);
  assert.deepEqual(shown.outcomes.map((o) => o.state), ['found', 'found', 'none']);
  await settle();
  const history = core.state.history.searches.filter((s) => s.result.mode === 'batch');
  assert.equal(history.length, 1);
  assert.equal(history[0].label, 'Elenco di 3 codici');
  assert.equal(core.state.batch.state, 'done');
  assert.equal(core.state.busy, false);
});

test('a run left halfway is offered at launch and goes on from the next code', async () => {
  const batch = newBatch({ codes: CODES.map((code) => ({ code })), registries: ['F', 'T'], pause: 0, now: new Date('2026-12-30T09:00:00Z') });
  batch.state = 'running';
  batch.outcomes[CODES[0]] = { state: 'found', units: 1, words: null, error: null, at: batch.at, subjects: [], properties: [{ ...MILANO_7 }] };
  const { core, shell } = await readyCore({ engine: { risultanzeSearch: answer }, files: { [BATCH_FILE]: JSON.stringify(batch) } });
  assert.equal(core.state.batch.offered, true);
  assert.equal(core.state.batch.state, 'paused', 'it stopped with the application');
  assert.equal(core.state.batch.running, false);
  assert.deepEqual([core.state.batch.done, core.state.batch.total], [1, 3]);
  assert.deepEqual(searched(shell), [], 'nothing is sent before the user says so');

  await core.resumeBatch();
  await core.saved();
  assert.deepEqual(searched(shell), CODES.slice(1));
  assert.equal(kept(shell).state, 'done');
  assert.equal(core.state.results.subject.properties.length, 2);
});

test('what is not a run left halfway is not offered', async () => {
  const done = newBatch({ codes: [{ code: CODES[0] }] });
  done.state = 'done';
  done.outcomes[CODES[0]] = { state: 'none', units: 0, at: done.at };
  const stopped = { ...newBatch({ codes: [{ code: CODES[0] }] }), state: 'stopped' };
  // A run left halfway, spoilt one part at a time: none of them may be offered as it is.
  const halfway = { ...newBatch({ codes: CODES.map((code) => ({ code })) }), state: 'paused' };
  halfway.outcomes[CODES[0]] = { state: 'found', units: 1, words: null, error: null, at: halfway.at, subjects: [], properties: [{ ...MILANO_7 }] };
  const spoilt = (change) => JSON.stringify(change(structuredClone(halfway)));
  const cases = [
    { name: 'no file', files: {} },
    { name: 'not JSON', files: { [BATCH_FILE]: '{half' }, warns: true },
    { name: 'cut short', files: { [BATCH_FILE]: JSON.stringify(halfway).slice(0, 120) }, warns: true },
    { name: 'another version', files: { [BATCH_FILE]: JSON.stringify({ version: 7, codes: [] }) } },
    { name: 'finished', files: { [BATCH_FILE]: JSON.stringify(done) } },
    { name: 'stopped', files: { [BATCH_FILE]: JSON.stringify(stopped) } },
    { name: 'JSON of another shape', files: { [BATCH_FILE]: '[1,2,3]' }, warns: true },
    { name: 'codes not a list', files: { [BATCH_FILE]: spoilt((b) => ({ ...b, codes: CODES.join(',') })) }, warns: true },
    { name: 'no codes', files: { [BATCH_FILE]: spoilt((b) => ({ ...b, codes: [], outcomes: {} })) }, warns: true },
    { name: 'codes that are not records', files: { [BATCH_FILE]: spoilt((b) => ({ ...b, codes: [...b.codes, 'RSSMRA80A01H501U', null] })) }, warns: true },
    { name: 'a code that is not text', files: { [BATCH_FILE]: spoilt((b) => { b.codes[1].code = 7; return b; }) }, warns: true },
    { name: 'an outcome past the end of the list', files: { [BATCH_FILE]: spoilt((b) => { b.outcomes['12345678903'] = b.outcomes[CODES[0]]; return b; }) }, warns: true },
    { name: 'an outcome of another shape', files: { [BATCH_FILE]: spoilt((b) => { b.outcomes[CODES[0]].properties = 7; return b; }) }, warns: true },
    { name: 'an outcome that is no record', files: { [BATCH_FILE]: spoilt((b) => { b.outcomes[CODES[0]] = 'found'; return b; }) }, warns: true },
    { name: 'outcomes not a record', files: { [BATCH_FILE]: spoilt((b) => ({ ...b, outcomes: [b.outcomes[CODES[0]]] })) }, warns: true },
    { name: 'registries not a list', files: { [BATCH_FILE]: spoilt((b) => ({ ...b, registries: 'FT' })) }, warns: true },
    { name: 'an unknown registry', files: { [BATCH_FILE]: spoilt((b) => ({ ...b, registries: ['F', 'X'] })) }, warns: true },
    { name: 'an unknown state', files: { [BATCH_FILE]: spoilt((b) => ({ ...b, state: 'half' })) }, warns: true },
    { name: 'a reason of another shape', files: { [BATCH_FILE]: spoilt((b) => ({ ...b, reason: 'limite' })) }, warns: true },
    { name: 'no id', files: { [BATCH_FILE]: spoilt((b) => ({ ...b, id: null })) }, warns: true },
    { name: 'a date that is no date', files: { [BATCH_FILE]: spoilt((b) => ({ ...b, at: 'ieri' })) }, warns: true },
  ];
  for (const { name, files, warns } of cases) {
    const { core, shell, warnings } = await readyCore({ engine: { risultanzeSearch: answer }, files });
    assert.equal(core.state.batch, null, name);
    assert.equal(warnings.some(([what]) => what === BATCH_FILE), Boolean(warns), `${name}: warned`);
    assert.equal(shell.data.get(BATCH_FILE), files[BATCH_FILE], `${name}: the file is left as it was`);
  }
  // The run the cases spoil is offered whole.
  const { core } = await readyCore({ engine: { risultanzeSearch: answer }, files: { [BATCH_FILE]: JSON.stringify(halfway) } });
  assert.deepEqual([core.state.batch?.offered, core.state.batch?.done, core.state.batch?.total], [true, 1, 3]);
});

test('letting go of an offered run leaves its file stopped and offers it no more', async () => {
  const batch = { ...newBatch({ codes: CODES.map((code) => ({ code })) }), state: 'paused' };
  const { core, shell } = await readyCore({ engine: { risultanzeSearch: answer }, files: { [BATCH_FILE]: JSON.stringify(batch) } });
  await core.stopBatch();
  await core.forgetBatch();
  assert.equal(core.state.batch, null);
  assert.equal(kept(shell).state, 'stopped');
  assert.deepEqual(searched(shell), []);
});

test('the pause between codes is a setting kept on the device, bounded, with a default', async () => {
  const kv = fakeKv({ terms: TERMS });
  const { core } = await readyCore({ kv, engine: { risultanzeSearch: answer } });
  assert.equal(core.batchPause(), PAUSE_DEFAULT);
  assert.equal(core.setBatchPause(-5), 0);
  assert.equal(core.setBatchPause(1e9), 120_000);
  assert.equal(core.setBatchPause(3_000), 3_000);
  assert.equal(kv.read('batchPause'), 3_000);
});

test('the run waits for a job of the user’s own before sending the next code', async () => {
  const { core, shell } = await readyCore({ engine: { risultanzeSearch: answer } });
  core.setBatchPause(0);
  core.state.busy = true;
  const ended = core.startBatch({ codes: CODES.slice(0, 2).map((code) => ({ code })), registries: ['F'] });
  await settle();
  assert.deepEqual(searched(shell), [], 'the portal is busy with the user’s own search');
  core.state.busy = false;
  await ended;
  assert.deepEqual(searched(shell), CODES.slice(0, 2));
});

test('a refusal of the search service pauses the run with its words', async () => {
  const { core } = await readyCore({
    engine: {
      risultanzeSearch: (payload) => {
        if (payload.code === CODES[1]) throw failure('PORTAL_MESSAGE', 'Numero massimo di ricerche raggiunto');
        return answer(payload);
      },
    },
  });
  core.setBatchPause(0);
  await core.startBatch({ codes: CODES.map((code) => ({ code })), registries: ['F'] });
  assert.equal(core.state.batch.state, 'paused');
  assert.equal(core.state.batch.reason.words, 'Il sito dell’Agenzia risponde: «Numero massimo di ricerche raggiunto»');
  assert.equal(core.state.batch.done, 1);
});

test('the same list run again is compared with the earlier run once it is done, not halfway', async () => {
  let income = '1.022,58';
  const changing = (payload) => {
    const found = answer(payload);
    return { ...found, properties: found.properties.map((p) => ({ ...p, income })) };
  };
  const { core, clock } = await readyCore({ engine: { risultanzeSearch: changing } });
  core.setBatchPause(0);
  const list = { codes: CODES.map((code) => ({ code, label: '' })), registries: ['F'] };
  await core.startBatch(list);
  await core.saved();
  await settle();
  assert.equal(core.state.results.subject.changes, undefined, 'a first run has nothing to compare with');

  income = '1.100,00';
  clock.advance?.(60_000);
  const halfway = [];
  const stop = core.on((topic) => {
    const shown = core.state.results.subject;
    const answered = (shown?.outcomes ?? []).filter((o) => o.state === 'found' || o.state === 'none').length;
    if (topic === 'results' && shown?.mode === 'batch' && answered < CODES.length) halfway.push(shown.changes);
  });
  await core.startBatch(list);
  await core.saved();
  await settle();
  stop?.();
  assert.ok(halfway.every((c) => c === undefined), 'a run halfway counts no code as gone');
  const { changes } = core.state.results.subject;
  assert.ok(changes, 'the finished run carries its changes');
  assert.equal(changes.counts.income, 1, 'the one unit both subjects hold, its rendita revised');
  assert.equal(Object.values(changes.marks).filter((m) => m.mark === 'Cambiata').length, 2, 'the row of each subject marked');
  assert.equal(changes.removed.length, 0);
  const kept = core.state.history.searches.find((s) => s.result.mode === 'batch');
  assert.deepEqual(kept.result.changes.counts, changes.counts, 'kept with the result in the history');
});
