'use strict';
// toBase64 of a 5 MB download against Node's native Buffer encoder: under Node (Buffer), and the
// table it falls back on where the platform has no encoder (a context without Buffer nor
// Uint8Array toBase64). Prints the times and the ratios to Buffer. In WebKit itself (the page's
// own encoder, in a page and in the real portal window): bench/engine-base64-app.mjs.
const crypto = require('node:crypto');
const fs = require('node:fs');
const vm = require('node:vm');
const { toBase64 } = require('../engine/engine.js');

const SIZE = 5 * 1024 * 1024;
const bytes = new Uint8Array(crypto.randomBytes(SIZE));

/** The engine's exports in a fresh context holding only `globals`. */
function engineWith(globals) {
  const sandbox = { module: { exports: {} }, ...globals };
  vm.createContext(sandbox);
  vm.runInContext(fs.readFileSync(require.resolve('../engine/engine.js'), 'utf8'), sandbox);
  return sandbox.module.exports;
}

function best(fn, runs = 7) {
  let out = Infinity;
  let result;
  fn(); // warm up
  for (let i = 0; i < runs; i += 1) {
    const started = process.hrtime.bigint();
    result = fn();
    out = Math.min(out, Number(process.hrtime.bigint() - started) / 1e6);
  }
  return { ms: out, result };
}

const native = best(() => Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength).toString('base64'));
const ways = [
  ['toBase64 (Node: Buffer)', toBase64],
  ['toBase64 (table)', engineWith({}).toBase64],
];
const figure = (name, amount, unit, target = '—', holds = '—') =>
  console.log(['FIGURE', name, amount, unit, target, holds].join('\t'));
console.log(`bytes: ${SIZE}`);
console.log(`Buffer: ${native.ms.toFixed(1)} ms (${(SIZE / 1024 / 1024 / (native.ms / 1000)).toFixed(0)} MB/s)`);
figure('Buffer base64 5 MB', native.ms.toFixed(1), 'ms');
for (const [name, encode] of ways) {
  const timed = best(() => encode(bytes));
  const ratio = timed.ms / native.ms;
  if (timed.result !== native.result) console.log(`MISMATCH: ${name} differs from Buffer`);
  console.log(`${name}: ${timed.ms.toFixed(1)} ms, ${ratio.toFixed(2)}× Buffer`);
  figure(`${name} 5 MB`, timed.ms.toFixed(1), 'ms');
  figure(`${name} / Buffer`, ratio.toFixed(2), '×', name.includes('table') ? '—' : '≤ 5', name.includes('table') ? '—' : (ratio <= 5 ? 'yes' : 'no'));
}
