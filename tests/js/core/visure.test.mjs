import test from 'node:test';
import assert from 'node:assert/strict';
import { readyCore, settle, failure, inTurn, unit, MILANO_7, fakeKv } from './fakes.mjs';
import { jobKey, ERROR_TEXT, COLLECT_TIMES, COLLECT_WAIT } from '../../../web/core/core.js';
import { dateOnly } from '../../../web/frame/view.js';

const KEY = 'F|MI|MILANO||261|92|7';
const ok = (requestId, extra = {}) => ({
  status: 'ok', pdfBase64: `pdf-${requestId}`, requestId, requestedAt: '04/12/2026 09:30:00', reused: false, ...extra,
});
const pending = { status: 'pending', before: ['1#a', '2#b'] };
const OWNER = { name: 'BRUNELLI ADA', birth: 'MILANO (MI), 01/01/1980', code: 'BRNDAA80A41F205K', right: "Proprieta' per 1/2" };
const current = { title: 'Visura attuale per immobile', kind: 'current', owners: [OWNER], deeds: ["Atto del 07/04/2005 COMPRAVENDITA"], incomplete: false };
const storica = { title: 'Visura storica per immobile', kind: 'history', owners: [], deeds: [], incomplete: false };

/** A core that shows a result with the properties given. */
async function withResult(properties, options = {}) {
  const made = await readyCore({
    ...options,
    engine: { risultanzeSearch: { subjects: [], properties }, ...options.engine },
  });
  await made.core.searchSubject({ code: 'BRNDAA80A41F205K', registries: ['F'] });
  made.shell.sent.length = 0;
  return made;
}

test('a visura with a security code is filed with what its PDF says', async () => {
  const { core, shell, asked, topics } = await withResult([MILANO_7], {
    engine: { sisterVisura: inTurn({ status: 'captcha', image: 'data:1', wrong: false }, { status: 'captcha', image: 'data:2', wrong: true }, ok('8412001')) },
    readings: { 'pdf-8412001': current },
    captcha: async (image) => (image === 'data:1' ? 'aaaa' : 'bbbb'),
  });
  topics.length = 0;
  const p = core.state.results.subject.properties[0];
  const visura = await core.requestVisura(p, 'current');
  assert.deepEqual(visura, {
    id: '8412001', key: KEY, kind: 'current', at: new Date(2026, 11, 4, 9, 30, 0).toISOString(),
    label: 'MILANO (MI) fg. 261 part. 92 sub. 7',
    property: { registry: 'F', municipality: 'MILANO', provinceCode: 'MI', section: '', sheet: '261', parcel: '92', sub: '7' },
    owners: [OWNER], deeds: current.deeds, incomplete: false,
  });
  assert.deepEqual(asked.captcha, [
    ['data:1', false, 'MILANO (MI) fg. 261 part. 92 sub. 7', 'sister'],
    ['data:2', true, 'MILANO (MI) fg. 261 part. 92 sub. 7', 'sister'],
  ]);
  const payloads = shell.jobs().map((j) => ({ ...j.payload, property: undefined }));
  assert.deepEqual(payloads, [
    { property: undefined, kind: 'current', reuse: true, skip: [] },
    { property: undefined, kind: 'current', reuse: true, skip: [], captcha: 'aaaa' },
    { property: undefined, kind: 'current', reuse: true, skip: [], captcha: 'bbbb' },
  ]);
  assert.equal(shell.stored.get('8412001'), 'pdf-8412001');
  assert.deepEqual(core.state.history.visure, [visura]);
  assert.deepEqual(JSON.parse(shell.data.get('visure.json')), [visura]);
  assert.deepEqual(core.state.jobs, {});
  assert.ok(topics.includes('jobs') && topics.includes('history'));
  assert.ok(!core.log.some((l) => /aaaa|bbbb/.test(l.text)), 'the security code never enters the log');
});

