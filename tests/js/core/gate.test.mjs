import test from 'node:test';
import assert from 'node:assert/strict';
import { makeCore, readyCore, fakeKv, settle, failure, inTurn } from './fakes.mjs';
import { BLOCK_TEXT, GENERIC_TEXT, ERROR_TEXT } from '../../../web/core/core.js';

const USER = 'VLNGRG72M15G224E';
const sisterJob = { service: 'sister', kind: 'sisterOffices', payload: {} };

test('a SISTER job on the day of a block fails at once and is sent again the next day', async () => {
  const { core, shell, clock } = await readyCore({
    engine: { sisterOffices: inTurn(() => { throw failure('PORTAL_MESSAGE', 'Utenza BLOCCATA fino alle 24:00'); }, []) },
  });
  await assert.rejects(core.invoke('engine_run', sisterJob), { code: 'PORTAL_MESSAGE' });
  assert.equal(core.blockedMessage(), 'Utenza BLOCCATA fino alle 24:00');
  const before = shell.jobs().length;
  await assert.rejects(core.invoke('engine_run', sisterJob), {
    code: 'PORTAL_MESSAGE', message: 'Utenza BLOCCATA fino alle 24:00',
  });
  assert.equal(shell.jobs().length, before, 'nothing is sent to SISTER during the block');
  clock.advance(24 * 60 * 60 * 1000);
  assert.equal(core.blockedMessage(), null);
  assert.deepEqual(await core.invoke('engine_run', sisterJob), []);
  assert.equal(shell.jobs().length, before + 1);
});

test('on the day of a SISTER block the search by subject and the public service still go out', async () => {
  const today = new Date(Date.parse('2026-12-04T10:00:00Z'));
  const kv = fakeKv({
    terms: { [USER]: { sister: { version: '2017-06-28' }, risultanze: { version: '2026-12-16' } } },
    block: { day: `${today.getFullYear()}-${today.getMonth() + 1}-${today.getDate()}`, message: 'bloccata' },
  });
  const { core, shell } = await readyCore({
    kv, engine: { risultanzeSearch: { subjects: [], properties: [] }, publicOffices: [] },
  });
  assert.equal(core.blockedMessage(), 'bloccata');
  await core.invoke('engine_run', { service: 'risultanze', kind: 'risultanzeSearch', payload: { code: 'X', registries: ['F'] } });
  await core.invoke('engine_run', { service: 'public', kind: 'publicOffices', payload: {} });
  assert.deepEqual(shell.kinds(), ['risultanzeSearch', 'publicOffices']);
  await assert.rejects(core.invoke('engine_run', sisterJob), { code: 'PORTAL_MESSAGE', message: 'bloccata' });
});

test('explain gives the user’s words for each kind of failure', async () => {
  const { core, shell } = makeCore();
  const cases = [
    [failure('PORTAL_MESSAGE', 'Utenza BlOcCaTa'), BLOCK_TEXT],
    [failure('PORTAL_MESSAGE', 'Servizio sospeso'), 'Il sito dell’Agenzia risponde: «Servizio sospeso»'],
    [failure('PORTAL_MESSAGE', ''), GENERIC_TEXT],
    [failure('TIMEOUT'), ERROR_TEXT.TIMEOUT],
    [failure('VISURA_TIMEOUT'), 'Il sito dell’Agenzia non ha ancora preparato la visura. Riprova tra qualche minuto.'],
    [failure('HTTP', '500'), GENERIC_TEXT],
    ['unknown command', GENERIC_TEXT],
    [undefined, GENERIC_TEXT],
    [failure('toString'), GENERIC_TEXT],
  ];
  for (const [error, words] of cases) assert.equal(core.explain(error), words, JSON.stringify(error));
  assert.equal(shell.sent.filter((s) => s.command === 'portal_recheck').length, 0);
  assert.equal(core.explain(failure('SESSION')), ERROR_TEXT.SESSION);
  assert.equal(shell.sent.filter((s) => s.command === 'portal_recheck').length, 1, 'an expired access is looked at again');
});

test('a block reported by the portal is kept and explained with the block’s words', async () => {
  const { core, kv, topics } = await readyCore({
    engine: { sisterUnits: () => { throw failure('PORTAL_MESSAGE', 'Utente bloccato per eccesso di interrogazioni'); } },
  });
  topics.length = 0;
  const error = await core.invoke('engine_run', { service: 'sister', kind: 'sisterUnits', payload: {} }).catch((e) => e);
  assert.equal(core.explain(error), BLOCK_TEXT);
  assert.equal(kv.read('block').message, 'Utente bloccato per eccesso di interrogazioni');
  assert.ok(topics.includes('block'), 'the screens are told, so the banner and the access row show the block');
});

test('two jobs that need the same conditions at once ask one question; declined, both fail', async () => {
  let answer;
  const { core, shell, asked } = makeCore({
    session: 'ready',
    engine: { account: { code: USER }, sisterOffices: [] },
    terms: () => new Promise((resolve) => { answer = resolve; }),
  });
  await core.start();
  const one = core.invoke('engine_run', sisterJob);
  const two = core.invoke('engine_run', sisterJob);
  await settle();
  assert.deepEqual(asked.terms, ['sister']);
  answer(false);
  await assert.rejects(one, { code: 'TERMS_DECLINED' });
  await assert.rejects(two, { code: 'TERMS_DECLINED' });
  assert.deepEqual(shell.kinds(), []);
  assert.equal(core.explain(await one.catch((e) => e)), ERROR_TEXT.TERMS_DECLINED);
});

