'use strict';
// The portal engine, unchanged, through the Node transport against the simulated agency.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { PDFDocument } = require('pdf-lib');
const { startAgency } = require('../helpers/agency.js');
const { createEngine, traced } = require('../../../engine/engine.js');

const V = '/territorio/Visure';
const VIS = '/CitizenIspezioni/Vis';

describe('engine against the simulated agency', () => {
  let agency;
  let sample;
  before(async () => {
    agency = await startAgency({ args: ['--visure-ready-after', '1'] });
    sample = await agency.sample();
  });
  after(() => agency && agency.stop());

  /**
   * The requests served from now on, as "METHOD path". Under a shape that pages its lists
   * (AGENCY_SHAPE_SEED), the further pages come on top of what the portal's minimum is here;
   * the regular shape has none.
   */
  async function watch() {
    const seq = ((await agency.log()).at(-1) || { seq: 0 }).seq;
    return async () => (await agency.log()).filter((e) => e.seq > seq && !/[?&]pagina=\d/.test(e.path)).map((e) => `${e.method} ${e.path}`);
  }
  const subject = (name) => sample.subjects.find((s) => s.name === name);
  const property = (municipality, sheet, parcel, sub, registry = 'F') => ({
    ...sample.properties.find((p) => p.municipality === municipality && p.sheet === sheet && p.parcel === parcel && p.sub === sub && p.registry === registry),
  });

  describe('search by subject', () => {
    let visitor;
    let engine;
    let home;
    before(async () => {
      visitor = agency.visitor();
      home = await agency.signIn(visitor);
      engine = createEngine(visitor.transport('telematic'), { page: () => home.text });
    });

    test('account reads the user signed in from the reserved area’s header', async () => {
      assert.deepEqual(await engine.account({}), { code: sample.credentials[0].username });
    });

    test('a new session acknowledges the notice once, then searches both registries', async () => {
      const aldo = subject('FERRANTE ALDO');
      const served = await watch();
      const result = await engine.risultanzeSearch({ code: ` ${aldo.code.toLowerCase()} ` });
      assert.equal(result.code, aldo.code);
      assert.deepEqual(result.subjects.map((s) => [s.id, s.kind, s.name, s.birthPlace, s.birthDate]), [[aldo.id, 'person', 'FERRANTE ALDO', 'MILANO', '14/03/1968']]);
      assert.deepEqual(result.updatedAt, { F: '28/11/2026', T: '21/11/2026' });
      const where = result.properties.map((p) => `${p.registry} ${p.provinceCode} ${p.municipality} ${p.sheet}/${p.parcel}/${p.sub} ${p.ownership}`);
      assert.deepEqual(where, [
        "F MI MILANO 261/92/7 Proprieta' per 1/2",
        "F MI MILANO 261/92/12 Proprieta' per 1/1",
        "F PD ABANO TERME 5/310/2 Proprieta' per 1/1",
        "T PD PADOVA 87/142/ Proprieta' per 1/1",
        "T PD ABANO TERME 5/311/ Servitu' di passaggio",
      ]);
      assert.ok(result.properties.every((p) => p.subjectId === aldo.id));
      const flat = result.properties[0];
      assert.deepEqual([flat.zone, flat.category, flat.income, flat.provinceName], ['2', 'A/2', '1.022,58', 'MILANO']);
      assert.deepEqual([result.properties[3].area, result.properties[3].landIncome], ['40500', '178,25']);
      // Opening: four requests in a new session, two once the notice was acknowledged.
      const F = [`POST ${V}/NuovaRicerca.do`, `POST ${V}/provincia.do`, 'POST /territorio/Avviso.do', `POST ${V}/provincia.do`,
        `POST ${V}/pfCodFisc.do`, `POST ${V}/ElencoProvincieImmobili.do`, `POST ${V}/SoggettoDaProvincie.do`, `POST ${V}/SoggettoDaProvincie.do`];
      const T = [`POST ${V}/NuovaRicerca.do`, `POST ${V}/provincia.do`, `POST ${V}/pfCodFisc.do`, `POST ${V}/ElencoProvincieImmobili.do`, `POST ${V}/SoggettoDaProvincie.do`];
      assert.deepEqual(await served(), [...F, ...T]);
    });

    test('a session that acknowledged the notice searches a company with two requests to open', async () => {
      const company = subject('IMMOBILIARE LAGUNA S.R.L.');
      const served = await watch();
      const result = await engine.risultanzeSearch({ code: company.code, registries: ['F'] });
      assert.deepEqual(result.subjects, [{ id: company.id, kind: 'company', name: company.name, seat: 'VENEZIA (VE)', code: company.code }]);
      const keys = result.properties.map((p) => `${p.provinceCode} ${p.municipality}|${p.section}|${p.sheet}|${p.parcel}|${p.sub}`);
      assert.deepEqual(keys, ['MI MILANO||261|92|1', 'NA NAPOLI||CHI/5|210|9', 'VE VENEZIA|A|12|345|1', 'VE VENEZIA|A|12|345|2', 'VE VENEZIA|A|12|345|3']);
      assert.deepEqual((await served()).slice(0, 2), [`POST ${V}/NuovaRicerca.do`, `POST ${V}/provincia.do`]);
    });

    test('a code that nobody carries gives empty lists; a code of the wrong form sends nothing', async () => {
      const none = await engine.risultanzeSearch({ code: 'RSSMRA85T10A562S' });
      assert.deepEqual([none.subjects, none.properties], [[], []]);
      const served = await watch();
      await assert.rejects(engine.risultanzeSearch({ code: 'RSSMRA85T10A562' }), { code: 'INVALID_CODE' });
      assert.deepEqual(await served(), []);
    });

    test('a job cancelled between two requests stops before the second', async () => {
      let cancel = false;
      const notes = [];
      const http = traced(visitor.transport('telematic'), (note) => { notes.push(note); cancel = true; });
      const cancelling = createEngine(http, { cancelled: () => cancel });
      const served = await watch();
      await assert.rejects(cancelling.risultanzeSearch({ code: subject('FERRANTE ALDO').code }), { code: 'CANCELLED' });
      assert.deepEqual(notes.map((n) => n.path), [`${V}/NuovaRicerca.do`]);
      assert.deepEqual(await served(), [`POST ${V}/NuovaRicerca.do`]);
    });
  });

  describe('SISTER', () => {
    let visitor;
    let engine;
    before(async () => {
      visitor = agency.visitor();
      await agency.signIn(visitor, 'sister');
      engine = createEngine(visitor.transport('sister'), {});
    });

    test('offices and municipalities, with and without sections', async () => {
      const offices = await engine.sisterOffices({});
      assert.ok(offices.length > 90);
      assert.deepEqual(offices.find((o) => o.code === 'MI'), { value: 'MILANO Territorio-MI', code: 'MI', name: 'MILANO' });
      const towns = await engine.sisterMunicipalities({ office: 'VENEZIA Territorio-VE' });
      assert.deepEqual(towns.find((m) => m.code === 'L736'), { value: 'L736#VENEZIA#1', code: 'L736', name: 'VENEZIA', hasSections: true });
      assert.equal(towns.find((m) => m.name === 'DOLO').hasSections, false);
    });

    test('units by identifiers: suppressed ones, census and urban sections, several subs', async () => {
      const cases = [
        [{ office: 'MILANO Territorio-MI', municipality: 'F205#MILANO#0', registry: 'F', sheet: '261', parcel: '0092' }, ['1', '3!', '7', '8', '12']],
        [{ office: 'VENEZIA Territorio-VE', municipality: 'L736#VENEZIA#1', registry: 'F', section: 'A', sheet: '12', parcel: '345' }, ['1', '2', '3', '5!']],
        [{ office: 'NAPOLI Territorio-NA', municipality: 'F839#NAPOLI#0', registry: 'F', sheet: 'CHI/5', parcel: '210' }, ['9']],
        [{ office: 'PADOVA Territorio-PD', municipality: 'G224#PADOVA#0', registry: 'T', sheet: '87', parcel: '142' }, ['']],
        [{ office: 'MILANO Territorio-MI', municipality: 'F205#MILANO#0', registry: 'F', sheet: '261', parcel: '93' }, []],
      ];
      for (const [query, subs] of cases) {
        const units = await engine.sisterUnits(query);
        assert.deepEqual(units.map((u) => u.sub + (u.suppressed ? '!' : '')), subs, JSON.stringify(query));
      }
      const [naples] = await engine.sisterUnits(cases[2][0]);
      assert.deepEqual([naples.sheet, naples.category, naples.provinceCode], ['CHI/5', 'A/2', 'NA']);
      const [land] = await engine.sisterUnits(cases[3][0]);
      assert.deepEqual([land.quality, land.area, land.landIncome, land.farmIncome], ['SEMINATIVO', '40500', '178,25', '125,50']);
      await assert.rejects(engine.sisterUnits({ ...cases[0][0], municipality: 'Z999#NOWHERE#0' }), { code: 'MUNICIPALITY_NOT_FOUND' });
      await assert.rejects(engine.sisterUnits({ ...cases[0][0], office: 'MILANO' }), { code: 'OFFICE_NOT_FOUND' });
    });

    test('a current visura of the last days is downloaded again at the cost the portal allows', async () => {
      const served = await watch();
      const answer = await engine.sisterVisura({ property: property('MILANO', '261', '92', '7') });
      assert.equal(answer.status, 'ok');
      assert.equal(answer.reused, true);
      assert.match(answer.requestId, /^\d{1,20}$/);
      assert.equal(Buffer.from(answer.pdfBase64, 'base64').subarray(0, 4).toString(), '%PDF');
      // Opening, the office (choice and form), one list, the download.
      assert.deepEqual(await served(), [`POST ${VIS}/AccettaServizio.do`, `POST ${VIS}/SceltaUfficio.do`, `GET ${VIS}/SceltaLink.do?tipoRicerca=VIMM`,
        `GET ${VIS}/SceltaLink.do?tipoRicerca=VVA`, `POST ${VIS}/VisureAcquistate.do`]);
      const again = await engine.sisterVisura({ property: property('MILANO', '261', '92', '7') });
      assert.equal(again.requestId, answer.requestId, 'a downloaded request is still there to reuse');
    });

    test('a new request is pending until the portal has it ready, then collected', async () => {
      const flat = property('MILANO', '261', '92', '7');
      const reusable = (await engine.sisterVisura({ property: flat })).requestId;
      const served = await watch();
      const pending = await engine.sisterVisura({ property: flat, skip: [reusable] });
      assert.equal(pending.status, 'pending');
      assert.ok(pending.before.some((id) => id.startsWith(`${reusable}#`)));
      assert.deepEqual(await served(), [`POST ${VIS}/AccettaServizio.do`, `POST ${VIS}/SceltaUfficio.do`, `GET ${VIS}/SceltaLink.do?tipoRicerca=VIMM`,
        `GET ${VIS}/SceltaLink.do?tipoRicerca=VVA`, `POST ${VIS}/RicercaIMM.do`, `GET ${VIS}/SceltaLink.do?tipoRicerca=VVA`,
        `POST ${VIS}/SceltaImmobili.do`, `GET ${VIS}/SceltaLink.do?tipoRicerca=VVA`]);
      const collected = await engine.sisterCollect({ property: flat, before: pending.before });
      assert.equal(collected.status, 'ok');
      assert.equal(collected.reused, false);
      assert.notEqual(collected.requestId, reusable);
      const pdf = await PDFDocument.load(Buffer.from(collected.pdfBase64, 'base64'));
      assert.ok(pdf.getPageCount() >= 1);
    });

    test('a map visura is asked anew and collected', async () => {
      const field = property('PADOVA', '87', '142', '', 'T');
      const first = await engine.sisterVisura({ property: field, kind: 'map' });
      assert.equal(first.status, 'pending');
      const ready = await engine.sisterCollect({ property: field, kind: 'map', before: first.before });
      assert.equal(ready.status, 'ok');
      const list = await engine.sisterRequests({ office: 'PADOVA Territorio-PD' });
      assert.ok(list.some((r) => r.subject === 'MAPPA: PADOVA(PD) FG. 87 PART. 142' && /Prelevata/.test(r.status)));
    });

    test('the map visura of a parcel of buildings, asked from the map in the land registry, finds its urban entity', async () => {
      // As the map asks it: the land registry, the map's code, sheet with zeros, no sub and no urban section.
      const fromMap = (provinceCode, municipality, municipalityCode, section, sheet, parcel) => ({
        registry: 'T', provinceCode, municipality, municipalityCode, section, sheet, parcel, sub: '',
      });
      const cases = [
        [fromMap('MI', 'MILANO', 'F205', '', '0261', '92'), 'MILANO Territorio-MI', 'MAPPA: MILANO(MI) FG. 261 PART. 92'],
        [fromMap('MI', 'MILANO', 'F205', '', '0100', '20'), 'MILANO Territorio-MI', 'MAPPA: MILANO(MI) FG. 100 PART. 20'],
        [fromMap('NA', 'NAPOLI', 'F839', '', '0005', '210'), 'NAPOLI Territorio-NA', 'MAPPA: NAPOLI(NA) FG. 5 PART. 210'],
        [fromMap('VE', 'VENEZIA', 'L736', 'A', '0012', '345'), 'VENEZIA Territorio-VE', 'MAPPA: VENEZIA(VE) FG. 12 PART. 345'],
      ];
      for (const [parcel, office, subject] of cases) {
        const first = await engine.sisterVisura({ property: parcel, kind: 'map' });
        assert.equal(first.status, 'pending', subject);
        const ready = await engine.sisterCollect({ property: parcel, kind: 'map', before: first.before });
        assert.equal(ready.status, 'ok', subject);
        const pdf = await PDFDocument.load(Buffer.from(ready.pdfBase64, 'base64'));
        assert.match(pdf.getTitle(), /^Visura map /, subject);
        const listed = (await engine.sisterRequests({ office })).filter((r) => r.id.startsWith(`${ready.requestId}#`));
        assert.deepEqual(listed.map((r) => r.subject), [subject]);
      }
      // The land registry lists the parcel as an urban entity, and only without a sub.
      const land = { office: 'MILANO Territorio-MI', municipality: 'F205#MILANO#0', registry: 'T', sheet: '261', parcel: '92' };
      const units = await engine.sisterUnits(land);
      assert.deepEqual(units.map((u) => [u.sub, u.quality, u.area, u.landIncome, Boolean(u.suppressed)]), [['', 'ENTE URBANO', '', '', false]]);
      assert.deepEqual(await engine.sisterUnits({ ...land, sub: '7' }), []);
      // Its units are in the register of buildings: the land registry gives no other visura of it.
      await assert.rejects(engine.sisterVisura({ property: cases[0][0], kind: 'current', reuse: false }), { code: 'REQUEST_REJECTED' });
    });

    test('an office that asks a security code: none, a wrong one, then the right one', async () => {
      const rome = property('ROMA', '1024', '55', '18');
      const asked = await engine.sisterVisura({ property: rome });
      assert.equal(asked.status, 'captcha');
      assert.equal(asked.wrong, false);
      assert.match(asked.image, /^data:image\/png;base64,/);
      const wrong = await engine.sisterVisura({ property: rome, captcha: 'AAAAA' });
      assert.deepEqual([wrong.status, wrong.wrong], ['captcha', true]);
      const right = await engine.sisterVisura({ property: rome, captcha: ` ${(await agency.captcha()).toLowerCase()} ` });
      assert.equal(right.status, 'pending');
      const done = await engine.sisterCollect({ property: rome, before: right.before });
      assert.equal(done.status, 'ok');
    });

    test('a suppressed unit has no visura; a blocked day answers the portal’s words', async () => {
      await assert.rejects(engine.sisterVisura({ property: property('MILANO', '261', '92', '3') }), { code: 'PROPERTY_NOT_FOUND' });
      await agency.control('block');
      try {
        await assert.rejects(engine.sisterVisura({ property: property('MILANO', '261', '92', '8') }), (err) => err.code === 'PORTAL_MESSAGE' && /bloccat/i.test(err.message));
        await assert.rejects(engine.sisterUnits({ office: 'MILANO Territorio-MI', municipality: 'F205#MILANO#0', registry: 'F', sheet: '261', parcel: '92' }), { code: 'PORTAL_MESSAGE' });
      } finally {
        await agency.control('unblock');
      }
    });

    test('pages of another shape are UNEXPECTED_PAGE, never a province without offices or a unit not found', async () => {
      await agency.control('shape', { role: 'sister', path: VIS });
      try {
        await assert.rejects(engine.sisterVisura({ property: property('MILANO', '261', '92', '8') }), (err) => err.code === 'UNEXPECTED_PAGE' && /nuovaConsultazioneForm/.test(err.message));
        await assert.rejects(engine.sisterOffices({}), { code: 'UNEXPECTED_PAGE' });
        await assert.rejects(engine.sisterUnits({ office: 'MILANO Territorio-MI', municipality: 'F205#MILANO#0', registry: 'F', sheet: '261', parcel: '92' }), { code: 'UNEXPECTED_PAGE' });
      } finally {
        await agency.control('shape', { off: true });
      }
      assert.ok((await engine.sisterOffices({})).length > 0, 'the offices again once the pages are right');
    });

    test('a fresh session accepts the conditions on the way to an office’s form', async () => {
      const other = agency.visitor();
      await agency.signIn(other, 'sister');
      const fresh = createEngine(other.transport('sister'), {});
      const served = await watch();
      const towns = await fresh.sisterMunicipalities({ office: 'MILANO Territorio-MI' });
      assert.ok(towns.some((m) => m.code === 'F205'));
      assert.deepEqual(await served(), [`POST ${VIS}/SceltaUfficio.do`, `GET ${VIS}/SceltaLink.do?tipoRicerca=VIMM`,
        `POST ${VIS}/AccettaServizio.do`, `POST ${VIS}/SceltaUfficio.do`, `GET ${VIS}/SceltaLink.do?tipoRicerca=VIMM`]);
    });
  });

  describe('rules of the portal', () => {
    test('a SISTER session held in another browser is a failure of its own, and passes once closed', async () => {
      // The sessions of the tests before are closed as the portal's close does, then another browser gets in.
      const visitor = agency.visitor();
      await agency.signIn(visitor);
      await visitor.navigate(`${agency.origin('sister')}/Servizi/CloseSessionsSis`);
      assert.deepEqual(await agency.control('elsewhere'), { ok: true, open: true });
      try {
        // The portal window comes to SISTER's first page and lands on the page of the locked session
        // (sent to it, or shown at once in some shapes).
        const landed = await visitor.navigate(`${agency.origin('sister')}${VIS}/AccettaServizio.do`);
        assert.match(landed.text, /Utente gia/);
        const engine = createEngine(visitor.transport('sister'), { page: () => landed.text });
        await assert.rejects(engine.sisterOffices({}), (err) => err.code === 'SESSION_LOCKED' && /Utente gia' in sessione/.test(err.message));
        await agency.control('elsewhere', { off: true });
        const again = await visitor.navigate(`${agency.origin('sister')}${VIS}/AccettaServizio.do`);
        const freed = createEngine(visitor.transport('sister'), { page: () => again.text });
        assert.ok((await freed.sisterOffices({})).length > 90);
      } finally {
        await agency.control('elsewhere', { off: true });
      }
    });

    test('the privacy notice, the convention and the reading of the conditions are passed on the way', async () => {
      await agency.control('pages', { privacy: true, convention: true, reading: true });
      try {
        const visitor = agency.visitor();
        await agency.signIn(visitor, 'sister');
        const engine = createEngine(visitor.transport('sister'), {});
        const served = await watch();
        const towns = await engine.sisterMunicipalities({ office: 'MILANO Territorio-MI' });
        assert.ok(towns.some((m) => m.code === 'F205'));
        const paths = (await served()).map((r) => r.split('?')[0]);
        for (const page of ['InformativaPrivacy.do', 'SceltaConvenzione.do', 'ConfermaLettura.do']) {
          assert.equal(paths.filter((r) => r === `POST ${VIS}/${page}`).length, 1, page);
        }
      } finally {
        await agency.control('pages', { privacy: false, convention: false, reading: false });
      }
    });
  });

  describe('public service', () => {
    const office = 'MILANO Territorio-MI';
    const parcel = { office, municipality: 'F205#MILANO#0', registry: 'F', sheet: '261', parcel: '92' };

    test('offices, and the municipalities only with a security code', async () => {
      const engine = createEngine(agency.visitor().transport('sister'), {});
      const offices = await engine.publicOffices();
      assert.ok(offices.some((o) => o.value === 'VENEZIA Territorio-VE'));
      const asked = await engine.publicMunicipalities({ office: 'VENEZIA Territorio-VE' });
      assert.deepEqual([asked.status, asked.wrong], ['captcha', false]);
      const wrong = await engine.publicMunicipalities({ office: 'VENEZIA Territorio-VE', captcha: 'ZZZZZ' });
      assert.deepEqual([wrong.status, wrong.wrong], ['captcha', true]);
      const listed = await engine.publicMunicipalities({ office: 'VENEZIA Territorio-VE', captcha: await agency.captcha() });
      assert.equal(listed.status, 'ok');
      assert.deepEqual(listed.municipalities.find((m) => m.code === 'L736'), { value: 'L736#VENEZIA#1', code: 'L736', name: 'VENEZIA', hasSections: true });
    });

    test('the security-code round: asked, typed, then the office stays open', async () => {
      const visitor = agency.visitor();
      const engine = createEngine(visitor.transport('sister'), {});
      // No office open yet: the service fails, and the engine asks for a code.
      const asked = await engine.publicUnits(parcel);
      assert.deepEqual([asked.status, asked.wrong], ['captcha', false]);
      const found = await engine.publicUnits({ ...parcel, captcha: await agency.captcha() });
      assert.equal(found.status, 'ok');
      assert.deepEqual(found.units.map((u) => [u.sub, u.partial, Boolean(u.suppressed), u.address !== '']), [
        ['1', true, false, true], ['3', true, true, false], ['7', true, false, true], ['8', true, false, true], ['12', true, false, true]]);
      const served = await watch();
      const one = await engine.publicUnits({ ...parcel, sub: '7' });
      assert.equal(one.status, 'ok');
      assert.equal(one.units.length, 1);
      assert.deepEqual([one.units[0].category, one.units[0].income, Boolean(one.units[0].partial)], ['A/2', '1.022,58', false]);
      assert.deepEqual(await served(), ['POST /CitizenVisure/SceltaTipoCatasto.do']);
      // Another office open: the page is about it, so a code is asked again.
      const venice = await engine.publicUnits({ office: 'VENEZIA Territorio-VE', municipality: 'L736#VENEZIA#1', registry: 'F', section: 'A', sheet: '12', parcel: '345' });
      assert.deepEqual([venice.status, venice.wrong], ['captcha', false]);
    });

    test('land of the public service gives its surface from three columns', async () => {
      const engine = createEngine(agency.visitor().transport('sister'), {});
      await engine.publicUnits({ office: 'VENEZIA Territorio-VE', municipality: 'L736#VENEZIA#1', registry: 'T', section: 'B', sheet: '40', parcel: '12' });
      const land = await engine.publicUnits({ office: 'VENEZIA Territorio-VE', municipality: 'L736#VENEZIA#1', registry: 'T', section: 'B', sheet: '40', parcel: '12', captcha: await agency.captcha() });
      assert.equal(land.status, 'ok');
      assert.deepEqual(land.units.map((u) => [u.quality, u.area, u.landIncome]), [['ORTO', '520', '11,33']]);
    });
  });

  describe('expired sessions', () => {
    const office = 'MILANO Territorio-MI';
    test('a SISTER job ends in SESSION and a public one in UNAVAILABLE', async () => {
      const visitor = agency.visitor();
      await agency.signIn(visitor, 'sister');
      const sister = createEngine(visitor.transport('sister'), {});
      const pub = createEngine(visitor.transport('sister'), {});
      assert.ok((await sister.sisterOffices({})).length > 90);
      await pub.publicUnits({ office, municipality: 'F205#MILANO#0', registry: 'F', sheet: '261', parcel: '92' });
      await agency.control('expire');
      await assert.rejects(sister.sisterOffices({}), { code: 'SESSION' });
      await assert.rejects(pub.publicUnits({ office, municipality: 'F205#MILANO#0', registry: 'F', sheet: '261', parcel: '92' }), { code: 'UNAVAILABLE' });
      // The service's first page starts a new session of the public service.
      assert.ok((await pub.publicOffices()).length > 90);
    });

    test('a dropped connection on the public service is UNAVAILABLE, never SESSION', async () => {
      const pub = createEngine(agency.visitor().transport('sister'), {});
      await agency.control('drop', { count: 1 });
      await assert.rejects(pub.publicOffices(), { code: 'UNAVAILABLE' });
    });
  });
});