test('giving up at the security code removes the job and answers "cancelled"', async () => {
  const { core } = await withResult([MILANO_7], {
    engine: { sisterVisura: { status: 'captcha', image: 'data:1', wrong: false } },
    captcha: async () => null,
  });
  assert.equal(await core.requestVisura(MILANO_7, 'current'), 'cancelled');
  assert.deepEqual(core.state.jobs, {});
});

test('a pending visura is collected every 3 seconds: ready after 100 s it is filed, never ready it fails', async () => {
  const cases = [
    { name: 'ready at the 34th collection', collect: inTurn(...Array(33).fill(pending), ok('77')), outcome: 'filed', collected: 34 },
    { name: 'never ready', collect: pending, outcome: 'timeout', collected: COLLECT_TIMES },
  ];
  for (const { name, collect, outcome, collected } of cases) {
    const { core, shell, clock } = await withResult([MILANO_7], { engine: { sisterVisura: pending, sisterCollect: collect } });
    const answer = await core.requestVisura(MILANO_7, 'current');
    const collects = shell.jobs().filter((j) => j.kind === 'sisterCollect');
    assert.equal(collects.length, collected, name);
    assert.deepEqual(collects[0].payload, { property: MILANO_7, kind: 'current', before: ['1#a', '2#b'] }, name);
    assert.ok(clock.slept.every((ms) => ms === COLLECT_WAIT || ms === 0), name);
    if (outcome === 'filed') {
      assert.equal(answer.id, '77', name);
    } else {
      assert.equal(answer, null, name);
      assert.deepEqual(core.state.jobs[jobKey(MILANO_7, 'current')], { state: 'error', error: ERROR_TEXT.VISURA_TIMEOUT }, name);
    }
  }
});

test('reuse: current and map visure reuse earlier requests, history and fresh ones never', async () => {
  const cases = [
    ['current', false, true],
    ['map', false, true],
    ['historySummary', false, false],
    ['historyFull', false, false],
    ['current', true, false],
    ['current', { fresh: true }, false],
  ];
  for (const [kind, fresh, reuse] of cases) {
    const { core, shell } = await withResult([MILANO_7], { engine: { sisterVisura: ok('5') } });
    await core.requestVisura(MILANO_7, kind, fresh);
    assert.equal(shell.jobs()[0].payload.reuse, reuse, `${kind} fresh=${JSON.stringify(fresh)}`);
  }
});

test('the visure of this property kept under another kind are skipped', async () => {
  const { core, shell } = await withResult([MILANO_7], {
    engine: { sisterVisura: inTurn(ok('10'), ok('11')) },
    readings: { 'pdf-10': { ...storica, kind: 'historySummary' } },
  });
  await core.requestVisura(MILANO_7, 'historySummary');
  await core.requestVisura(MILANO_7, 'current');
  assert.deepEqual(shell.jobs().map((j) => j.payload.skip), [[], ['10']]);
});

test('an earlier request reused as current that reads as a history visura is filed as history and skipped', async () => {
  const { core, shell } = await withResult([MILANO_7], {
    engine: { sisterVisura: inTurn(ok('20', { reused: true }), ok('21', { reused: true })) },
    readings: { 'pdf-20': storica, 'pdf-21': current },
  });
  const visura = await core.requestVisura(MILANO_7, 'current');
  assert.equal(visura.id, '21');
  assert.deepEqual(shell.jobs().map((j) => j.payload.skip), [[], ['20']]);
  assert.deepEqual(core.state.history.visure.map((v) => [v.id, v.kind]).sort(), [['20', 'history'], ['21', 'current']]);
});

test('an engine that hands the same unsuitable request again fails the job instead of looping', async () => {
  const { core } = await withResult([MILANO_7], {
    engine: { sisterVisura: ok('20', { reused: true }) },
    readings: { 'pdf-20': storica },
  });
  assert.equal(await core.requestVisura(MILANO_7, 'current'), null);
  assert.equal(core.state.jobs[jobKey(MILANO_7, 'current')].state, 'error');
});

