'use strict';
// Answers of the two map services: JSON with the CORS headers that a page on the
// application's own scheme needs, errors as {error: {code, message}}, and the origin of the
// service as its own socket tells it.

const CORS = {
  'Access-Control-Allow-Origin': '*',
  'Access-Control-Allow-Methods': 'GET, HEAD, OPTIONS',
  'Access-Control-Max-Age': '600',
};

function send(req, res, status, type, body, extra = {}) {
  const bytes = Buffer.isBuffer(body) ? body : Buffer.from(body, 'utf8');
  res.writeHead(status, { ...CORS, 'Content-Type': type, 'Content-Length': bytes.length, ...extra });
  res.end(req.method === 'HEAD' ? undefined : bytes);
}

function json(req, res, status, value) {
  send(req, res, status, 'application/json; charset=utf-8', JSON.stringify(value), { 'Cache-Control': 'no-store' });
}

function fail(req, res, status, code, message) {
  json(req, res, status, { error: { code, message } });
}

/**
 * Wraps a route so that every request gets an answer: OPTIONS and methods other than GET
 * are settled here, and a fault inside the route becomes a 500 with its words.
 * @param {(req, res, url: URL) => void} route
 */
function handler(name, route) {
  return (req, res) => {
    try {
      if (req.method === 'OPTIONS') {
        res.writeHead(204, CORS);
        res.end();
        return;
      }
      if (req.method !== 'GET' && req.method !== 'HEAD') {
        fail(req, res, 405, 'METHOD_NOT_ALLOWED', `${name}: ${req.method} is not served`);
        return;
      }
      const url = new URL(req.url, 'http://service.invalid');
      route(req, res, url);
    } catch (err) {
      if (!res.headersSent) fail(req, res, 500, 'INTERNAL', `${name}: ${err && err.message}`);
      else res.destroy(err);
    }
  };
}

/** The base address of the service that took a request, from its socket, never the Host header. */
function socketOrigin(req) {
  const socket = req.socket;
  let address = String(socket.localAddress || '127.0.0.1').replace(/^::ffff:/, '');
  if (address.includes(':')) address = `[${address}]`;
  return `${socket.encrypted ? 'https' : 'http'}://${address}:${socket.localPort}`;
}

/** z/x/y of a tile address, or null when they are not numbers of one tile. */
function tileAddress(z, x, y, maxZoom = 22) {
  if (![z, x, y].every((v) => /^\d{1,8}$/.test(v))) return null;
  const [zn, xn, yn] = [Number(z), Number(x), Number(y)];
  if (zn > maxZoom || xn >= 2 ** zn || yn >= 2 ** zn) return null;
  return { z: zn, x: xn, y: yn };
}

/** A small cache of built tiles: the oldest goes first once it is full. */
function tileCache(limit = 4096) {
  const kept = new Map();
  return (key, build) => {
    if (kept.has(key)) return kept.get(key);
    const value = build();
    kept.set(key, value);
    if (kept.size > limit) kept.delete(kept.keys().next().value);
    return value;
  };
}

const PROTOBUF = 'application/x-protobuf';

module.exports = { send, json, fail, handler, socketOrigin, tileAddress, tileCache, PROTOBUF };
