import test from 'node:test';
import assert from 'node:assert/strict';
import { makeCore, readyCore, settle, failure, inTurn, fakeKv } from './fakes.mjs';

const DAY = 24 * 60 * 60 * 1000;
const NOW = Date.parse('2026-12-04T10:00:00Z');
const ago = (days) => new Date(NOW - days * DAY).toISOString();
const MI = { value: 'MILANO Territorio-MI', code: 'MI', name: 'MILANO' };
const PD = { value: 'PADOVA Territorio-PD', code: 'PD', name: 'PADOVA' };
const M1 = { value: 'F205#MILANO#0', code: 'F205', name: 'MILANO', hasSections: false };
const M2 = { value: 'A010#ABBIATEGRASSO#0', code: 'A010', name: 'ABBIATEGRASSO', hasSections: false };
const file = (offices, municipalities = {}) => ({ 'lists.json': JSON.stringify({ version: 1, offices, municipalities }) });
const USER = 'VLNGRG72M15G224E';
const sisterAccepted = () => fakeKv({ terms: { [USER]: { sister: { version: '2017-06-28' } } } });

test('the lists of "lists.json" are used at once; other versions and bad files are ignored', async () => {
  const cases = [
    { name: 'version 1', files: file({ at: ago(1), list: [MI] }, { [MI.value]: { at: ago(1), list: [M1] }, broken: { at: ago(1) } }), offices: [MI], municipalities: { [MI.value]: [M1] } },
    { name: 'version 2', files: { 'lists.json': JSON.stringify({ version: 2, offices: { at: ago(1), list: [MI] } }) }, offices: null, municipalities: {} },
    { name: 'not JSON', files: { 'lists.json': '{' }, offices: null, municipalities: {} },
    { name: 'offices not a list', files: file({ at: ago(1), list: 'x' }), offices: null, municipalities: {} },
  ];
  for (const { name, files, offices, municipalities } of cases) {
    const { core } = makeCore({ session: 'checking', files });
    await core.start();
    assert.deepEqual(core.state.offices, offices, name);
    assert.deepEqual(core.state.municipalities, municipalities, name);
  }
});

test('without "lists.json" the bundled offices are shown, and the real list is asked once the portal is reachable and free', async () => {
  const { core, shell } = makeCore({
    session: 'checking',
    kv: sisterAccepted(),
    bundled: async () => [MI],
    engine: { account: { code: USER }, sisterOffices: [MI, PD], publicOffices: [MI, PD] },
  });
  await core.start();
  assert.deepEqual(core.state.offices, [MI]);
  assert.deepEqual(await core.loadOffices(), [MI]);
  await settle();
  assert.deepEqual(shell.kinds(), [], 'not reachable: nothing asked');
  shell.emit('session', 'login');
  await settle();
  assert.deepEqual(await core.loadOffices(), [MI], 'answers at once with what it has');
  await settle();
  assert.deepEqual(shell.jobs().map((j) => j.kind), ['publicOffices'], 'signed out: the public service');
  assert.deepEqual(core.state.offices, [MI, PD]);
  const kept = JSON.parse(shell.data.get('lists.json'));
  assert.deepEqual(kept.offices, { at: '2026-12-04T10:00:00.000Z', list: [MI, PD] });
  await core.loadOffices();
  await settle();
  assert.equal(shell.kinds().length, 1, 'asked at most once a launch');
});

test('a bundled list that fails to load counts as none', async () => {
  const { core } = makeCore({ session: 'login', bundled: async () => { throw new Error('no file'); } });
  await core.start();
  assert.equal(core.state.offices, null);
});

test('the offices are refreshed in the background only when old, and never while the portal is busy', async () => {
  const cases = [
    { name: 'fresh', at: ago(29), asked: 0 },
    { name: 'old', at: ago(31), asked: 1 },
  ];
  for (const { name, at, asked } of cases) {
    const { core, shell } = await readyCore({ files: file({ at, list: [MI] }), engine: { sisterOffices: [MI, PD] } });
    await core.loadOffices();
    await settle();
    assert.equal(shell.kinds().length, asked, name);
    assert.equal(shell.jobs()[0]?.service ?? 'sister', 'sister', `${name}: signed in with the conditions accepted: SISTER`);
  }
  let release;
  const busy = await readyCore({
    files: file({ at: ago(31), list: [MI] }),
    engine: { sisterOffices: [MI, PD], risultanzeSearch: () => new Promise((r) => { release = r; }) },
  });
  const search = busy.core.searchSubject({ code: 'X', registries: ['F'] }).catch((e) => e);
  await settle();
  await busy.core.loadOffices();
  await settle();
  assert.deepEqual(busy.shell.kinds(), ['risultanzeSearch']);
  release({ subjects: [], properties: [] });
  await search;
});

