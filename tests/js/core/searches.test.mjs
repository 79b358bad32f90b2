import test from 'node:test';
import assert from 'node:assert/strict';
import { makeCore, readyCore, settle, failure, unit, fakeKv, inTurn } from './fakes.mjs';

const CODE = 'BRNDAA80A41F205K';
const SUBJECT = { id: '1', kind: 'person', name: 'BRUNELLI ADA', code: CODE };
const found = {
  code: CODE,
  subjects: [SUBJECT],
  properties: [unit('7', { subjectId: '1' }), unit('12', { subjectId: '9' })],
  updatedAt: { F: '04/12/2026' },
};
const OFFICES = [{ value: 'MILANO Territorio-MI', code: 'MI', name: 'MILANO' }];
const MUNICIPALITIES = [{ value: 'F205#MILANO#0', code: 'F205', name: 'MILANO', hasSections: false }];
const QUERY = { office: 'MILANO Territorio-MI', municipality: 'F205#MILANO#0', registry: 'F', section: '', sheet: '261', parcel: '92', sub: '' };

test('a search by subject shows its result with the subject’s name on each property and remembers it', async () => {
  const { core, shell, topics } = await readyCore({ engine: { risultanzeSearch: found } });
  const result = await core.searchSubject({ code: CODE, registries: ['F'] });
  assert.equal(result, core.state.results.subject);
  assert.deepEqual({ ...result, properties: undefined }, {
    mode: 'subject', code: CODE, registries: ['F'], subjects: [SUBJECT], properties: undefined, at: '2026-12-04T10:00:00.000Z',
  });
  assert.deepEqual(result.properties.map((p) => p.subjectName), ['BRUNELLI ADA', '']);
  assert.deepEqual(shell.jobs().at(-1), { service: 'risultanze', kind: 'risultanzeSearch', payload: { code: CODE, registries: ['F'] } });
  const [entry] = core.state.history.searches;
  assert.deepEqual({ key: entry.key, label: entry.label, at: entry.at }, { key: `subject|${CODE}|F`, label: 'BRUNELLI ADA', at: result.at });
  assert.equal(JSON.parse(shell.data.get('searches.json'))[0].key, `subject|${CODE}|F`);
  assert.deepEqual(topics.filter((t) => t === 'busy' || t.startsWith('results')), ['busy', 'results:subject', 'busy']);
  assert.equal(core.state.busy, false);
});

test('a code that no subject carries gives an empty result, shown and not kept among the searches', async () => {
  const { core, shell } = await readyCore({ engine: { risultanzeSearch: { code: CODE, subjects: [], properties: [] } } });
  const result = await core.searchSubject(CODE, ['F', 'T']);
  assert.deepEqual([result.subjects, result.properties], [[], []]);
  assert.equal(core.state.results.subject, result);
  assert.deepEqual(core.state.history.searches, []);
  assert.equal(shell.data.has('searches.json'), false, 'nothing written');
});

test('a subject found without properties is not kept either; one with properties is', async () => {
  const { core } = await readyCore({ engine: { risultanzeSearch: inTurn({ ...found, properties: [] }, found) } });
  await core.searchSubject({ code: CODE, registries: ['F'] });
  assert.deepEqual(core.state.history.searches, []);
  await core.searchSubject({ code: CODE, registries: ['F'] });
  assert.equal(core.state.history.searches.length, 1);
});

test('busy and searching cover the search while it runs', async () => {
  let release;
  const { core } = await readyCore({ engine: { risultanzeSearch: () => new Promise((r) => { release = r; }) } });
  const search = core.searchSubject({ code: CODE, registries: ['F'] });
  await settle();
  assert.deepEqual([core.state.busy, core.state.searching, core.portalBusy()], [true, 'subject', true]);
  release(found);
  await search;
  assert.deepEqual([core.state.busy, core.state.searching], [false, null]);
});