test('accepted conditions are kept under the user and logged once', async () => {
  const { core, kv, asked } = makeCore({ session: 'ready', engine: { account: { code: USER }, sisterOffices: [] } });
  await core.start();
  await Promise.all([core.invoke('engine_run', sisterJob), core.invoke('engine_run', sisterJob)]);
  await core.invoke('engine_run', sisterJob);
  assert.deepEqual(asked.terms, ['sister']);
  assert.equal(kv.read('terms')[USER].sister.version, '2017-06-28');
  assert.equal(kv.read('terms')[USER].sister.at, '2026-12-04T10:00:00.000Z');
  assert.equal(core.log.filter((l) => l.text === 'terms sister accepted').length, 1);
  assert.equal(core.termsAccepted('sister'), true);
  assert.equal(core.termsAccepted('risultanze'), false);
  assert.equal(core.termsAccepted('public'), true);
});

test('accepted while the user is unknown, the conditions last until the session ends', async () => {
  const { core, shell, kv, asked } = makeCore({ session: 'ready', engine: { sisterOffices: [] } });
  await core.start();
  await core.invoke('engine_run', sisterJob);
  assert.equal(core.termsAccepted('sister'), true);
  assert.equal(kv.read('terms'), undefined, 'nothing kept for an unknown user');
  shell.emit('session', 'login');
  await settle();
  shell.emit('session', 'ready');
  await settle();
  await core.invoke('engine_run', sisterJob);
  assert.deepEqual(asked.terms, ['sister', 'sister']);
});

test('an older version of the text, or another user, is asked again', async () => {
  const cases = [
    { name: 'older version', kept: { [USER]: { sister: { version: '2010-01-01' } } }, user: USER },
    { name: 'another user', kept: { OTHRUSER00A00A000A: { sister: { version: '2017-06-28' } } }, user: USER },
  ];
  for (const { name, kept, user } of cases) {
    const { core, asked } = makeCore({
      session: 'ready', kv: fakeKv({ terms: kept }), engine: { account: { code: user }, sisterOffices: [] },
    });
    await core.start();
    await core.invoke('engine_run', sisterJob);
    assert.deepEqual(asked.terms, ['sister'], name);
  }
});

test('acceptances kept by service at the top level move under the first user identified', async () => {
  const kv = fakeKv({
    terms: {
      sister: { version: '2017-06-28', at: 'old' },
      risultanze: { version: '2026-12-16', at: 'old' },
      [USER]: { risultanze: { version: '2026-12-16', at: 'mine' } },
      OTHRUSER00A00A000A: { sister: { version: '2017-06-28', at: 'other' } },
    },
  });
  const { core, asked } = makeCore({ session: 'ready', kv, engine: { account: { code: USER }, sisterOffices: [] } });
  await core.start();
  await settle();
  assert.equal(core.state.account, USER);
  assert.deepEqual(kv.read('terms'), {
    OTHRUSER00A00A000A: { sister: { version: '2017-06-28', at: 'other' } },
    [USER]: { sister: { version: '2017-06-28', at: 'old' }, risultanze: { version: '2026-12-16', at: 'mine' } },
  });
  await core.invoke('engine_run', sisterJob);
  assert.deepEqual(asked.terms, []);
});

test('the gate logs what was searched and how it went, never the code searched', async () => {
  const { core } = await readyCore({
    engine: {
      risultanzeSearch: { subjects: [], properties: [] },
      sisterUnits: () => { throw failure('PROPERTY_NOT_FOUND', 'nessun immobile'); },
    },
  });
  await core.invoke('engine_run', {
    service: 'risultanze', kind: 'risultanzeSearch', payload: { code: 'BRNDAA80A41F205K', registries: ['F', 'T'] },
  });
  await core.invoke('engine_run', {
    service: 'sister', kind: 'sisterUnits', payload: { office: 'MILANO Territorio-MI', sheet: '261', parcel: '92', sub: '', captcha: 'zz9' },
  }).catch(() => null);
  const lines = core.log.map((l) => l.text);
  assert.deepEqual(lines, [
    'risultanze risultanzeSearch registries=F,T',
    'risultanzeSearch ok, 0 ms',
    'sister sisterUnits office=MILANO Territorio-MI sheet=261 parcel=92',
    'sisterUnits PROPERTY_NOT_FOUND, 0 ms: nessun immobile',
  ]);
  assert.ok(!lines.join('\n').includes('BRNDAA80A41F205K'));
  assert.ok(!lines.join('\n').includes('zz9'));
});

test('commands other than engine_run pass the gate unchanged and unlogged', async () => {
  const { core, shell } = makeCore();
  await core.invoke('dev_log', { text: 'x' });
  assert.deepEqual(shell.sent.at(-1), { command: 'dev_log', args: { text: 'x' } });
  assert.deepEqual(core.log, []);
});