test('SISTER gives the lists only when signed in with its conditions accepted, and never from the map', async () => {
  const cases = [
    { name: 'accepted', kv: sisterAccepted(), open: false, service: 'sister' },
    { name: 'not accepted', kv: fakeKv(), open: false, service: 'public' },
    { name: 'from the map', kv: sisterAccepted(), open: true, service: 'public' },
  ];
  for (const { name, kv, open, service } of cases) {
    const { core, shell, asked } = await readyCore({ kv, engine: { sisterOffices: [MI], publicOffices: [MI] } });
    assert.deepEqual(await core.loadOffices(open), [MI], name);
    assert.equal(shell.jobs()[0].service, service, name);
    assert.deepEqual(asked.terms, [], `${name}: the conditions are never asked for a list`);
  }
});

test('without offices: none while not ready, or busy; an empty answer is not kept', async () => {
  const { core, shell } = makeCore({ session: 'login', engine: { publicOffices: inTurn([], [MI]) } });
  await core.start();
  assert.equal(await core.loadOffices(), null, 'signed out and not from the map');
  assert.equal(shell.kinds().length, 0);
  assert.equal(await core.loadOffices(true), null, 'an empty answer gives none');
  assert.equal(core.state.offices, null);
  assert.deepEqual(await core.loadOffices(true), [MI]);
  assert.equal(core.state.busy, false);
});

test('a failure asking the offices passes to the caller and leaves the core free', async () => {
  const { core } = await readyCore({ engine: { sisterOffices: () => { throw failure('TIMEOUT'); } } });
  await assert.rejects(core.loadOffices(), { code: 'TIMEOUT' });
  assert.equal(core.state.busy, false);
});

test('municipalities are asked once, with the province named at the security code', async () => {
  const { core, shell, asked, topics } = makeCore({
    session: 'login',
    files: file({ at: ago(1), list: [MI] }),
    engine: { publicMunicipalities: inTurn({ status: 'captcha', image: 'data:c', wrong: false }, { status: 'ok', municipalities: [M1, M2] }) },
  });
  await core.start();
  topics.length = 0;
  assert.deepEqual(await core.municipalities(MI.value), [M1, M2]);
  assert.deepEqual(asked.captcha, [['data:c', false, 'Provincia di MILANO', 'public']]);
  assert.deepEqual(shell.jobs().at(-1).payload, { office: MI.value, captcha: 'abcd' });
  assert.deepEqual(await core.municipalities(MI.value), [M1, M2]);
  await settle();
  assert.equal(shell.kinds().length, 2, 'kept and fresh: nothing asked again');
  assert.ok(topics.includes('lists'));
  assert.deepEqual(JSON.parse(shell.data.get('lists.json')).municipalities[MI.value].list, [M1, M2]);
});

test('an empty answer for the municipalities is shown but not kept', async () => {
  const { core, shell } = makeCore({ session: 'login', engine: { publicMunicipalities: { status: 'ok', municipalities: [] } } });
  await core.start();
  assert.deepEqual(await core.municipalities(MI.value), []);
  assert.equal(core.state.municipalities[MI.value], undefined);
  assert.deepEqual(await core.municipalities(MI.value), []);
  assert.equal(shell.kinds().length, 2, 'asked again next time');
});

test('municipalities kept 91 days ago are used at once and refreshed in the background without a security code', async () => {
  const cases = [
    { name: 'code asked', answer: { status: 'captcha', image: 'data:c', wrong: false }, kept: [M1] },
    { name: 'answered', answer: { status: 'ok', municipalities: [M1, M2] }, kept: [M1, M2] },
    { name: 'empty', answer: { status: 'ok', municipalities: [] }, kept: [M1] },
  ];
  for (const { name, answer, kept } of cases) {
    const { core, shell, asked } = makeCore({
      session: 'login',
      files: file({ at: ago(1), list: [MI] }, { [MI.value]: { at: ago(91), list: [M1] } }),
      engine: { publicMunicipalities: answer },
    });
    await core.start();
    assert.deepEqual(await core.municipalities(MI.value), [M1], name);
    await settle();
    assert.equal(shell.kinds().length, 1, name);
    assert.deepEqual(asked.captcha, [], `${name}: never asks the user`);
    assert.deepEqual(core.state.municipalities[MI.value], kept, name);
  }
});

test('a search waits for the refresh under way', async () => {
  let release;
  const { core, shell } = await readyCore({
    files: file({ at: ago(31), list: [MI] }),
    engine: { sisterOffices: () => new Promise((r) => { release = r; }), risultanzeSearch: { subjects: [], properties: [] } },
  });
  await core.loadOffices();
  await settle();
  const search = core.searchSubject({ code: 'X', registries: ['F'] });
  await settle();
  assert.deepEqual(shell.kinds(), ['sisterOffices']);
  release([MI, PD]);
  await search;
  assert.deepEqual(shell.kinds(), ['sisterOffices', 'risultanzeSearch']);
});