test('any failure on the way leaves the job in error with the user’s words', async () => {
  const cases = [
    ['portal', { sisterVisura: () => { throw failure('REQUEST_REJECTED', 'x'); } }, false, ERROR_TEXT.REQUEST_REJECTED],
    ['filing', { sisterVisura: ok('9') }, true, 'Qualcosa non ha funzionato sul sito dell’Agenzia. Riprova tra poco.'],
  ];
  for (const [name, engine, failWrites, words] of cases) {
    const { core, shell } = await withResult([MILANO_7], { engine });
    shell.failWrites = failWrites;
    assert.equal(await core.requestVisura(MILANO_7, 'current'), null, name);
    assert.deepEqual(core.state.jobs[jobKey(MILANO_7, 'current')], { state: 'error', error: words }, name);
    assert.equal(core.portalBusy(), false, `${name}: a failed job does not hold the portal`);
  }
});

test('declined SISTER conditions fail the visura with their words, and nothing is sent', async () => {
  const { core, shell } = await withResult([MILANO_7], {
    kv: fakeKv({ terms: { VLNGRG72M15G224E: { risultanze: { version: '2026-12-16' } } } }),
    terms: async () => false,
    engine: { sisterVisura: ok('1') },
  });
  assert.equal(await core.requestVisura(MILANO_7, 'current'), null);
  assert.equal(core.state.jobs[jobKey(MILANO_7, 'current')].error, ERROR_TEXT.TERMS_DECLINED);
  assert.deepEqual(shell.kinds(), []);
});

test('queued visure run one after another, in the order asked', async () => {
  const seven = unit('7');
  const twelve = unit('12');
  const releases = [];
  const { core, shell } = await withResult([seven, twelve], {
    engine: { sisterVisura: (payload) => new Promise((r) => releases.push(() => r(ok(payload.property.sub === '7' ? '1' : '2')))) },
  });
  const first = core.queueVisura(seven, 'current');
  const second = core.queueVisura(twelve, 'current');
  await settle();
  assert.equal(core.state.jobs[jobKey(seven, 'current')].state, 'loading');
  assert.equal(core.state.jobs[jobKey(twelve, 'current')].state, 'queued');
  assert.equal(await core.queueVisura(seven, 'current'), null, 'the same job being asked: null at once');
  assert.equal(shell.kinds().length, 1);
  releases.shift()();
  assert.equal((await first).id, '1');
  await settle();
  releases.shift()();
  assert.equal((await second).id, '2');
});

test('a queued visura waits for a search under way', async () => {
  let release;
  const slow = await readyCore({
    engine: {
      risultanzeSearch: inTurn({ subjects: [], properties: [MILANO_7] }, () => new Promise((r) => { release = r; })),
      sisterVisura: ok('3'),
    },
  });
  await slow.core.searchSubject({ code: 'X', registries: ['F'] });
  const search = slow.core.searchSubject({ code: 'X', registries: ['F'] });
  await settle();
  const queued = slow.core.queueVisura(MILANO_7, 'current');
  await settle(40);
  assert.equal(slow.core.state.jobs[jobKey(MILANO_7, 'current')].state, 'queued');
  assert.ok(slow.clock.slept.includes(250), 'it looks again every 250 ms');
  release({ subjects: [], properties: [MILANO_7] });
  await search;
  assert.equal((await queued).id, '3');
});

