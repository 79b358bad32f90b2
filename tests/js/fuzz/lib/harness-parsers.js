'use strict';
// The engine's readers on mutated pages. Every reader must end (a reader that needs a second is
// told as slow), may throw only an EngineError with a code, and must give its record shapes.
const e = require('../../../../engine/engine.js');
const { seedPages, namesIn, recording } = require('./corpus.js');
const { mutateText, randomText } = require('./mutate.js');
const { timed, textRecord, listOf, onlyTrue, brief, describeError, signature, isText } = require('./checks.js');

const SUBJECT_PERSON = ['id', 'kind', 'name', 'birthPlace', 'birthDate', 'code'];
const SUBJECT_COMPANY = ['id', 'kind', 'name', 'seat', 'code'];
const PROPERTY = ['registry', 'ownership', 'municipality', 'section', 'sheet', 'parcel', 'sub'];
const PROPERTY_F = [...PROPERTY, 'address', 'zone', 'category', 'class', 'size', 'income'];
const PROPERTY_T = [...PROPERTY, 'quality', 'class', 'area', 'landIncome', 'farmIncome'];
const UNIT = ['registry', 'ownership', 'municipality', 'section', 'sheet', 'parcel', 'sub', 'provinceCode', 'provinceName'];
const UNIT_F = [...UNIT, 'address', 'zone', 'category', 'class', 'size', 'income'];
const UNIT_T = [...UNIT, 'quality', 'class', 'area', 'landIncome', 'farmIncome'];
const UNIT_FLAGS = { suppressed: onlyTrue, partial: onlyTrue };

const textOrNull = (v) => (v === null || isText(v) ? null : `${brief(v)} is neither text nor null`);
const textAtMost = (n) => (v) => (!isText(v) ? `${brief(v)} is not text` : v.length > n ? `${v.length} characters, more than ${n}` : null);
const boolean = (v) => (typeof v === 'boolean' ? null : `${brief(v)} is not a boolean`);
const textMap = (v) => {
  if (v === null || typeof v !== 'object' || Array.isArray(v)) return `not an object: ${brief(v)}`;
  for (const [k, x] of Object.entries(v)) if (!isText(x)) return `${k}: ${brief(x)} is not text`;
  return null;
};

function unitCheck(registry) {
  const keys = registry === 'T' ? UNIT_T : UNIT_F;
  return (list) => listOf(list, (u) => textRecord(u, keys, UNIT_FLAGS));
}

/** Lower-case start of a piece that must be a slice of the page. */
const sliceOf = (page, opening) => (piece) => {
  if (!isText(piece)) return `${brief(piece)} is not text`;
  if (!page.includes(piece)) return 'not a piece of the page';
  if (!piece.toLowerCase().startsWith(opening)) return `does not begin with ${opening}`;
  return null;
};

/** The body encodeForm should write for one text: its own table of what stands for itself. */
function expectedPart(value) {
  let out = '';
  for (const ch of String(value)) {
    const c = ch.codePointAt(0);
    if (/[A-Za-z0-9*\-._]/.test(ch)) out += ch;
    else if (c === 32) out += '+';
    else if (c < 256) out += `%${c.toString(16).toUpperCase().padStart(2, '0')}`;
    else out += '%3F';
  }
  return out;
}

/**
 * The readers, each with the arguments it is called with (drawn from the iteration's stream) and
 * the check of what it gives.
 */
