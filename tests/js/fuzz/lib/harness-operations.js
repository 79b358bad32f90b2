'use strict';
// The engine's operations over a transport that answers mutated pages of the simulated agency,
// fails now and then as the browser transport does, and sometimes is cancelled. Every failure must
// be an EngineError with a code of the engine's table; every answer must be plain JSON data of the
// operation's shape.
const e = require('../../../../engine/engine.js');
const { recording } = require('./corpus.js');
const { mutateText, mutateBytes, mutateJson, randomText } = require('./mutate.js');
const { timedAsync, textRecord, listOf, onlyTrue, brief, describeError, signature, isText } = require('./checks.js');

/** The codes the engine raises (its table of failures). */
const CODES = new Set([
  'CANCELLED', 'OFFLINE', 'SESSION', 'HTTP', 'UNAVAILABLE', 'INVALID_CODE', 'UNEXPECTED_PAGE', 'OFFICE_NOT_FOUND',
  'MUNICIPALITY_NOT_FOUND', 'PROPERTY_NOT_FOUND', 'PORTAL_MESSAGE', 'REQUEST_REJECTED', 'UNKNOWN_KIND', 'UNKNOWN_JOB',
  'ENGINE',
]);
// What the browser transport fails with.
const TRANSPORT_CODES = ['HTTP', 'SESSION', 'OFFLINE'];
// More requests than any operation needs on any page: beyond it the operation is running away.
const MAX_REQUESTS = 3000;

const UNIT_KEYS = ['registry', 'ownership', 'municipality', 'section', 'sheet', 'parcel', 'sub', 'provinceCode', 'provinceName'];
const unitCheck = (u) => {
  const keys = u && u.registry === 'T'
    ? [...UNIT_KEYS, 'quality', 'class', 'area', 'landIncome', 'farmIncome']
    : [...UNIT_KEYS, 'address', 'zone', 'category', 'class', 'size', 'income'];
  return textRecord(u, keys, { suppressed: onlyTrue, partial: onlyTrue });
};
const office = (o) => textRecord(o, ['value', 'code', 'name']);
const municipality = (m) => textRecord(m, ['value', 'code', 'name'], { hasSections: () => null }) ||
  (typeof m.hasSections === 'boolean' ? null : 'hasSections is not a boolean');
const request = (r) => textRecord(r, ['id', 'requestedAt', 'subject', 'status']);
const dataUrl = (v) => (isText(v) && /^data:[^;,]*;base64,[A-Za-z0-9+/]*={0,2}$/.test(v) ? null : `image ${brief(v)} is not a data URL`);
const captchaAnswer = (v) => textRecord(v, ['status'], { image: dataUrl, wrong: () => null }) ||
  (typeof v.wrong === 'boolean' ? null : 'wrong is not a boolean') || (v.image === undefined ? 'no image' : null);

function visuraAnswer(v) {
  if (!v || typeof v !== 'object') return `not an answer: ${brief(v)}`;
  if (v.status === 'captcha') return captchaAnswer(v);
  if (v.status === 'pending') return listOf(v.before, (id) => (isText(id) ? null : `${brief(id)} is not text`));
  if (v.status !== 'ok') return `status ${brief(v.status)}`;
  const problem = textRecord(v, ['status', 'pdfBase64', 'requestId', 'requestedAt'], { reused: () => null });
  if (problem) return problem;
  if (typeof v.reused !== 'boolean') return 'reused is not a boolean';
  if (Buffer.from(v.pdfBase64, 'base64').subarray(0, 4).toString('latin1') !== '%PDF') return 'the download is not a PDF';
  return null;
}

const SHAPES = {
  account: (v) => textRecord(v, [], { code: (c) => (c === null || isText(c) ? null : `${brief(c)}`) }),
  risultanzeSearch: (v) => {
    const problem = textRecord(v, ['code'], { subjects: () => null, properties: () => null, updatedAt: () => null });
    if (problem) return problem;
    return listOf(v.subjects, (s) => textRecord(s, s && s.kind === 'person'
      ? ['id', 'kind', 'name', 'birthPlace', 'birthDate', 'code'] : ['id', 'kind', 'name', 'seat', 'code'])) ||
      listOf(v.properties, (p) => {
        if (!p || typeof p !== 'object') return `${brief(p)}`;
        for (const [k, x] of Object.entries(p)) if (!isText(x)) return `${k} is ${brief(x)}`;
        return null;
      }) ||
      (v.updatedAt && typeof v.updatedAt === 'object' && Object.values(v.updatedAt).every(isText) ? null : 'updatedAt');
  },
  sisterOffices: (v) => listOf(v, office),
  sisterMunicipalities: (v) => listOf(v, municipality),
  sisterUnits: (v) => (isText(v) ? null : listOf(v, unitCheck)),
  sisterVisura: visuraAnswer,
  sisterCollect: visuraAnswer,
  sisterCaptcha: (v) => textRecord(v, [], { image: dataUrl }) || (v.image === undefined ? 'no image' : null),
  sisterRequests: (v) => (isText(v) ? null : listOf(v, request)),
  publicOffices: (v) => listOf(v, office),
  publicMunicipalities: (v) => (v && v.status === 'captcha' ? captchaAnswer(v)
    : textRecord(v, ['status'], { municipalities: (m) => listOf(m, municipality) }) || (v.status === 'ok' ? null : `status ${brief(v.status)}`)),
  publicUnits: (v) => (v && v.status === 'captcha' ? captchaAnswer(v)
    : textRecord(v, ['status'], { units: (u) => listOf(u, unitCheck) }) || (v.status === 'ok' ? null : `status ${brief(v.status)}`)),
  publicCaptcha: (v) => textRecord(v, [], { image: dataUrl }) || (v.image === undefined ? 'no image' : null),
};

