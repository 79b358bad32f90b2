'use strict';
// toBase64 of a 5 MB download against Node's native Buffer encoder; prints both times and the ratio.
const crypto = require('node:crypto');
const { toBase64 } = require('../engine/engine.js');

const SIZE = 5 * 1024 * 1024;
const bytes = new Uint8Array(crypto.randomBytes(SIZE));

function best(fn, runs = 7) {
  let out = Infinity;
  let result;
  for (let i = 0; i < runs; i += 1) {
    const started = process.hrtime.bigint();
    result = fn();
    out = Math.min(out, Number(process.hrtime.bigint() - started) / 1e6);
  }
  return { ms: out, result };
}

toBase64(bytes); // warm up
const engine = best(() => toBase64(bytes));
const native = best(() => Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength).toString('base64'));
if (engine.result !== native.result) console.log('MISMATCH: the two encodings differ');
console.log(`bytes: ${SIZE}`);
console.log(`toBase64: ${engine.ms.toFixed(1)} ms (${(SIZE / 1024 / 1024 / (engine.ms / 1000)).toFixed(0)} MB/s)`);
console.log(`Buffer:   ${native.ms.toFixed(1)} ms (${(SIZE / 1024 / 1024 / (native.ms / 1000)).toFixed(0)} MB/s)`);
console.log(`ratio toBase64/Buffer: ${(engine.ms / native.ms).toFixed(2)}`);
const figure = (name, amount, unit, target = '—', holds = '—') =>
  console.log(['FIGURE', name, amount, unit, target, holds].join('\t'));
figure('toBase64 5 MB', engine.ms.toFixed(1), 'ms');
figure('Buffer base64 5 MB', native.ms.toFixed(1), 'ms');
figure('toBase64 / Buffer', (engine.ms / native.ms).toFixed(2), '×');
