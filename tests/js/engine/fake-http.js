'use strict';
// Test doubles at the engine's boundary: saved pages and a scripted transport.
const fs = require('node:fs');
const path = require('node:path');

const FIXTURES = path.join(__dirname, 'fixtures');

/** The text of a saved page under fixtures/. */
function page(name) {
  return fs.readFileSync(path.join(FIXTURES, name), 'utf8');
}

/** A download answer as the transport gives it. */
function download(textOrBytes, contentType = 'application/pdf') {
  const bytes = typeof textOrBytes === 'string' ? new Uint8Array(Buffer.from(textOrBytes, 'latin1')) : textOrBytes;
  return { bytes, contentType };
}

/**
 * A transport that expects exactly the requests of `steps`, in order: each step is
 * [operation, path, reply], the reply a page, a download, an Error to fail with, or a function of
 * the fields giving one of those. Every call is recorded in `calls`.
 */
function scripted(steps) {
  const calls = [];
  let next = 0;
  const handle = async (op, requestPath, fields) => {
    calls.push(fields === undefined ? { op, path: requestPath } : { op, path: requestPath, fields });
    const step = steps[next];
    next += 1;
    if (!step) throw new Error(`unexpected request ${op} ${requestPath}`);
    const [wantOp, wantPath, reply] = step;
    if (wantOp !== op || wantPath !== requestPath) {
      throw new Error(`request ${next}: expected ${wantOp} ${wantPath}, got ${op} ${requestPath}`);
    }
    const answer = typeof reply === 'function' ? reply(fields) : reply;
    if (answer instanceof Error) throw answer;
    return answer;
  };
  return {
    calls,
    get: (p) => handle('get', p),
    post: (p, f) => handle('post', p, f),
    bytes: (p, f) => handle('bytes', p, f),
    remaining: () => steps.length - next,
    /** The requests as "op path" lines, for comparing the order. */
    trail: () => calls.map((c) => `${c.op} ${c.path}`),
    fieldsOf: (i) => calls[i].fields,
  };
}

const PDF = '%PDF-1.4\n% test visura\n%%EOF\n';

module.exports = { page, download, scripted, PDF };