function readers(ctx) {
  const registry = (rng) => rng.weighted([[4, 'F'], [4, 'T'], [1, ''], [1, randomText(rng, 4)]]);
  const context = (rng) => ({
    registry: registry(rng),
    municipality: rng.pick(['MILANO', '', randomText(rng, 20)]),
    section: rng.pick(['', 'A', randomText(rng, 3)]),
    provinceCode: 'MI',
    provinceName: 'MILANO',
    sheetLabel: rng.pick(['', 'CHI/5']),
  });
  // Mostly a name the page itself carries, so that its form or select is there to be read.
  const name = (rng, page, tag) => {
    const head = page.length > 400000 ? page.slice(0, 400000) : page;
    const own = [...head.matchAll(new RegExp(`<${tag}[^>]{0,200}?name\\s*=\\s*"([^"]{1,40})"`, 'gi'))].map((m) => m[1]);
    if (own.length && rng.chance(0.8)) return rng.pick(own);
    return rng.chance(0.9) ? rng.pick(ctx.names) : randomText(rng, 12);
  };
  return [
    { fn: 'parseSubjects', args: () => [], check: (v) => listOf(v, (s) => textRecord(s, s && s.kind === 'person' ? SUBJECT_PERSON : SUBJECT_COMPANY)) },
    { fn: 'parseProvinces', args: () => [], check: (v) => listOf(v, (p) => textRecord(p, ['value', 'code', 'name'])) },
    {
      fn: 'parseProperties',
      args: (rng) => [registry(rng)],
      check: (v, [, reg]) => listOf(v, (p) => textRecord(p, reg === 'T' ? PROPERTY_T : PROPERTY_F)),
    },
    { fn: 'parseRequests', args: () => [], check: (v) => listOf(v, (r) => textRecord(r, ['id', 'requestedAt', 'subject', 'status'])) },
    { fn: 'parseUpdatedAt', args: () => [], check: (v) => (isText(v) && /^[\d/]*$/.test(v) ? null : `${brief(v)} is not a date text`) },
    { fn: 'selectOptions', args: (rng, page) => [name(rng, page, 'select')], check: (v) => listOf(v, (o) => textRecord(o, ['value', 'text'])) },
    {
      fn: 'hiddenFields',
      args: () => [],
      check: (v) => listOf(v, (f) => (Array.isArray(f) && f.length === 2 && isText(f[0]) && f[0] !== '' && isText(f[1]) ? null : `${brief(f)} is not a named field`)),
    },
    { fn: 'formOf', args: (rng, page) => [name(rng, page, 'form')], check: (v, [page]) => (v === null ? null : sliceOf(page, '<form')(v)) },
    {
      fn: 'pickUnit',
      args: (rng) => [rng.pick([{ sub: '' }, { sub: '7' }, { sub: '0007' }, {}, { sub: randomText(rng, 5) }])],
      check: textOrNull,
    },
    { fn: 'parseUnits', args: (rng) => [context(rng)], check: (v, [, c]) => unitCheck(c.registry)(v) },
    { fn: 'parsePublicUnits', args: (rng) => [context(rng)], check: (v, [, c]) => unitCheck(c.registry)(v) },
    {
      fn: 'publicPage',
      args: () => [],
      check: (v) => (v === null ? null : textRecord(v, ['office', 'code']) || (/^[A-Za-z0-9]+$/.test(v.code) ? null : `code ${brief(v.code)}`)),
    },
    { fn: 'portalMessage', args: () => [], check: textAtMost(400) },
    { fn: 'pageMessage', args: () => [], check: textAtMost(300) },
    { fn: 'pageDigest', args: () => [], check: textAtMost(Infinity) },
    { fn: 'pageSummary', args: () => [], check: textAtMost(Infinity) },
    {
      fn: 'textOf',
      args: () => [],
      check: (v) => (!isText(v) ? `${brief(v)} is not text` : /^\s|\s$|\s\s/.test(v) ? 'blanks left at an end or doubled' : null),
    },
    { fn: 'tableRows', args: () => [], check: (v, [page]) => listOf(v, sliceOf(page, '<tr')) },
    {
      fn: 'decodeEntities',
      args: () => [],
      check: (v, [page]) => (!isText(v) ? `${brief(v)} is not text` : !page.includes('&') && v !== page ? 'changed a text without references' : null),
    },
    {
      fn: 'userCode',
      args: () => [],
      check: (v) => (v === null || (isText(v) && /^(?:[A-Z0-9]{16}|\d{11})$/.test(v)) ? null : `${brief(v)} is not a user code`),
    },
    { fn: 'amount', args: () => [], check: (v) => (isText(v) && /^[\d.,]*$/.test(v) ? null : `${brief(v)} is not an amount`) },
    { fn: 'inputs', args: () => [], check: (v) => listOf(v, textMap) },
    { fn: 'attributes', args: () => [], check: textMap },
    { fn: 'cellsByHeader', args: () => [], check: textMap },
  ];
}

async function setup(options = {}) {
  const pages = seedPages();
  const rec = recording();
  const subjects = [];
  for (const page of pages) for (const r of e.parseRequests(page)) subjects.push(r.subject);
  const properties = rec.calls.filter((c) => c.payload && c.payload.property).map((c) => c.payload.property);
  const ctx = { pages, names: namesIn(pages), subjects, properties, seen: new Set(), slowMs: options.slowMs || 1000 };
  ctx.readers = readers(ctx);
  return ctx;
}

/** Calls one reader and checks it; answers a finding or null. */
function probe(fn, args, check, slowMs, doing = () => {}) {
  doing(fn);
  const run = timed(() => e[fn](...args));
  if (run.error !== undefined) {
    const err = run.error;
    const allowed = err instanceof e.EngineError && typeof err.code === 'string' && err.code !== '';
    if (!allowed) return { kind: 'throw', fn, message: describeError(err), stack: err && err.stack };
  } else {
    const problem = check(run.value, args);
    if (problem) return { kind: 'shape', fn, message: problem };
  }
  if (run.ms > slowMs) return { kind: 'slow', fn, message: `took ${Math.round(run.ms)} ms` };
  return null;
}