/** Whether a value is plain JSON data that survives the bridge unchanged. */
function jsonProblem(value, where = 'answer', depth = 0) {
  if (depth > 60) return `${where} nests too deep`;
  if (value === null || typeof value === 'string' || typeof value === 'boolean') return null;
  if (typeof value === 'number') return Number.isFinite(value) ? null : `${where} is ${value}`;
  if (Array.isArray(value)) {
    for (let i = 0; i < value.length; i += 1) {
      const p = jsonProblem(value[i], `${where}[${i}]`, depth + 1);
      if (p) return p;
    }
    return null;
  }
  if (typeof value === 'object') {
    const proto = Object.getPrototypeOf(value);
    if (proto !== Object.prototype && proto !== null) return `${where} is a ${proto.constructor && proto.constructor.name}`;
    for (const [k, v] of Object.entries(value)) {
      if (v === undefined) return `${where}.${k} is undefined`;
      const p = jsonProblem(v, `${where}.${k}`, depth + 1);
      if (p) return p;
    }
    return null;
  }
  return `${where} is a ${typeof value}`;
}

async function setup(options = {}) {
  const rec = recording();
  const byKey = new Map();
  for (const x of rec.exchanges) {
    const key = `${x.op} ${x.path}`;
    if (!byKey.has(key)) byKey.set(key, []);
    byKey.get(key).push(x);
  }
  const downloads = rec.exchanges.filter((x) => x.bytes).map((x) => Buffer.from(x.bytes, 'base64'));
  return { rec, byKey, downloads, seen: new Set(), hangMs: options.operationMs || 5000 };
}

/** The transport of one iteration: every answer drawn from the iteration's stream. */
function fuzzTransport(ctx, rng, log, callIndex) {
  const { rec } = ctx;
  let count = 0;
  // The answers the agency gave to this very operation, by request, in the order they came.
  const own = new Map();
  for (const x of rec.exchanges) {
    if (x.call !== callIndex) continue;
    const key = `${x.op} ${x.path}`;
    if (!own.has(key)) own.set(key, []);
    own.get(key).push(x);
  }
  const asked = new Map();
  // Some iterations meet a portal that is nearly right, so that operations walk their whole way.
  const hostility = rng.pick([0.03, 0.15, 0.55]);
  const pageOf = (x) => rec.pages[x.page];
  const mutatedPage = (text) => (rng.chance(hostility) ? mutateText(rng, text, rec.pages) : text);
  const answer = async (op, requestPath) => {
    count += 1;
    log.requests = count;
    if (count > MAX_REQUESTS) {
      log.runaway = true;
      throw new e.EngineError('HTTP', 'the fuzzing transport stops a runaway operation');
    }
    await null;
    const key = `${op} ${requestPath}`;
    const recorded = ctx.byKey.get(key) || [];
    const mine = own.get(key) || [];
    const nth = asked.get(key) || 0;
    asked.set(key, nth + 1);
    const odd = Math.round(hostility * 40);
    const choice = rng.weighted([[72, 'recorded'], [odd, 'other'], [odd / 2 + 1, 'failure'], [odd / 4 + 1, 'empty'], [odd / 4 + 1, 'noise'], [8, 'same']]);
    let x = null;
    if (choice === 'recorded' && mine.length && rng.chance(0.7)) x = mine[Math.min(nth, mine.length - 1)];
    else if (choice === 'recorded' && recorded.length) x = rng.pick(recorded);
    else if (choice === 'failure') throw new e.EngineError(rng.pick(TRANSPORT_CODES), rng.pick(['500', '', 'https://127.0.0.1/login', randomText(rng, 20)]));
    else if (choice === 'same' && (mine.length || recorded.length)) x = mine.length ? mine[Math.min(nth, mine.length - 1)] : recorded[0];
    if (x && x.error) throw new e.EngineError(x.error.code, x.error.message);
    let text = null;
    let bytes = null;
    let contentType = '';
    if (x && x.page !== undefined) text = choice === 'same' ? pageOf(x) : mutatedPage(pageOf(x));
    else if (x && x.bytes !== undefined) {
      bytes = Buffer.from(x.bytes, 'base64');
      contentType = x.contentType;
      if (rng.chance(hostility)) bytes = Buffer.from(mutateBytes(rng, bytes, ctx.downloads));
      if (rng.chance(0.1)) contentType = rng.pick(['', 'text/html', 'image/png', 'image/gif', 'application/octet-stream', 'IMAGE/JPEG']);
    } else if (choice === 'empty') text = '';
    else if (choice === 'noise') text = randomText(rng, 2000);
    else text = mutatedPage(rng.pick(rec.pages));
    if (op === 'bytes') {
      if (bytes === null) {
        bytes = Buffer.from(text, 'latin1');
        contentType = rng.pick(['text/html', '', 'application/pdf']);
      }
      return { bytes: new Uint8Array(bytes), contentType };
    }
    return text !== null ? text : bytes.toString('latin1');
  };
  return {
    get: (p) => answer('get', p),
    post: (p, f) => answer('post', p, f),
    bytes: (p, f) => answer('bytes', p, f),
  };
}