test('a failed search keeps what was shown; restore brings it back; a second failure keeps the same previous', async () => {
  const { core } = await readyCore({
    engine: { risultanzeSearch: inTurn(found, () => { throw failure('TIMEOUT'); }, () => { throw failure('OFFLINE'); }) },
  });
  const shown = await core.searchSubject({ code: CODE, registries: ['F'] });
  await assert.rejects(core.searchSubject({ code: 'X', registries: ['T'] }), { code: 'TIMEOUT' });
  assert.equal(core.state.results.subject, null);
  assert.deepEqual(core.state.failures.subject.criteria, { mode: 'subject', code: 'X', registries: ['T'] });
  assert.equal(core.state.failures.subject.previous, shown);
  await assert.rejects(core.searchSubject({ code: 'Y', registries: ['T'] }), { code: 'OFFLINE' });
  assert.equal(core.state.failures.subject.error.code, 'OFFLINE');
  assert.equal(core.state.failures.subject.previous, shown);
  assert.equal(core.state.failures.property, null, 'the other kind is untouched');
  core.restore('subject');
  assert.equal(core.state.results.subject, shown);
  assert.equal(core.state.failures.subject, null);
});

test('a cancelled search leaves result and failure as they were', async () => {
  const { core } = await readyCore({
    engine: { risultanzeSearch: inTurn(found, () => { throw failure('CANCELLED'); }) },
  });
  const shown = await core.searchSubject({ code: CODE, registries: ['F'] });
  await assert.rejects(core.searchSubject({ code: CODE, registries: ['F'] }), { code: 'CANCELLED' });
  assert.equal(core.state.results.subject, shown);
  assert.equal(core.state.failures.subject, null);
});

test('a search whose history cannot be saved still succeeds and tells "history-error"', async () => {
  const { core, shell, topics } = await readyCore({ engine: { risultanzeSearch: found } });
  shell.failWrites = true;
  const result = await core.searchSubject({ code: CODE, registries: ['F'] });
  assert.ok(result);
  assert.ok(topics.includes('history-error'));
});

test('reset and openSaved', async () => {
  const { core } = await readyCore({ engine: { risultanzeSearch: found } });
  await core.searchSubject({ code: CODE, registries: ['F'] });
  const entry = core.state.history.searches[0];
  const shown = core.state.results.subject;
  core.restore('subject');
  assert.equal(core.state.results.subject, shown, 'nothing to go back from: what is shown stays');
  core.reset('subject');
  assert.equal(core.state.results.subject, null);
  assert.equal(core.openSaved(entry), 'subject');
  assert.equal(core.state.results.subject.saved, true);
  assert.equal(entry.result.saved, undefined, 'the history keeps the result as it was');
  await core.removeSearch(entry);
  assert.deepEqual(core.state.history.searches, []);
});

test('a search by property signed in asks SISTER and counts the suppressed units', async () => {
  const units = [unit('1'), unit('3', { suppressed: true }), unit('7')];
  const { core, shell } = await readyCore({ engine: { sisterUnits: units } });
  const result = await core.searchProperty({ ...QUERY, section: 'B', sub: '7' });
  assert.deepEqual(shell.jobs().at(-1), { service: 'sister', kind: 'sisterUnits', payload: { ...QUERY, section: 'B', sub: '7' } });
  assert.equal(result.title, 'MILANO (MI) sez. B fg. 261 part. 92 sub. 7');
  assert.deepEqual(result.properties.map((p) => p.sub), ['1', '7']);
  assert.equal(result.suppressed, 1);
  assert.deepEqual(result.registries, ['F']);
  assert.equal(core.state.history.searches[0].label, result.title);
});

test('the title takes the office’s code, or the last two letters of an office not kept', async () => {
  const { core } = await readyCore({ engine: { sisterUnits: [] }, files: { 'lists.json': JSON.stringify({ version: 1, offices: { at: '2026-12-01T00:00:00Z', list: OFFICES } }) } });
  const cases = [
    [QUERY, 'MILANO (MI) fg. 261 part. 92'],
    [{ ...QUERY, office: 'ALTROVE Territorio-XY', municipality: 'Z999#ALTROVE#0' }, 'ALTROVE (XY) fg. 261 part. 92'],
  ];
  for (const [query, title] of cases) assert.equal((await core.searchProperty(query)).title, title);
});

test('a parcel whose every unit is suppressed shows no properties', async () => {
  const { core } = await readyCore({ engine: { sisterUnits: [unit('1', { suppressed: true }), unit('2', { suppressed: true })] } });
  const result = await core.searchProperty(QUERY);
  assert.deepEqual([result.properties.length, result.suppressed], [0, 2]);
});

