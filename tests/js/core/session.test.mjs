import test from 'node:test';
import assert from 'node:assert/strict';
import { makeCore, settle, failure, fakeKv } from './fakes.mjs';
import { PENDING_TIME } from '../../../web/core/core.js';

const USER = 'VLNGRG72M15G224E';

test('start reads the history, the lists, a run of codes left halfway, the session and the credentials, in that order', async () => {
  const { core, shell, topics } = makeCore({
    session: 'login',
    credentials: { username: 'utente', rejected: false },
    files: {
      'searches.json': JSON.stringify([{ key: 'k', label: 'l', at: 'a', result: {} }]),
      'visure.json': '{not json',
      'lists.json': JSON.stringify({ version: 1, offices: { at: '2026-12-01T00:00:00Z', list: [{ value: 'MILANO Territorio-MI', code: 'MI', name: 'MILANO' }] } }),
    },
  });
  await core.start();
  const order = shell.sent.map((s) => (s.command === 'data_read' ? s.args.name : s.command));
  assert.deepEqual(order, ['searches.json', 'visure.json', 'lists.json', 'codes.json', 'session_state', 'credentials_status']);
  assert.deepEqual(topics, ['history', 'lists', 'session']);
  assert.equal(core.state.history.searches.length, 1);
  assert.deepEqual(core.state.history.visure, [], 'a file that is not JSON leaves the list empty');
  assert.equal(core.state.offices.length, 1);
  assert.equal(core.state.session, 'login');
  assert.deepEqual(core.state.credentials, { username: 'utente', rejected: false });
  assert.equal(core.savedAccess(), true);
  assert.deepEqual(core.log, [], 'the state read at start is not logged');
});

test('who is signed in: the search by subject first, SISTER when it gives no code', async () => {
  const cases = [
    { name: 'risultanze answers', engine: { account: (p, service) => ({ code: service === 'risultanze' ? USER : null }) }, code: USER, tries: 1 },
    { name: 'sister answers', engine: { account: (p, service) => ({ code: service === 'sister' ? USER : null }) }, code: USER, tries: 2 },
    { name: 'risultanze fails', engine: { account: (p, service) => { if (service === 'risultanze') throw failure('TIMEOUT'); return { code: USER }; } }, code: USER, tries: 2 },
    { name: 'nobody knows', engine: { account: { code: null } }, code: null, tries: 2 },
  ];
  for (const { name, engine, code, tries } of cases) {
    const { core, shell } = makeCore({ session: 'login', engine });
    await core.start();
    shell.emit('session', 'ready');
    await settle();
    assert.equal(core.state.account, code, name);
    const asked = shell.sent.filter((s) => s.args?.kind === 'account');
    assert.equal(asked.length, tries, name);
    assert.ok(!core.log.some((l) => l.text.includes('account')), `${name}: the reading is not logged`);
    shell.emit('session', 'ready');
    await settle();
    assert.equal(shell.sent.filter((s) => s.args?.kind === 'account').length, tries, `${name}: read once a session`);
  }
});

test('a reading of who is signed in that outlives its session changes nothing', async () => {
  let answer;
  const { core, shell } = makeCore({
    session: 'login',
    engine: { account: (p, service) => (service === 'risultanze' ? new Promise((r) => { answer = r; }) : { code: null }) },
  });
  await core.start();
  shell.emit('session', 'ready');
  await settle();
  shell.emit('session', 'login');
  await settle();
  answer({ code: USER });
  await settle();
  assert.equal(core.state.account, null);
});

test('expired is set when the access ends by itself, not after signing out', async () => {
  const { core, shell } = makeCore({ session: 'login' });
  await core.start();
  const go = async (state) => { shell.emit('session', state); await settle(); };
  assert.equal(core.state.expired, false);
  await go('login');
  assert.equal(core.state.expired, false, 'never had the access');
  await go('ready');
  await go('checking');
  assert.equal(core.state.expired, false);
  await go('login');
  assert.equal(core.state.expired, true);
  await go('unreachable');
  assert.equal(core.state.expired, true, 'unchanged by unreachable');
  await go('ready');
  assert.equal(core.state.expired, false);
  await core.signOut();
  await go('login');
  assert.equal(core.state.expired, false, 'signed out on purpose');
  assert.deepEqual(core.log.map((l) => l.text), [
    'session login', 'session ready', 'session checking', 'session login', 'session unreachable', 'session ready',
    'session login',
  ]);
  assert.equal(shell.sent.at(-2).command, 'sign_out');
});

test('every session event reads the credentials again and tells "session"', async () => {
  const { core, shell, topics } = makeCore({ session: 'login' });
  await core.start();
  shell.credentials = { username: 'utente', rejected: true };
  topics.length = 0;
  shell.emit('session', 'login');
  await settle();
  assert.deepEqual(topics, ['session']);
  assert.deepEqual(core.state.credentials, { username: 'utente', rejected: true });
  assert.equal(core.savedAccess(), false, 'credentials refused by the agency are no saved access');
});

test('sign-in uses the saved credentials when usable, else the portal’s own page', async () => {
  const cases = [
    [{ username: 'utente', rejected: false }, 'credentials_sign_in'],
    [{ username: 'utente', rejected: true }, 'portal_show'],
    [{ username: null, rejected: false }, 'portal_show'],
  ];
  for (const [credentials, command] of cases) {
    const { core, shell } = makeCore({ session: 'login', credentials });
    await core.start();
    await core.signIn();
    assert.equal(shell.sent.at(-1).command, command, JSON.stringify(credentials));
  }
});

