'use strict';
// Changes to the sample cadastre between two searches, so that whoever follows a property has
// something that moved: a rendita revised, a unit added to a parcel, a unit suppressed, a share
// sold with a new deed. The sample's list of properties is changed in place, so every page reads
// the same cadastre. A property record is never edited, only replaced: a request of a visura
// keeps the unit as it was when it was asked, as the portal draws a visura at that moment.

const { dateTime } = require('./sister.js');

const sameNumber = (v) => String(v ?? '').trim().replace(/^0+(?=.)/, '');

// What a visura can print (its fonts write Latin-1) and a page shows as text.
const TEXT = /^[\x20-\x7e\u00a0-\u00ff]{1,120}$/;
const AMOUNT = /^(?:\d{1,3}(?:\.\d{3})*|\d+),\d{2}$/;
const DATE = /^(\d{2})\/(\d{2})\/(\d{4})$/;
const NAME = /^[A-Z][A-Z' ]{2,59}$/;

// The fields a revision may change, by registry, and the form each takes.
const FIELDS = {
  F: { income: AMOUNT, category: /^[A-F]\/\d{1,2}$/, class: /^[0-9A-Z]{1,2}$/, size: TEXT, zone: /^[0-9A-Z]{0,3}$/, address: TEXT },
  T: { landIncome: AMOUNT, farmIncome: AMOUNT, quality: /^[A-Z' ]{2,40}$/, class: /^[0-9A-Z]{1,2}$/, area: /^\d{1,9}$/ },
};
// A unit added to a parcel without its data given: a small storeroom.
const NEW_UNIT = { category: 'C/2', class: '1', size: '10 m²', income: '30,99' };
const IDENTITY = ['registry', 'provinceCode', 'provinceName', 'municipality', 'municipalityCode', 'municipalityValue', 'officeValue', 'section', 'urbanSection', 'sheet', 'parcel'];
const NOTARY = 'CARRARA LUISA';

class ChangeError extends Error {
  constructor(status, code, message) {
    super(message);
    this.status = status;
    this.code = code;
  }
}
const bad = (message) => new ChangeError(400, 'BAD_ARGUMENT', message);

const sheetOf = (p) => (p.urbanSection ? `${p.urbanSection}/${p.sheet}` : p.sheet);
/** The application's key of a property: registry, province, municipality, section, sheet, parcel, sub. */
const keyOf = (p) => [p.registry, p.provinceCode, p.municipality, p.section, sheetOf(p), p.parcel, p.sub].join('|');
const dayOf = (date) => { const m = DATE.exec(date); return m ? `${m[3]}${m[2]}${m[1]}` : ''; };
const pick = (p, names) => Object.fromEntries(names.map((n) => [n, p[n]]));

/**
 * A unit as the caller names it: the application's property key ("F|MI|MILANO||261|92|7", the
 * sheet of an urban section written "CHI/5") or a property record with the same fields.
 */
function parseUnit(unit) {
  let fields;
  if (typeof unit === 'string') {
    const parts = unit.split('|');
    if (parts.length !== 7) throw bad('unit is a property key: registry|province|municipality|section|sheet|parcel|sub');
    const [registry, provinceCode, municipality, section, sheet, parcel, sub] = parts;
    fields = { registry, provinceCode, municipality, section, sheet, parcel, sub };
  } else if (unit && typeof unit === 'object' && !Array.isArray(unit)) {
    fields = pick(unit, ['registry', 'provinceCode', 'municipality', 'section', 'sheet', 'parcel', 'sub']);
  } else {
    throw bad('unit is missing');
  }
  const text = (v) => String(v ?? '').trim().toUpperCase();
  const out = Object.fromEntries(Object.entries(fields).map(([k, v]) => [k, text(v)]));
  if (!['F', 'T'].includes(out.registry)) throw bad('the registry of unit is F or T');
  if (!out.provinceCode || !out.municipality || !out.sheet || !out.parcel) throw bad('unit needs province, municipality, sheet and parcel');
  const slash = out.sheet.indexOf('/');
  out.urbanSection = slash < 0 ? '' : out.sheet.slice(0, slash);
  if (slash >= 0) out.sheet = out.sheet.slice(slash + 1);
  return out;
}

/** The property is on the parcel the key names (an empty census section matches any). */
function onParcel(p, key) {
  return p.registry === key.registry && p.provinceCode === key.provinceCode
    && (p.municipality === key.municipality || p.municipalityCode === key.municipality)
    && (!key.section || p.section === key.section) && p.urbanSection === key.urbanSection
    && sameNumber(p.sheet) === sameNumber(key.sheet) && sameNumber(p.parcel) === sameNumber(key.parcel);
}

/** What the answers tell of a unit: its key, its data and its owners by code. */
function described(sample, p) {
  const data = p.registry === 'F' ? ['zone', 'category', 'class', 'size', 'income', 'address'] : ['quality', 'class', 'area', 'landIncome', 'farmIncome'];
  const out = { unit: keyOf(p), suppressed: p.suppressed };
  for (const name of data) if (p[name] !== undefined) out[name] = p[name];
  out.owners = p.owners.map((o) => ({ code: sample.subjectById(o.subjectId).code, right: o.right, deed: o.deed.date }));
  return out;
}

/**
 * @param {object} sample the agency's sample (createSample), whose `properties` are changed in place
 * @param {{now?: () => number}} [options]
 */
function createChanges(sample, options = {}) {
  const now = options.now || Date.now;
  const pristine = sample.properties.slice();
  const land = new Map(sample.landParcels.map((p) => [p.id, p]));
  // Every unit that ever was, by id: a request of a unit added and then undone still names it.
  const known = new Map(pristine.map((p) => [p.id, p]));
  // The lists of properties in force, oldest first, with the time each began.
  const versions = [{ at: -Infinity, list: pristine }];
  let byId = new Map(known);
  let applied = [];
  let nextId = 1 + Math.max(...pristine.map((p) => Number(p.id.slice(1))));
  let deedCount = 0;

  function commit(list) {
    sample.properties.splice(0, sample.properties.length, ...list);
    versions.push({ at: now(), list });
    byId = new Map(list.map((p) => [p.id, p]));
    for (const p of list) known.set(p.id, p);
  }

  /** The one unit in force, suppressed or not, that the key names. */
  function findUnit(unit) {
    const key = parseUnit(unit);
    const found = sample.properties.filter((p) => onParcel(p, key) && sameNumber(p.sub) === sameNumber(key.sub));
    if (!found.length) throw new ChangeError(404, 'UNIT_NOT_FOUND', `no unit ${keyOf(key)} in the sample`);
    if (found.length > 1) throw bad('unit names more than one unit: give its census section');
    return found[0];
  }

  function inForce(p) {
    if (p.suppressed) throw new ChangeError(409, 'SUPPRESSED', `the unit ${keyOf(p)} is suppressed`);
    return p;
  }

  function only(args, names) {
    const allowed = new Set(['name', 'unit', 'date', ...names]);
    const extra = Object.keys(args).filter((k) => !allowed.has(k));
    if (extra.length) throw bad(`not an argument of ${args.name}: ${extra.join(', ')}`);
  }

  /** The fields of `fields` given in args, each checked against its form. */
  function dataOf(args, fields) {
    const out = {};
    for (const [name, form] of Object.entries(fields)) {
      if (args[name] === undefined) continue;
      const value = String(args[name]).trim();
      if (!form.test(value)) throw bad(`${name} "${value}" is not of the portal’s form`);
      out[name] = value;
    }
    return out;
  }

  const replaced = (old, next) => sample.properties.map((p) => (p === old ? next : p));

  const CHANGES = {
    /** A rendita (or the redditi of land) revised, with the other class data a revision may change. */
    revise(args) {
      const p = inForce(findUnit(args.unit));
      only(args, Object.keys({ ...FIELDS.F, ...FIELDS.T }));
      const other = Object.keys(FIELDS[p.registry === 'F' ? 'T' : 'F']).filter((k) => !(k in FIELDS[p.registry]) && args[k] !== undefined);
      if (other.length) throw bad(`not a field of the ${p.registry === 'F' ? 'register of buildings' : 'land registry'}: ${other.join(', ')}`);
      const data = dataOf(args, FIELDS[p.registry]);
      if (!Object.keys(data).length) throw bad(`revise needs one of ${Object.keys(FIELDS[p.registry]).join(', ')}`);
      if (Object.entries(data).every(([k, v]) => p[k] === v)) throw new ChangeError(409, 'NO_CHANGE', 'the unit has these data already');
      const next = { ...p, ...data };
      return { before: p, after: next, list: replaced(p, next) };
    },

    /** A new unit on a parcel of buildings, owned like one of its units in force. */
    add(args) {
      only(args, ['ownersOf', ...Object.keys(FIELDS.F)]);
      const key = parseUnit(args.unit);
      if (key.registry !== 'F') throw bad('units are added to parcels of the register of buildings');
      if (!/^\d{1,4}$/.test(key.sub)) throw bad('unit gives the sub of the new unit');
      const siblings = sample.properties.filter((p) => onParcel(p, key));
      if (!siblings.length) throw new ChangeError(404, 'PARCEL_NOT_FOUND', 'no unit of the sample is on that parcel');
      if (new Set(siblings.map((p) => p.section)).size > 1) throw bad('unit names more than one parcel: give its census section');
      // A sub is never given again, not even that of a suppressed unit.
      if (siblings.some((p) => sameNumber(p.sub) === sameNumber(key.sub))) throw new ChangeError(409, 'UNIT_EXISTS', `the parcel has a sub ${key.sub} already`);
      const live = siblings.filter((p) => !p.suppressed);
      const model = args.ownersOf === undefined ? live[0] : live.find((p) => sameNumber(p.sub) === sameNumber(args.ownersOf));
      if (!model) throw new ChangeError(409, 'NO_OWNERS', 'no unit in force of the parcel to take the owners from');
      const street = String(model.address || '').replace(/ piano: .*$/, '');
      const data = { zone: model.zone, ...NEW_UNIT, address: `${street} piano: S1`, ...dataOf(args, FIELDS.F) };
      const unit = {
        id: `P${nextId}`, ...pick(model, IDENTITY), sub: sameNumber(key.sub), suppressed: false, ...data,
        owners: model.owners.map((o) => ({ ...o })), former: [],
      };
      nextId += 1;
      const list = sample.properties.slice();
      list.splice(list.lastIndexOf(siblings[siblings.length - 1]) + 1, 0, unit);
      return { before: null, after: unit, list };
    },

    /** A unit suppressed: listed as such, with neither data nor owners. */
    suppress(args) {
      only(args, []);
      const p = inForce(findUnit(args.unit));
      const next = { id: p.id, ...pick(p, IDENTITY), sub: p.sub, suppressed: true, owners: [], former: p.former };
      return { before: p, after: next, list: replaced(p, next) };
    },

    /**
     * The title of one owner sold whole to a subject of the sample who holds none in the unit,
     * by a new deed. The buyer comes first, so the new deed is the first of the visura; the
     * owners before the sale become the unit's latest past situation.
     */
    sell(args, date) {
      only(args, ['from', 'to', 'notary']);
      const p = inForce(findUnit(args.unit));
      const codeOf = (v) => String(v ?? '').trim().toUpperCase();
      const seller = sample.subjects.find((s) => s.code === codeOf(args.from));
      const buyer = sample.subjects.find((s) => s.code === codeOf(args.to));
      if (!seller || !buyer) throw new ChangeError(404, 'SUBJECT_NOT_FOUND', `${seller ? 'to' : 'from'} is the code of no subject of the sample`);
      const sold = p.owners.find((o) => o.subjectId === seller.id);
      if (!sold) throw new ChangeError(409, 'NOT_AN_OWNER', 'from holds no title in the unit');
      if (p.owners.some((o) => o.subjectId === buyer.id)) throw new ChangeError(409, 'ALREADY_OWNER', 'to holds a title in the unit already');
      const notary = args.notary === undefined ? NOTARY : String(args.notary).trim().toUpperCase();
      if (!NAME.test(notary)) throw bad('notary is a name in capitals');
      const latest = p.owners.reduce((a, o) => (dayOf(o.deed.date) > dayOf(a.deed.date) ? o : a)).deed;
      if (dayOf(date) < dayOf(latest.date)) throw bad(`the sale cannot come before the deed of ${latest.date}`);
      deedCount += 1;
      const seat = `${p.provinceName} (${p.provinceCode})`;
      const rep = String(14000 + deedCount);
      const number = `${52000 + deedCount}.1/${date.slice(6)}`;
      const deed = {
        date, nature: 'COMPRAVENDITA', notary, seat, repertorio: rep, filedAt: date,
        text: `Atto del ${date} Pubblico ufficiale ${notary} Sede ${seat} Repertorio n. ${rep} - COMPRAVENDITA Nota presentata con Modello Unico in atti dal ${date} n. ${number}`,
      };
      const past = {
        people: p.owners.map((o) => sample.subjectById(o.subjectId)),
        right: p.owners[0].right,
        rights: p.owners.map((o) => o.right),
        deed: latest,
      };
      const next = {
        ...p,
        owners: [{ subjectId: buyer.id, right: sold.right, deed }, ...p.owners.filter((o) => o !== sold)],
        former: [past, ...p.former],
      };
      return { before: p, after: next, list: replaced(p, next) };
    },
  };

  function apply(args) {
    const change = Object.prototype.hasOwnProperty.call(CHANGES, args.name) ? CHANGES[args.name] : null;
    if (!change) throw bad(`name is one of ${Object.keys(CHANGES).join(', ')}`);
    let date = dateTime(now()).date;
    if (args.date !== undefined) {
      date = String(args.date).trim();
      const m = DATE.exec(date);
      const day = m && new Date(Date.UTC(Number(m[3]), Number(m[2]) - 1, Number(m[1])));
      if (!day || day.getUTCDate() !== Number(m[1]) || day.getUTCMonth() !== Number(m[2]) - 1) throw bad('date is dd/mm/yyyy');
    }
    const { before, after, list } = change(args, date);
    commit(list);
    const entry = { n: applied.length + 1, name: args.name, date, unit: keyOf(after), before: before && described(sample, before), after: described(sample, after) };
    applied.push(entry);
    return entry;
  }

  /** Back to the sample as it started; answers how many changes were undone. */
  function undo() {
    const count = applied.length;
    if (count) commit(pristine);
    applied = [];
    return count;
  }

  return {
    apply,
    undo,
    list: () => applied.slice(),
    /** A unit in force (or the land-registry entry) by id; one no longer there as it last was. */
    propertyById: (id) => byId.get(id) || land.get(id) || known.get(id),
    /** The unit as it was at `at` (ms): what a visura asked at that moment says. */
    propertyAt(id, at) {
      let version = versions[0];
      for (const v of versions) if (v.at <= at) version = v;
      return version.list.find((p) => p.id === id) || land.get(id) || known.get(id);
    },
    /**
     * The control endpoints of the changes: `POST change`, `POST undo`, `GET changes`.
     * @returns {{status: number, body: object}|null} null for a name that is not theirs
     */
    control(method, name, args) {
      try {
        if (method === 'POST' && name === 'change') {
          const change = apply(args);
          return { status: 200, body: { ok: true, change, changes: applied.slice() } };
        }
        if (method === 'POST' && name === 'undo') return { status: 200, body: { ok: true, undone: undo() } };
        if (method === 'GET' && name === 'changes') return { status: 200, body: applied.slice() };
      } catch (err) {
        if (err instanceof ChangeError) return { status: err.status, body: { error: err.code, message: err.message } };
        throw err;
      }
      return null;
    },
  };
}

module.exports = { createChanges, parseUnit, keyOf };
