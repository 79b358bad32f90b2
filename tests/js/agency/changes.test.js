'use strict';
// Changes to the simulated cadastre, seen through the engine in every service that shows the
// parcel (search by subject, SISTER, the public service, the visure), then undone.
const { describe, test, before, after, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const { startAgency } = require('../helpers/agency.js');
const { createEngine } = require('../../../engine/engine.js');

const OFFICE = 'MILANO Territorio-MI';
const PARCEL = { office: OFFICE, municipality: 'F205#MILANO#0', registry: 'F', sheet: '261', parcel: '92' };
const unitKey = (sub) => `F|MI|MILANO||261|92|${sub}`;

describe('changes to the simulated cadastre', () => {
  let agency;
  let sample;
  let risultanze;
  let sister;
  let publicService;
  let reader;
  let pastOwners;
  const code = (name) => sample.subjects.find((s) => s.name === name).code;
  const unit = (sub) => sample.properties.find((p) => p.municipality === 'MILANO' && p.sheet === '261' && p.parcel === '92' && p.sub === sub);

  before(async () => {
    agency = await startAgency({ args: ['--visure-ready-after', '1'] });
    sample = await agency.sample();
    const telematic = agency.visitor();
    const home = await agency.signIn(telematic);
    risultanze = createEngine(telematic.transport('telematic'), { page: () => home.text });
    const reserved = agency.visitor();
    await agency.signIn(reserved, 'sister');
    sister = createEngine(reserved.transport('sister'), {});
    publicService = createEngine(agency.visitor().transport('sister'), {});
    // The public service asks a code once to open the office, which then stays open.
    await publicService.publicUnits(PARCEL);
    assert.equal((await publicService.publicUnits({ ...PARCEL, captcha: await agency.captcha() })).status, 'ok');
    const { pdfLines, readVisura, parseOwners } = await import('../../../web/core/owners.js');
    const pdfjs = await import('pdfjs-dist/legacy/build/pdf.mjs');
    reader = async (pdfBase64) => {
      const lines = await pdfLines(pdfjs, new Uint8Array(Buffer.from(pdfBase64, 'base64')));
      return { ...readVisura(lines), lines, text: lines.join('\n') };
    };
    pastOwners = (reading, since) => {
      const start = reading.lines.indexOf(`Situazione degli intestati dal ${since}`);
      assert.ok(start > 0, `the situation of ${since} is told`);
      const end = reading.lines.findIndex((l, i) => i > start && /^Situazione degli intestati/.test(l));
      return parseOwners(reading.lines.slice(start, end < 0 ? undefined : end)).map((o) => [o.code, o.right]);
    };
  });
  after(() => agency && agency.stop());
  afterEach(() => agency.control('undo'));

  const change = (body) => agency.control('change', body);
  const read = async (name) => JSON.parse((await agency.visitor().navigate(`${agency.config.agencyControl}/${name}`)).body.toString('utf8'));
  const row = (u) => (u.suppressed ? `${u.sub}!` : `${u.sub} ${u.category} ${u.income}`);

  /** The parcel Milano 261/92 as each service shows it, to the people who hold units in it. */
  async function look() {
    const held = {};
    for (const name of ['FERRANTE ALDO', 'GALLI MARTA', 'MORETTI LUCA']) {
      const found = await risultanze.risultanzeSearch({ code: code(name), registries: ['F'] });
      held[name] = found.properties.filter((p) => p.municipality === 'MILANO' && p.sheet === '261' && p.parcel === '92')
        .map((p) => `${row(p)} ${p.ownership}`);
    }
    const whole = await publicService.publicUnits(PARCEL);
    const listed = (await agency.sample()).properties.filter((p) => p.municipality === 'MILANO' && p.sheet === '261' && p.parcel === '92');
    return {
      held,
      sister: (await sister.sisterUnits(PARCEL)).map(row),
      public: whole.units.map((u) => (u.suppressed ? `${u.sub}!` : `${u.sub} ${u.address}`)),
      publicUnit: (await publicService.publicUnits({ ...PARCEL, sub: '7' })).units.map(row),
      sample: listed.map((p) => `${p.sub}${p.suppressed ? '!' : ''} ${p.owners.map((o) => `${o.code} ${o.right}`).join(', ')}`),
    };
  }

  /** A new visura of the unit, asked and collected. */
  async function visura(property, kind = 'current') {
    let answer = await sister.sisterVisura({ property, kind, reuse: false });
    if (answer.status === 'pending') answer = await sister.sisterCollect({ property, kind, before: answer.before });
    assert.equal(answer.status, 'ok');
    return reader(answer.pdfBase64);
  }

  /** `look` with each row `from` written `to`: a row dropped when `to` is null, one added last when `from` is. */
  function edited(seen, edits) {
    const out = structuredClone(seen);
    for (const [list, from, to] of edits) {
      const rows = list.split('.').reduce((o, k) => o[k], out);
      if (from === null) {
        rows.push(to);
        continue;
      }
      const at = rows.indexOf(from);
      assert.ok(at >= 0, `${list} shows ${from}`);
      if (to === null) rows.splice(at, 1);
      else rows[at] = to;
    }
    return out;
  }

  test('each change shows alike in every service, and undoing it gives the sample back', async () => {
    const aldo = code('FERRANTE ALDO');
    const marta = code('GALLI MARTA');
    const luca = code('MORETTI LUCA');
    const half = "Proprieta' per 1/2";
    const pristine = await look();
    assert.deepEqual(pristine.sister, ['1 C/1 2.118,40', '3!', '7 A/2 1.022,58', '8 A/3 671,39', '12 C/6 104,85']);
    const cases = [
      ['a rendita revised', { name: 'revise', unit: unitKey('7'), income: '1.150,00', category: 'A/3', class: '4' }, [
        ['held.FERRANTE ALDO', `7 A/2 1.022,58 ${half}`, `7 A/3 1.150,00 ${half}`],
        ['held.GALLI MARTA', `7 A/2 1.022,58 ${half}`, `7 A/3 1.150,00 ${half}`],
        ['sister', '7 A/2 1.022,58', '7 A/3 1.150,00'],
        ['publicUnit', '7 A/2 1.022,58', '7 A/3 1.150,00'],
      ]],
      ['a unit added to the parcel, owned like sub 7', { name: 'add', unit: unitKey('15'), ownersOf: '7', income: '52,00' }, [
        ['held.FERRANTE ALDO', null, `15 C/2 52,00 ${half}`],
        ['held.GALLI MARTA', null, `15 C/2 52,00 ${half}`],
        ['sister', null, '15 C/2 52,00'],
        ['public', null, '15 MILANO (MI) VIA DEI GELSI n. 4 piano: S1'],
        ['sample', null, `15 ${aldo} ${half}, ${marta} ${half}`],
      ]],
      ['a unit suppressed', { name: 'suppress', unit: unitKey('8') }, [
        ['held.GALLI MARTA', "8 A/3 671,39 Proprieta' per 1/1", null],
        ['sister', '8 A/3 671,39', '8!'],
        ['public', '8 MILANO (MI) VIA DEI GELSI n. 4 piano: 3 interno: 8', '8!'],
        ['sample', `8 ${marta} Proprieta' per 1/1`, '8! '],
      ]],
      ['a share sold', { name: 'sell', unit: unitKey('7'), from: aldo, to: luca, date: '15/12/2026' }, [
        ['held.FERRANTE ALDO', `7 A/2 1.022,58 ${half}`, null],
        ['held.MORETTI LUCA', null, `7 A/2 1.022,58 ${half}`],
        ['sample', `7 ${aldo} ${half}, ${marta} ${half}`, `7 ${luca} ${half}, ${marta} ${half}`],
      ]],
    ];
    for (const [what, body, edits] of cases) {
      const answer = await change(body);
      assert.equal(answer.change.name, body.name, what);
      assert.deepEqual(await read('changes'), answer.changes, what);
      assert.deepEqual(await look(), edited(pristine, edits), what);
      assert.deepEqual(await agency.control('undo'), { ok: true, undone: 1 }, what);
      assert.deepEqual(await look(), pristine, `${what}, undone`);
    }
  });

  test('the next visura of a unit sold names the buyer and the new deed; the one asked before does not', async () => {
    const seven = unit('7');
    const [aldo, marta, luca] = [code('FERRANTE ALDO'), code('GALLI MARTA'), code('MORETTI LUCA')];
    const halves = (...codes) => codes.map((c) => [c, "Proprieta' per 1/2"]);
    const owners = (v) => v.owners.map((o) => [o.code, o.right]);
    const firstRequest = await sister.sisterVisura({ property: seven, reuse: false });
    assert.equal(firstRequest.status, 'pending');
    await change({ name: 'sell', unit: unitKey('7'), from: aldo, to: luca, date: '15/12/2026', notary: 'Bellini Carla' });
    // Asked before the sale, collected after it: the visura says what the cadastre said when asked.
    const asked = await sister.sisterCollect({ property: seven, before: firstRequest.before });
    assert.deepEqual(owners(await reader(asked.pdfBase64)), halves(aldo, marta));

    const current = await visura(seven);
    assert.deepEqual(owners(current), halves(luca, marta));
    assert.equal(current.deeds.length, 2);
    assert.match(current.deeds[0], /^Atto del 15\/12\/2026 Pubblico ufficiale BELLINI CARLA Sede MILANO \(MI\) Repertorio n\. \d+ - COMPRAVENDITA/);
    assert.match(current.deeds[1], /^Atto del 07\/04\/2005 .*COMPRAVENDITA/);
    const history = await visura(seven, 'historySummary');
    assert.deepEqual(owners(history), halves(luca, marta));
    assert.match(history.deeds[0], /^Atto del 15\/12\/2026 /);
    // The owners before the sale are the latest past situation, each with the share held.
    assert.deepEqual(pastOwners(history, '15/12/2026'), halves(luca, marta));
    assert.deepEqual(pastOwners(history, '07/04/2005'), halves(aldo, marta));

    // Asked while the sale held and collected after the undo, it still names the buyer.
    const during = await sister.sisterVisura({ property: seven, reuse: false });
    await agency.control('undo');
    assert.deepEqual(owners(await reader((await sister.sisterCollect({ property: seven, before: during.before })).pdfBase64)), halves(luca, marta));
    assert.deepEqual(owners(await visura(seven)), halves(aldo, marta));
  });

  test('the owners before a sale keep shares of their own in the history', async () => {
    const naples = sample.properties.find((p) => p.municipality === 'NAPOLI');
    const [anna, laguna] = [code('RUOCCO ANNA'), code('IMMOBILIARE LAGUNA S.R.L.')];
    await change({ name: 'sell', unit: 'F|NA|NAPOLI||CHI/5|210|9', from: anna, to: code('MORETTI LUCA') });
    const history = await visura(naples, 'historySummary');
    assert.deepEqual(history.owners.map((o) => [o.code, o.right]), [[code('MORETTI LUCA'), "Proprieta' per 2/3"], [laguna, "Proprieta' per 1/3"]]);
    assert.deepEqual(pastOwners(history, '30/05/2014'), [[anna, "Proprieta' per 2/3"], [laguna, "Proprieta' per 1/3"]]);
  });

  test('a unit added has its own visura; a unit suppressed has none', async () => {
    await change({ name: 'add', unit: unitKey('15'), category: 'C/6', class: '5', size: '13 m²', income: '97,36' });
    const listed = (await sister.sisterUnits({ ...PARCEL, sub: '15' }))[0];
    assert.deepEqual([listed.category, listed.size, listed.income], ['C/6', '13 m²', '97,36']);
    const added = (await agency.sample()).properties.find((p) => p.sheet === '261' && p.sub === '15');
    const seen = await visura(added);
    // Without ownersOf the new unit is owned as the parcel's first unit in force.
    assert.deepEqual(seen.owners.map((o) => [o.code, o.right]), [[code('IMMOBILIARE LAGUNA S.R.L.'), "Proprieta' per 1/1"]]);
    assert.match(seen.text, /97,36/);
    await change({ name: 'suppress', unit: unitKey('8') });
    await assert.rejects(sister.sisterVisura({ property: unit('8'), reuse: false }), { code: 'PROPERTY_NOT_FOUND' });
  });

  test('the redditi of land are revised in the land registry', async () => {
    const field = { office: 'PADOVA Territorio-PD', municipality: 'G224#PADOVA#0', registry: 'T', sheet: '87', parcel: '142' };
    await change({ name: 'revise', unit: 'T|PD|PADOVA||87|142|', landIncome: '190,12', quality: 'PRATO' });
    const [land] = await sister.sisterUnits(field);
    assert.deepEqual([land.quality, land.landIncome, land.farmIncome], ['PRATO', '190,12', '125,50']);
    const held = (await risultanze.risultanzeSearch({ code: code('FERRANTE ALDO'), registries: ['T'] })).properties.find((p) => p.sheet === '87');
    assert.deepEqual([held.quality, held.landIncome], ['PRATO', '190,12']);
  });

  test('a change that cannot be made is refused and leaves the cadastre as it was', async () => {
    const aldo = code('FERRANTE ALDO');
    const post = (body) => agency.visitor().postJson(`${agency.config.agencyControl}/change`, body);
    const cases = [
      [{ name: 'demolish', unit: unitKey('7') }, 400, 'BAD_ARGUMENT'],
      [{ name: 'revise', income: '1,00' }, 400, 'BAD_ARGUMENT'],
      [{ name: 'revise', unit: 'F|MI|MILANO|261|92|7' }, 400, 'BAD_ARGUMENT'],
      [{ name: 'revise', unit: unitKey('9'), income: '1,00' }, 404, 'UNIT_NOT_FOUND'],
      [{ name: 'revise', unit: unitKey('7') }, 400, 'BAD_ARGUMENT'],
      [{ name: 'revise', unit: unitKey('7'), income: '1022.58' }, 400, 'BAD_ARGUMENT'],
      [{ name: 'revise', unit: unitKey('7'), landIncome: '1,00' }, 400, 'BAD_ARGUMENT'],
      [{ name: 'revise', unit: unitKey('7'), rendita: '1,00' }, 400, 'BAD_ARGUMENT'],
      [{ name: 'revise', unit: unitKey('7'), income: '1.022,58' }, 409, 'NO_CHANGE'],
      [{ name: 'revise', unit: unitKey('3'), income: '1,00' }, 409, 'SUPPRESSED'],
      [{ name: 'add', unit: unitKey('3') }, 409, 'UNIT_EXISTS'],
      [{ name: 'add', unit: 'F|MI|MILANO||261|93|1' }, 404, 'PARCEL_NOT_FOUND'],
      [{ name: 'add', unit: 'T|PD|PADOVA||87|142|1' }, 400, 'BAD_ARGUMENT'],
      [{ name: 'add', unit: unitKey('15'), ownersOf: '3' }, 409, 'NO_OWNERS'],
      [{ name: 'suppress', unit: unitKey('3') }, 409, 'SUPPRESSED'],
      [{ name: 'sell', unit: unitKey('8'), from: aldo, to: code('MORETTI LUCA') }, 409, 'NOT_AN_OWNER'],
      [{ name: 'sell', unit: unitKey('7'), from: aldo, to: code('GALLI MARTA') }, 409, 'ALREADY_OWNER'],
      [{ name: 'sell', unit: unitKey('7'), from: aldo, to: 'RSSMRA85T10A562S' }, 404, 'SUBJECT_NOT_FOUND'],
      [{ name: 'sell', unit: unitKey('7'), from: aldo, to: code('MORETTI LUCA'), date: '31/02/2026' }, 400, 'BAD_ARGUMENT'],
      [{ name: 'sell', unit: unitKey('7'), from: aldo, to: code('MORETTI LUCA'), date: '01/01/2004' }, 400, 'BAD_ARGUMENT'],
    ];
    const before = await agency.sample();
    for (const [body, status, error] of cases) {
      const res = await post(body);
      assert.deepEqual([res.status, res.json && res.json.error], [status, error], JSON.stringify(body));
    }
    assert.deepEqual(await read('changes'), []);
    assert.deepEqual((await agency.sample()).properties, before.properties);
  });

  test('changes add up in order, and a reset undoes them with the rest', async () => {
    const first = await change({ name: 'revise', unit: unitKey('12'), income: '110,00' });
    const second = await change({ name: 'sell', unit: unitKey('12'), from: code('FERRANTE ALDO'), to: code('RUOCCO ANNA'), date: '20/12/2026' });
    assert.deepEqual([first.change.n, second.change.n], [1, 2]);
    assert.deepEqual(second.change.before, first.change.after);
    assert.deepEqual(second.change.after.owners, [{ code: code('RUOCCO ANNA'), right: "Proprieta' per 1/1", deed: '20/12/2026' }]);
    assert.equal(second.change.after.income, '110,00');
    await agency.control('reset');
    assert.deepEqual(await read('changes'), []);
    assert.deepEqual((await agency.sample()).properties, sample.properties);
  });
});
