'use strict';
// What a visura of the sample says: the record that tools/agency/visure.js draws,
// made from a property of the sample, the kind asked and the request that asked it.

/** "FERRANTE ALDO" as a visura writes a person: surname in capitals, then the names. */
function visuraName(subject) {
  if (subject.kind !== 'person') return subject.name;
  const names = subject.firstName.toLowerCase().replace(/(^|[\s'-])(\p{L})/gu, (m, a, b) => a + b.toUpperCase());
  return `${subject.surname} ${names}`;
}

function visuraOwner(subject, right, deed) {
  const base = { name: visuraName(subject), code: subject.code, right, deed };
  if (subject.kind === 'person') {
    return { ...base, birthPlace: `${subject.birthPlace} (${subject.birthProvince})`, birthDate: subject.birthDate, female: subject.sex === 'F' };
  }
  return { ...base, seat: subject.seat };
}

/** The property as the engine's record writes it, the urban section before the sheet. */
function visuraProperty(p) {
  const out = {
    registry: p.registry, provinceCode: p.provinceCode, provinceName: p.provinceName,
    municipality: p.municipality, municipalityCode: p.municipalityCode, section: p.section,
    sheet: p.urbanSection ? `${p.urbanSection}/${p.sheet}` : p.sheet, parcel: p.parcel, sub: p.sub,
  };
  if (p.registry === 'F') Object.assign(out, { address: p.address, zone: p.zone, category: p.category, class: p.class, size: p.size, income: p.income });
  else Object.assign(out, { quality: p.quality, class: p.class, area: p.area, landIncome: p.landIncome, farmIncome: p.farmIncome });
  return out;
}

/**
 * @param {object} sample
 * @param {object} property a property of the sample
 * @param {{number: string, date: string, time: string}} request
 */
function visuraRecord(sample, property, request) {
  const deeds = [];
  const owners = property.owners.map((o) => {
    let index = deeds.indexOf(o.deed.text);
    if (index < 0) index = deeds.push(o.deed.text) - 1;
    return visuraOwner(sample.subjectById(o.subjectId), o.right, index + 1);
  });
  const previous = property.former.map((f) => ({
    since: f.deed.date,
    owners: f.people.map((person, i) => visuraOwner(person, f.rights ? f.rights[i] : f.right, 1)),
    deed: f.deed.text,
  }));
  return { property: visuraProperty(property), owners, deeds, previous, request };
}

module.exports = { visuraRecord, visuraName, visuraProperty };