test('signed out, a search by property asks the public service with the user’s security code', async () => {
  const { core, shell, asked } = makeCore({
    session: 'login',
    engine: {
      publicUnits: inTurn(
        { status: 'captcha', image: 'data:1', wrong: false },
        { status: 'captcha', image: 'data:2', wrong: true },
        { status: 'ok', units: [unit('7')] },
      ),
    },
    captcha: async (image) => (image === 'data:1' ? 'aaaa' : 'bbbb'),
  });
  await core.start();
  const result = await core.searchProperty(QUERY);
  assert.equal(result.properties.length, 1);
  assert.deepEqual(asked.captcha, [
    ['data:1', false, 'MILANO (MI) fg. 261 part. 92', 'public'],
    ['data:2', true, 'MILANO (MI) fg. 261 part. 92', 'public'],
  ]);
  assert.deepEqual(shell.jobs().map((j) => [j.service, j.payload.captcha]), [
    ['public', undefined], ['public', 'aaaa'], ['public', 'bbbb'],
  ]);
  assert.deepEqual(asked.terms, [], 'the public service has no conditions');
});

test('giving up at the security code cancels the search without a failure', async () => {
  const { core } = makeCore({
    session: 'login',
    engine: { publicUnits: { status: 'captcha', image: 'data:1', wrong: false } },
    captcha: async () => null,
  });
  await core.start();
  await assert.rejects(core.searchProperty(QUERY), { code: 'CANCELLED' });
  assert.equal(core.state.failures.property, null);
});

test('MUNICIPALITY_NOT_FOUND forgets the municipalities kept for the office', async () => {
  const lists = { version: 1, offices: { at: '2026-12-01T00:00:00Z', list: OFFICES }, municipalities: { 'MILANO Territorio-MI': { at: '2026-12-01T00:00:00Z', list: MUNICIPALITIES } } };
  const { core, shell, topics } = await readyCore({
    files: { 'lists.json': JSON.stringify(lists) },
    engine: { sisterUnits: () => { throw failure('MUNICIPALITY_NOT_FOUND', 'F205#MILANO#0'); } },
  });
  await assert.rejects(core.searchProperty(QUERY), { code: 'MUNICIPALITY_NOT_FOUND' });
  await settle();
  assert.equal(core.state.municipalities['MILANO Territorio-MI'], undefined);
  assert.deepEqual(JSON.parse(shell.data.get('lists.json')).municipalities, {});
  assert.ok(topics.includes('lists'));
});

const parcelFiles = { 'lists.json': JSON.stringify({ version: 1, offices: { at: '2026-12-01T00:00:00Z', list: OFFICES }, municipalities: { 'MILANO Territorio-MI': { at: '2026-12-01T00:00:00Z', list: MUNICIPALITIES } } }) };
const parcel = { province: 'MI', comune: 'F205', section: 'A', sheet: '261', parcel: '92' };

test('a parcel of the map: buildings first, land when there are none', async () => {
  const cases = [
    { name: 'buildings', f: [unit('1')], t: [], registry: 'F', count: 1, jobs: 1 },
    { name: 'only suppressed buildings', f: [unit('1', { suppressed: true })], t: [unit('', { registry: 'T' })], registry: 'F', count: 0, jobs: 1 },
    { name: 'no buildings', f: [], t: [unit('', { registry: 'T' })], registry: 'T', count: 1, jobs: 2 },
  ];
  for (const { name, f, t, registry, count, jobs } of cases) {
    const { core, shell } = await readyCore({
      files: parcelFiles,
      engine: { publicUnits: (payload) => ({ status: 'ok', units: payload.registry === 'F' ? f : t }) },
    });
    const { result } = await core.searchParcel(parcel);
    assert.equal(result.query.registry, registry, name);
    assert.equal(result.properties.length, count, name);
    assert.equal(shell.kinds().length, jobs, name);
    assert.deepEqual(shell.jobs()[0].payload, { office: 'MILANO Territorio-MI', municipality: 'F205#MILANO#0', registry: 'F', section: '', sheet: '261', parcel: '92', sub: '' }, `${name}: no section without sections, never through SISTER`);
    assert.equal(shell.jobs()[0].service, 'public');
  }
});

