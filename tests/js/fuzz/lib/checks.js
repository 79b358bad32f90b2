'use strict';
// What every harness checks after a call: how it ended, how long it took, and the shape of what
// it gave. A check answers a problem in words, or null when all is well.

const { performance } = require('node:perf_hooks');

/** Runs fn and tells how it ended: {value} or {error}, with the time it took. */
function timed(fn) {
  const started = performance.now();
  try {
    const value = fn();
    return { value, ms: performance.now() - started };
  } catch (error) {
    return { error, ms: performance.now() - started };
  }
}

/** The same for an asynchronous call, given up on (as a finding) after `limitMs`. */
async function timedAsync(fn, limitMs) {
  const started = performance.now();
  let timer;
  const late = new Promise((resolve) => {
    timer = setTimeout(() => resolve({ unsettled: true }), limitMs);
  });
  try {
    const outcome = await Promise.race([
      Promise.resolve().then(fn).then((value) => ({ value }), (error) => ({ error })),
      late,
    ]);
    return { ...outcome, ms: performance.now() - started };
  } finally {
    clearTimeout(timer);
  }
}

const isText = (v) => typeof v === 'string';

/** A plain object whose own keys are exactly `keys` (plus `optional` ones), all texts. */
function textRecord(value, keys, optional = {}) {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return `not an object: ${brief(value)}`;
  for (const k of keys) if (!isText(value[k])) return `field ${k} is ${brief(value[k])}, not text`;
  for (const k of Object.keys(value)) {
    if (keys.includes(k)) continue;
    if (!(k in optional)) return `unexpected field ${k}`;
    const problem = optional[k](value[k]);
    if (problem) return `field ${k}: ${problem}`;
  }
  return null;
}

/** Each element checked by `each`; the first problem, with its index. */
function listOf(value, each) {
  if (!Array.isArray(value)) return `not a list: ${brief(value)}`;
  for (let i = 0; i < value.length; i += 1) {
    const problem = each(value[i]);
    if (problem) return `[${i}] ${problem}`;
  }
  return null;
}

const onlyTrue = (v) => (v === true ? null : `${brief(v)} where only true may stand`);

function brief(value) {
  let s;
  try {
    s = typeof value === 'string' ? JSON.stringify(value) : typeof value === 'undefined' ? 'undefined' : JSON.stringify(value);
  } catch (_notJson) {
    s = String(value);
  }
  if (s === undefined) s = String(value);
  return s.length > 120 ? `${s.slice(0, 120)}…` : s;
}

/** The words of a thrown value: its name, code and first line of its message. */
function describeError(err) {
  if (err === null || typeof err !== 'object') return `thrown ${typeof err}: ${brief(err)}`;
  const name = err.name || (err.constructor && err.constructor.name) || 'Error';
  const code = err.code ? ` [${err.code}]` : '';
  const message = String(err.message === undefined ? err : err.message).split('\n')[0].slice(0, 200);
  return `${name}${code}: ${message}`;
}

/**
 * A finding's key, so that the same fault met many times is told once: kind, function and the
 * words of the problem with numbers and quoted texts taken out.
 */
function signature(f) {
  const words = String(f.message || '').replace(/"(?:[^"\\]|\\.)*"/g, '"…"').replace(/\d+/g, 'N').slice(0, 160);
  return `${f.harness || ''}|${f.kind}|${f.fn}|${words}`;
}

module.exports = { timed, timedAsync, textRecord, listOf, onlyTrue, brief, describeError, signature, isText };