test('a queued visura of a property no longer shown is dropped; a queued map is not', async () => {
  let release;
  const other = unit('99', { parcel: '100' });
  const { core, shell } = await withResult([MILANO_7], {
    engine: {
      sisterVisura: (payload) => (payload.property.parcel === '100' ? new Promise((r) => { release = r; }) : ok('4')),
      risultanzeSearch: inTurn({ subjects: [], properties: [other] }),
    },
  });
  await core.searchSubject({ code: 'X', registries: ['F'] });
  const blocker = core.requestVisura(other, 'current');
  await settle();
  const wanted = core.queueVisura(MILANO_7, 'current');
  const map = core.queueVisura(MILANO_7, 'map');
  assert.equal(core.state.jobs[jobKey(MILANO_7, 'current')].state, 'queued');
  release(ok('5'));
  await blocker;
  assert.equal(await wanted, 'cancelled');
  assert.equal(core.state.jobs[jobKey(MILANO_7, 'current')], undefined);
  assert.equal((await map).kind, 'map');
  const visure = shell.jobs().filter((j) => j.kind === 'sisterVisura');
  assert.deepEqual(visure.map((j) => j.payload.property.parcel + j.payload.kind), ['100current', '92map']);
});

test('asking again a visura whose job failed runs it again, the portal free or busy', async () => {
  const { core } = await withResult([MILANO_7], {
    engine: { sisterVisura: inTurn(() => { throw failure('TIMEOUT'); }, ok('6'), ok('7')) },
  });
  assert.equal(await core.queueVisura(MILANO_7, 'current'), null);
  assert.equal(core.state.jobs[jobKey(MILANO_7, 'current')].state, 'error');
  assert.equal((await core.queueVisura(MILANO_7, 'current')).id, '6');
  assert.deepEqual(core.state.jobs, {});
});

test('owners of all: 0 of 0 when every property has its current visura', async () => {
  const { core } = await withResult([MILANO_7], { engine: { sisterVisura: ok('8') } });
  await core.requestVisura(MILANO_7, 'current');
  assert.deepEqual(await core.ownersAll([MILANO_7]), { done: 0, failed: 0, total: 0 });
});

test('owners of all: stopped after the second of five gives 2 done of 5, the rest no longer queued', async () => {
  const five = ['1', '2', '3', '4', '5'].map((sub) => unit(sub));
  let core;
  const made = await withResult(five, {
    engine: {
      sisterVisura: (payload) => {
        if (payload.property.sub === '2') core.stopOwners();
        if (payload.property.sub === '1') throw failure('TIMEOUT');
        return ok(`10${payload.property.sub}`);
      },
    },
  });
  core = made.core;
  const seen = [];
  core.on((topic) => { if (topic === 'busy' && core.state.queue) seen.push({ ...core.state.queue }); });
  const running = core.ownersAll(five);
  assert.equal(core.state.queue.total, 5);
  assert.deepEqual(Object.values(core.state.jobs).map((j) => j.state), ['queued', 'queued', 'queued', 'queued', 'queued']);
  assert.deepEqual(await running, { done: 2, failed: 1, total: 5 });
  assert.equal(core.state.queue, null);
  assert.deepEqual(Object.keys(core.state.jobs), [jobKey(five[0], 'current')], 'only the failed one stays, with its reason');
  assert.deepEqual(seen.map((q) => [q.done, q.stop]), [[0, false], [1, false], [1, true]]);
  assert.deepEqual(made.shell.jobs().map((j) => j.payload.property.sub), ['1', '2']);
});

test('owners of all stops when the user gives up at a security code', async () => {
  const three = ['1', '2', '3'].map((sub) => unit(sub));
  const { core, shell } = await withResult(three, {
    engine: { sisterVisura: { status: 'captcha', image: 'data:1', wrong: false } },
    captcha: async () => null,
  });
  assert.deepEqual(await core.ownersAll(three), { done: 0, failed: 0, total: 3 });
  assert.equal(shell.kinds().length, 1);
  assert.deepEqual(core.state.jobs, {});
});

