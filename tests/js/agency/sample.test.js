'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { createSample, portalName } = require('../../../tools/agency/sample.js');
const { validFiscalCode, validVatNumber } = require('../../../tools/agency/codes.js');

const sample = createSample();

test('every subject carries a code that passes the official check', () => {
  for (const s of sample.subjects) {
    assert.equal(s.kind === 'person' ? validFiscalCode(s.code) : validVatNumber(s.code), true, `${s.name} ${s.code}`);
  }
  assert.equal(new Set(sample.subjects.map((s) => s.id)).size, sample.subjects.length);
});

test('the sample has the cases the searches must meet', () => {
  const props = sample.properties;
  const holdings = (id) => props.filter((p) => p.owners.some((o) => o.subjectId === id));
  const spanning = sample.subjects.filter((s) => {
    const h = holdings(s.id);
    return new Set(h.map((p) => p.provinceCode)).size >= 2 && new Set(h.map((p) => p.registry)).size === 2;
  });
  assert.ok(spanning.length >= 1, 'a subject with properties in two provinces and both registries');
  assert.ok(sample.subjects.some((s) => s.kind === 'company' && holdings(s.id).length > 0), 'a company that owns');

  const parcels = new Map();
  for (const p of props.filter((x) => x.registry === 'F')) {
    const key = `${p.officeValue}|${p.municipalityCode}|${p.section}|${p.sheet}|${p.parcel}`;
    parcels.set(key, [...(parcels.get(key) || []), p]);
  }
  assert.ok([...parcels.values()].some((units) => units.length >= 4 && units.some((u) => u.suppressed)), 'a parcel of buildings with several units, one suppressed');
  assert.ok(props.some((p) => new Set(p.owners.map((o) => o.right.split(' ')[0])).size >= 2), 'owners with different rights');
  assert.ok(props.some((p) => p.urbanSection) && props.some((p) => p.section), 'urban and census sections');
  assert.ok(props.every((p) => p.suppressed || p.owners.length > 0));
  assert.ok(sample.requests.some((r) => r.status === 'Disponibile'));
});

test('offices and municipalities have the values of the portal’s forms', () => {
  assert.ok(sample.offices.length > 90);
  for (const o of sample.offices) {
    assert.match(o.value, /^.+ Territorio-[A-Z]{2}$/);
    assert.equal(o.value, `${o.name} Territorio-${o.code}`);
    for (const m of o.municipalities) assert.match(m.value, /^[A-Z]\d{3}#[^#]+#[01]$/);
  }
  assert.equal(sample.offices.some((o) => ['BZ', 'TN'].includes(o.code)), false);
  for (const p of sample.properties) {
    const office = sample.officeByValue(p.officeValue);
    assert.ok(office.municipalities.some((m) => m.code === p.municipalityCode && m.name === p.municipality), p.id);
    assert.equal(p.section === '' || office.municipalities.find((m) => m.code === p.municipalityCode).hasSections, true, p.id);
  }
});

test('names are written as the portal writes them, accents as apostrophes', () => {
  assert.equal(portalName('Forlì'), "FORLI'");
  assert.equal(portalName("Sant'Agata li Battiati"), "SANT'AGATA LI BATTIATI");
  assert.equal(portalName('Cantù'), "CANTU'");
});

test('credentials are made anew for every sample, never fixed in the code', () => {
  const other = createSample();
  assert.equal(other.users[0].username, sample.users[0].username);
  assert.notEqual(other.users[0].password, sample.users[0].password);
  assert.notEqual(other.users[0].pin, sample.users[0].pin);
});

test('Milano 100 20, the usual example, is a parcel of buildings with units and owners on Via dei Tigli 20', () => {
  const units = sample.properties.filter((p) => p.municipalityCode === 'F205' && p.sheet === '100' && p.parcel === '20');
  assert.ok(units.length >= 2);
  for (const u of units) {
    assert.deepEqual([u.registry, u.section, u.urbanSection, u.suppressed], ['F', '', '', false], u.id);
    assert.match(u.address, /^MILANO \(MI\) VIA DEI TIGLI n\. 20 /, u.id);
    assert.ok(u.owners.length >= 1 && u.owners.every((o) => sample.subjectById(o.subjectId)), u.id);
  }
  assert.equal(new Set(units.map((u) => u.sub)).size, units.length);
});

test('the land registry holds every parcel: land once, each parcel of buildings once as an urban entity', () => {
  const key = (p) => [p.officeValue, p.municipalityCode, p.section, p.sheet, p.parcel].join('|');
  const land = [...sample.properties.filter((p) => p.registry === 'T'), ...sample.landParcels];
  assert.equal(new Set(land.map(key)).size, land.length, 'no parcel twice');
  for (const p of sample.properties) assert.ok(land.some((l) => key(l) === key(p)), `${p.id} ${key(p)}`);
  for (const e of sample.landParcels) {
    assert.deepEqual([e.registry, e.quality, e.sub, e.urbanSection, e.owners, e.suppressed], ['T', 'ENTE URBANO', '', '', [], false], e.id);
    assert.equal(sample.properties.some((p) => p.id === e.id), false, 'identifiers of their own');
  }
  // Naples files its buildings under an urban section, which the land registry does not have.
  assert.ok(sample.landParcels.some((e) => e.municipality === 'NAPOLI' && e.sheet === '5' && e.parcel === '210'));
});