test('a parcel whose municipality is missing asks the list again once, then needs access or the form', async () => {
  const cases = [
    { name: 'signed out', session: 'login', outcome: { needsAccess: true } },
    { name: 'signed in', session: 'ready', outcome: { incomplete: { office: 'MILANO Territorio-MI', section: '', sheet: '261', parcel: '92' } } },
  ];
  for (const { name, session, outcome } of cases) {
    const { core, shell } = makeCore({
      session,
      files: parcelFiles,
      engine: { account: { code: null }, publicMunicipalities: { status: 'ok', municipalities: MUNICIPALITIES } },
    });
    await core.start();
    assert.deepEqual(await core.searchParcel({ ...parcel, comune: 'M999' }), outcome, name);
    assert.deepEqual(shell.kinds(), ['publicMunicipalities'], `${name}: asked again once`);
  }
});

test('a parcel of a province with no office needs the reserved area; a busy portal gives null', async () => {
  const { core } = makeCore({ session: 'login', files: parcelFiles });
  await core.start();
  assert.deepEqual(await core.searchParcel({ ...parcel, province: 'ZZ' }), { needsAccess: true });
  let release;
  const busy = await readyCore({ files: parcelFiles, engine: { risultanzeSearch: () => new Promise((r) => { release = r; }) } });
  const search = busy.core.searchSubject({ code: CODE, registries: ['F'] });
  await settle();
  assert.equal(await busy.core.searchParcel(parcel), null);
  release(found);
  await search;
});

test('loadDetail fills a unit listed with its address only', async () => {
  const partial = (sub) => unit(sub, { partial: true, category: '', income: '' });
  const { core, shell } = makeCore({
    session: 'login',
    engine: {
      publicUnits: inTurn(
        { status: 'ok', units: [partial('7'), partial('8')] },
        { status: 'ok', units: [unit('07', { category: 'A/2', income: '1.022,58', partial: false })] },
        { status: 'ok', units: [unit('8', { suppressed: true })] },
        { status: 'ok', units: [] },
      ),
    },
  });
  await core.start();
  const result = await core.searchProperty({ ...QUERY, open: true });
  const [seven, eight] = result.properties;
  assert.equal(await core.loadDetail(seven), 'ok');
  assert.deepEqual([seven.sub, seven.partial, seven.category], ['7', false, 'A/2']);
  assert.equal(shell.jobs().at(-1).payload.sub, '7');
  assert.equal(await core.loadDetail(eight), 'suppressed');
  assert.deepEqual(core.state.results.property.properties, [seven]);
  assert.equal(core.state.results.property.suppressed, 1);
  assert.deepEqual(core.state.jobs, {});
  const ghost = partial('9');
  core.state.results.property.properties.push(ghost);
  await assert.rejects(core.loadDetail(ghost), { code: 'PROPERTY_NOT_FOUND' });
  assert.deepEqual(core.state.jobs, {}, 'the detail job goes in every case');
  assert.equal(JSON.parse(shell.data.get('searches.json'))[0].result.suppressed, 1, 'the history is remembered again');
});

test('comuneCode: from the query of a property search, else from the lists when signed in', async () => {
  const { core } = await readyCore({ files: parcelFiles });
  assert.equal(await core.comuneCode(unit('7'), { mode: 'property', query: QUERY }), 'F205');
  assert.equal(await core.comuneCode(unit('7'), { mode: 'subject' }), 'F205');
  assert.equal(await core.comuneCode(unit('7', { municipality: 'ALTROVE' }), { mode: 'subject' }), null);
  const out = makeCore({ session: 'login', files: parcelFiles });
  await out.core.start();
  assert.equal(await out.core.comuneCode(unit('7'), { mode: 'subject' }), null);
});

test('the failure of a job whose property left every result is forgotten', async () => {
  const { core, topics } = await readyCore({ engine: { risultanzeSearch: inTurn(found, { code: CODE, subjects: [], properties: [] }) }, kv: fakeKv({ terms: { VLNGRG72M15G224E: { risultanze: { version: '2026-12-16' }, sister: { version: '2017-06-28' } } } }) });
  await core.searchSubject({ code: CODE, registries: ['F'] });
  await core.requestVisura(found.properties[0], 'current');
  assert.equal(Object.values(core.state.jobs)[0].state, 'error');
  topics.length = 0;
  await core.searchSubject({ code: CODE, registries: ['F'] });
  assert.deepEqual(core.state.jobs, {});
  assert.ok(topics.includes('jobs'));
});