/** A piece of the page that a reader of one tag or row would be given. */
function pieceOf(rng, page) {
  const starts = [];
  for (let i = page.indexOf('<'); i !== -1 && starts.length < 2000; i = page.indexOf('<', i + 1)) starts.push(i);
  if (!starts.length) return page.slice(0, 200);
  const a = rng.pick(starts);
  return page.slice(a, a + rng.size(4000) + 1);
}

async function iteration(ctx, rng) {
  const slowMs = ctx.slowMs || 1000;
  const trail = [];
  const base = rng.pick(ctx.pages);
  const page = rng.chance(0.05) ? base : mutateText(rng, base, ctx.pages, trail);
  const found = [];
  const keep = (finding, args) => {
    if (!finding) return;
    const f = { ...finding, mutations: trail.join(' ') };
    const key = signature({ ...f, harness: 'harness-parsers' });
    // The input goes with the first finding of its kind only: the rest are counted.
    if (!ctx.seen.has(key)) {
      ctx.seen.add(key);
      f.input = { fn: f.fn, args };
    } else f.repeat = true;
    found.push(f);
  };

  for (const r of ctx.readers) {
    const extra = r.args(rng, page);
    const first = r.fn === 'attributes' || r.fn === 'cellsByHeader' || (r.fn === 'pickUnit' && rng.chance(0.5)) ? pieceOf(rng, page) : page;
    const args = [first, ...extra];
    keep(probe(r.fn, args, r.check, slowMs, ctx.doing), args);
  }

  // Requests read from the page, matched against the sample's properties.
  ctx.doing('parseRequests');
  const requests = timed(() => e.parseRequests(page)).value || [];
  const asked = requests.slice(0, 20).map((r) => ({ ...r, subject: rng.chance(0.5) ? mutateText(rng, r.subject, ctx.subjects) : r.subject }));
  if (rng.chance(0.3)) asked.push({ id: 'x', subject: mutateText(rng, rng.pick(ctx.subjects) || '', ctx.subjects), status: '', requestedAt: '' });
  for (const request of asked) {
    const property = rng.pick(ctx.properties) || {};
    keep(probe('requestMatches', [request, property], boolean, slowMs, ctx.doing), [request, property]);
    const kind = rng.pick(['current', 'historySummary', 'historyFull', 'map', 'x']);
    keep(probe('aboutVisura', [request, kind, property], boolean, slowMs, ctx.doing), [request, kind, property]);
  }

  // Option values through the record makers.
  ctx.doing('selectOptions');
  const values = (timed(() => e.selectOptions(page, rng.pick(ctx.names))).value || []).slice(0, 30).map((o) => o.value);
  values.push(randomText(rng, 30));
  for (const v of values) {
    keep(probe('officeOf', [v], (o) => (o === null ? null : textRecord(o, ['value', 'code', 'name'])), slowMs, ctx.doing), [v]);
    keep(probe('municipalityOf', [v], (m) => textRecord(m, ['value', 'code', 'name'], { hasSections: boolean }) ||
      (typeof m.hasSections === 'boolean' ? null : 'hasSections missing'), slowMs, ctx.doing), [v]);
    keep(probe('sameNumber', [v], (s) => (isText(s) ? null : `${brief(s)} is not text`), slowMs, ctx.doing), [v]);
    keep(probe('splitSheet', [v], (s) => textRecord(s, ['urban', 'sheet']), slowMs, ctx.doing), [v]);
  }

  // Bytes of the page: Base64 against Node's own, and the windows-1252 decoding keeps the length.
  const bytes = Buffer.from(page.slice(0, rng.size(200000)), 'latin1');
  const cut = rng.chance(0.3) ? bytes.subarray(0, Math.min(bytes.length, 32768 * rng.between(1, 3) + rng.between(-3, 3))) : bytes;
  keep(probe('toBase64', [new Uint8Array(cut)], (b) => (b === cut.toString('base64') ? null : 'differs from standard Base64'), slowMs, ctx.doing),
    [{ base64: cut.toString('base64') }]);
  keep(probe('decodeWindows1252', [new Uint8Array(cut)], (s) => (isText(s) && s.length === cut.length ? null : 'not one character a byte'), slowMs, ctx.doing),
    [{ base64: cut.toString('base64') }]);

  // Form bodies of the page's hidden fields, with values of any kind.
  ctx.doing('hiddenFields');
  const fields = (timed(() => e.hiddenFields(page)).value || []).slice(0, 50)
    .map(([n, v]) => [n.slice(0, 1000), (rng.chance(0.5) ? mutateText(rng, v, [page]) : v).slice(0, 65536)]);
  fields.push([randomText(rng, 10), randomText(rng, 40)]);
  const body = fields.map(([n, v]) => `${expectedPart(n)}=${expectedPart(v)}`).join('&');
  keep(probe('encodeForm', [fields], (s) => (s === body ? null : 'not the ISO-8859-1 form body'), slowMs, ctx.doing), [fields]);

  return found;
}

module.exports = { setup, iteration, probe };