test('removing a visura whose PDF is already gone removes its record all the same', async () => {
  const { core, shell } = await withResult([MILANO_7], { engine: { sisterVisura: inTurn(ok('30'), ok('31')) } });
  const one = await core.requestVisura(MILANO_7, 'current');
  await core.requestVisura(MILANO_7, 'map');
  shell.failRemoves = true;
  await core.removeVisura(one);
  assert.deepEqual(core.state.history.visure.map((v) => v.id), ['31']);
  shell.failRemoves = false;
  await core.clearVisure();
  assert.deepEqual(core.state.history.visure, []);
  assert.equal(shell.data.get('visure.json'), '[]');
  assert.equal(shell.stored.size, 1, 'the PDF that could not be removed stays where it was');
  shell.failWrites = true;
  await assert.rejects(core.removeVisura(one), { code: 'FILE' });
});

test('exportTable: a row for each property and one for each owner read', async () => {
  const land = {
    registry: 'T', provinceCode: 'PD', municipality: 'PADOVA', section: '', sheet: '87', parcel: '142', sub: '',
    quality: 'SEMINATIVO', class: '2', area: '12050', landIncome: '93,38', farmIncome: '', ownership: "Proprieta' per 1/1",
  };
  const partial = unit('9', { partial: true, income: '500,00' });
  const company = { name: 'ORTI DEL BRENTA S.R.L.', birth: 'PADOVA (PD)', code: '', right: "Proprieta' per 1/1" };
  const { core } = await withResult([MILANO_7, land, partial], {
    engine: { sisterVisura: inTurn(ok('40'), ok('41')) },
    readings: { 'pdf-40': current, 'pdf-41': { ...current, owners: [company], deeds: [], incomplete: true } },
  });
  const [seven, , nine] = core.state.results.subject.properties;
  await core.requestVisura(seven, 'current');
  await core.requestVisura(nine, 'current');
  const table = core.exportTable(core.state.results.subject.properties, dateOnly);
  assert.equal(table.header.length, 22);
  assert.equal(table.header[10], 'Qualità');
  assert.ok(table.rows.every((row) => row.length === 22));
  assert.deepEqual(table.rows[0], [
    'Fabbricati', 'MI', 'MILANO', '', '261', '92', '7', 'VIA DEI GELSI n. 12', '', 'A/2', '', '', '', '',
    1022.58, '', '', '', '', '04/12/2026', 'BRUNELLI ADA (BRNDAA80A41F205K) Proprietà per 1/2',
    'Atto del 07/04/2005 COMPRAVENDITA',
  ]);
  assert.deepEqual(table.rows[1].slice(0, 20), [
    'Terreni', 'PD', 'PADOVA', '', '87', '142', '', '', '', '', 'SEMINATIVO', '2', '', '1 ha 20 are 50 ca',
    '', 93.38, '', 'Proprietà per 1/1', '', 'non richiesta',
  ]);
  assert.deepEqual(table.rows[2].slice(14, 17), ['', '', ''], 'a unit listed with its address only has no amounts');
  assert.equal(table.rows[2][19], '04/12/2026');
  assert.equal(table.rows[2][20], 'ORTI DEL BRENTA S.R.L. Proprietà per 1/1 (intestatari letti in parte: vedi il PDF)',
    'no brackets without a code');
  assert.deepEqual(table.owners, [
    ['MI', 'MILANO', '', '261', '92', '7', 'BRUNELLI ADA', 'BRNDAA80A41F205K', 'Proprietà per 1/2', 'MILANO (MI), 01/01/1980', '04/12/2026'],
    ['MI', 'MILANO', '', '261', '92', '9', 'ORTI DEL BRENTA S.R.L.', '', 'Proprietà per 1/1', 'PADOVA (PD)', '04/12/2026'],
  ]);
});

test('a visura without owners read is marked so in the export', async () => {
  const { core } = await withResult([MILANO_7], { engine: { sisterVisura: ok('50') }, readings: { 'pdf-50': { ...current, owners: [] } } });
  await core.requestVisura(MILANO_7, 'current');
  const [row] = core.exportTable([MILANO_7], dateOnly).rows;
  assert.deepEqual(row.slice(19, 21), ['04/12/2026', '(intestatari letti in parte: vedi il PDF)']);
  await settle();
});