test('withAccess runs at once when ready, else after the sign-in if it comes within 10 minutes', async () => {
  const ran = [];
  const { core, shell, clock } = makeCore({ session: 'ready' });
  await core.start();
  assert.equal(await core.withAccess(() => { ran.push('now'); return 'done'; }), 'done');

  shell.emit('session', 'login');
  await settle();
  assert.equal(await core.withAccess(() => ran.push('first')), null);
  assert.equal(await core.withAccess(() => ran.push('second')), null, 'a newer action replaces the older');
  assert.equal(shell.sent.filter((s) => s.command === 'portal_show').length, 2, 'the sign-in starts');
  clock.advance(PENDING_TIME - 1);
  shell.emit('session', 'ready');
  await settle();
  assert.deepEqual(ran, ['now', 'second']);

  shell.emit('session', 'login');
  await settle();
  await core.withAccess(() => ran.push('late'));
  clock.advance(PENDING_TIME);
  shell.emit('session', 'ready');
  await settle();
  shell.emit('session', 'ready');
  await settle();
  assert.deepEqual(ran, ['now', 'second'], 'an action older than 10 minutes is dropped');
});

test('signing out drops the pending action; a checking session holds it without signing in', async () => {
  const ran = [];
  const { core, shell } = makeCore({ session: 'checking' });
  await core.start();
  await core.withAccess(() => ran.push('x'));
  assert.equal(shell.sent.filter((s) => ['portal_show', 'credentials_sign_in'].includes(s.command)).length, 0);
  await core.signOut();
  shell.emit('session', 'ready');
  await settle();
  assert.deepEqual(ran, []);
});

test('a failed pending action is ignored', async () => {
  const { core, shell, warnings } = makeCore({ session: 'login' });
  await core.start();
  await core.withAccess(async () => { throw failure('TIMEOUT'); });
  shell.emit('session', 'ready');
  await settle();
  assert.equal(core.state.session, 'ready');
  assert.equal(warnings.filter((w) => w[0] === 'pending action').length, 1);
});

test('progress: request notes go to the log, province steps are told only while busy', async () => {
  let release;
  const { core, shell, topics } = makeCore({
    session: 'ready',
    kv: fakeKv({ terms: { [USER]: { risultanze: { version: '2026-12-16' } } } }),
    engine: { account: { code: USER }, risultanzeSearch: () => new Promise((r) => { release = r; }) },
  });
  await core.start();
  shell.emit('progress', { registry: 'F', province: 'MILANO', done: 1, total: 2 });
  const search = core.searchSubject({ code: 'BRNDAA80A41F205K', registries: ['F'] });
  await settle();
  shell.emit('progress', { request: { method: 'POST', path: '/territorio/Visure/X.do', fields: ['a', 'b'], ms: 12, size: 300, page: 'Titolo | form | ' } });
  shell.emit('progress', { request: { method: 'GET', path: '/y', ms: 3, error: 'HTTP 500' } });
  shell.emit('progress', { registry: 'F', province: 'PADOVA', done: 2, total: 2 });
  shell.emit('progress', { something: 'else' });
  release({ subjects: [], properties: [] });
  await search;
  assert.deepEqual(topics.filter((t) => t.startsWith('progress')), ['progress:PADOVA']);
  const texts = core.log.map((l) => l.text);
  assert.ok(texts.includes('  POST /territorio/Visure/X.do [a, b] 12 ms, 300: Titolo | form | '));
  assert.ok(texts.includes('  GET /y 3 ms, HTTP 500'));
});

test('the log is kept in storage and emptied by clearLog', async () => {
  const kv = fakeKv();
  const { core, shell } = makeCore({ session: 'login', kv });
  await core.start();
  shell.emit('session', 'ready');
  await settle();
  assert.equal(kv.read('log').length, 1);
  assert.match(kv.read('log')[0].at, /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$/);
  core.clearLog();
  assert.deepEqual(core.log, []);
  assert.deepEqual(kv.read('log'), []);
});

test('a storage that keeps nothing still gives a log for this launch', async () => {
  const { core, shell } = makeCore({ session: 'login', kv: { get: (n, f) => f, set: () => false } });
  await core.start();
  shell.emit('session', 'ready');
  await settle();
  assert.deepEqual(core.log.map((l) => l.text), ['session ready']);
});

test('reachable, signedOut and portalBusy follow the state', async () => {
  const { core, shell } = makeCore({ session: 'unreachable' });
  await core.start();
  const table = [['unreachable', false, false], ['checking', false, false], ['login', true, true], ['ready', true, false]];
  for (const [state, reachable, signedOut] of table) {
    shell.emit('session', state);
    await settle();
    assert.equal(core.reachable(), reachable, state);
    assert.equal(core.signedOut(), signedOut, state);
  }
  assert.equal(core.portalBusy(), false);
});

test('kept lists of damaged items start with the whole records only', async () => {
  const visura = { id: '4400123', key: 'F|MI|F205||100|20|3', kind: 'current', at: '2026-12-16T10:00:00Z', label: 'MILANO', property: {}, owners: [{ name: 'A' }, 7], deeds: 'x' };
  const { core } = makeCore({
    files: {
      'searches.json': JSON.stringify([1, null, 'x', [], { key: 5 }, { key: 'k', label: 'l', at: 'a', result: {} }]),
      'visure.json': JSON.stringify([{ id: 'T1', key: 'k', kind: 'current' }, { id: '1', key: 3 }, null, visura]),
    },
  });
  await core.start();
  assert.deepEqual(core.state.history.searches.map((s) => s.key), ['k']);
  assert.deepEqual(core.state.history.visure.map((v) => v.id), ['4400123']);
  assert.deepEqual(core.state.history.visure[0].owners, [{ name: 'A' }], 'owners that are no records are dropped');
  assert.deepEqual(core.state.history.visure[0].deeds, [], 'deeds that are no list start empty');
});