async function iteration(ctx, rng) {
  const { rec } = ctx;
  const callIndex = rng.below(rec.calls.length);
  const call = rec.calls[callIndex];
  const kind = call.kind;
  const payload = rng.chance(0.6) ? mutateJson(rng, call.payload) : call.payload;
  const log = { requests: 0, runaway: false };
  const notes = [];
  const steps = [];
  let http = fuzzTransport(ctx, rng, log, callIndex);
  if (rng.chance(0.5)) http = e.traced(http, (n) => notes.push(n));
  const cancelAt = rng.chance(0.1) ? rng.below(12) : -1;
  let asked = 0;
  const home = rec.pages[rec.home];
  const engine = e.createEngine(http, {
    progress: (s) => steps.push(s),
    cancelled: () => {
      asked += 1;
      return cancelAt >= 0 && asked > cancelAt;
    },
    page: () => (rng.chance(0.5) ? mutateText(rng, home, rec.pages) : home),
  });
  ctx.doing(kind);
  const run = await timedAsync(() => engine[kind](payload), ctx.hangMs);
  if (ctx.outcomes) {
    // How far the operations got, for whoever tunes the transport.
    const outcome = run.unsettled ? 'unsettled' : run.error !== undefined ? (run.error && run.error.code) || 'error' : (run.value && run.value.status) || 'ok';
    const key = `${kind} ${outcome}`;
    ctx.outcomes.set(key, (ctx.outcomes.get(key) || 0) + 1);
  }
  const findings = [];
  const add = (f) => {
    const finding = { ...f, fn: kind, requests: log.requests };
    const key = signature({ ...finding, harness: 'harness-operations' });
    if (!ctx.seen.has(key)) {
      ctx.seen.add(key);
      // The whole iteration replays from the seed; the payload is what a person reads first.
      finding.input = { kind, payload };
    } else finding.repeat = true;
    findings.push(finding);
  };
  if (run.unsettled) add({ kind: 'hang', message: `not settled within ${ctx.hangMs} ms` });
  else if (log.runaway) add({ kind: 'runaway', message: `more than ${MAX_REQUESTS} requests` });
  else if (run.error !== undefined) {
    const err = run.error;
    if (!(err instanceof e.EngineError) || !CODES.has(err.code) || !isText(err.message)) {
      add({ kind: 'throw', message: describeError(err), stack: err && err.stack });
    } else if (kind.startsWith('public') && err.code === 'SESSION') {
      add({ kind: 'code', message: 'a public-service job failed with SESSION' });
    } else if (cancelAt < 0 && err.code === 'CANCELLED') {
      add({ kind: 'code', message: 'CANCELLED without a cancellation' });
    }
  } else {
    const problem = jsonProblem(run.value) || SHAPES[kind](run.value);
    if (problem) add({ kind: 'shape', message: problem });
  }
  for (const s of steps) {
    const problem = jsonProblem(s, 'progress step');
    if (problem) {
      add({ kind: 'shape', message: problem });
      break;
    }
  }
  for (const n of notes) {
    const problem = jsonProblem(n, 'request note') ||
      (n.method === 'GET' || n.method === 'POST' ? null : `request note method ${brief(n.method)}`);
    if (problem) {
      add({ kind: 'shape', message: problem });
      break;
    }
  }
  return findings;
}

module.exports = { setup, iteration, CODES, jsonProblem };
