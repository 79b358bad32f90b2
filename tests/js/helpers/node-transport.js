'use strict';
// A transport for the portal engine over Node's https, against one host of the simulated
// agency: what the browser transport does in the agency's page (cookies of the session,
// redirects followed within the page's origin, ISO-8859-1 forms, windows-1252 pages),
// trusting only the certificate made for the run and talking only to loopback.

const { decodePage } = require('../../../engine/engine.js');
const fs = require('node:fs');
const https = require('node:https');

const MAX_REDIRECTS = 10;
const TIMEOUT_MS = 20000;

class TransportError extends Error {
  constructor(code, message) {
    super(message === undefined || message === null || message === '' ? code : String(message));
    this.name = 'EngineError';
    this.code = code;
  }
}

/**
 * A cookie jar shared by the transports of the four hosts, keyed by host:port, so that
 * each host gets back only its own cookies.
 */
function createJar() {
  const byAuthority = new Map(); // "host:port" -> Map(name -> {value, path})

  function store(url, setCookie) {
    const list = Array.isArray(setCookie) ? setCookie : setCookie ? [setCookie] : [];
    const cookies = byAuthority.get(url.host) || new Map();
    byAuthority.set(url.host, cookies);
    for (const line of list) {
      const [pair, ...attrs] = line.split(';');
      const eq = pair.indexOf('=');
      if (eq <= 0) continue;
      const name = pair.slice(0, eq).trim();
      const value = pair.slice(eq + 1).trim();
      let path = '/';
      let remove = false;
      for (const attr of attrs) {
        const [k, v = ''] = attr.split('=').map((s) => s.trim());
        if (/^path$/i.test(k) && v.startsWith('/')) path = v;
        if (/^max-age$/i.test(k) && Number(v) <= 0) remove = true;
        if (/^expires$/i.test(k) && Date.parse(v) < Date.now()) remove = true;
      }
      if (remove) cookies.delete(`${name};${path}`);
      else cookies.set(`${name};${path}`, { name, value, path });
    }
  }

  function header(url) {
    const cookies = byAuthority.get(url.host);
    if (!cookies) return '';
    const inPath = (p) => url.pathname === p || url.pathname.startsWith(p.endsWith('/') ? p : `${p}/`);
    return [...cookies.values()].filter((c) => inPath(c.path)).map((c) => `${c.name}=${c.value}`).join('; ');
  }

  const names = (authority) => [...(byAuthority.get(authority) || new Map()).values()].map((c) => c.name);
  const clear = () => byAuthority.clear();
  return { store, header, names, clear };
}

/** Form body in ISO-8859-1, as the portal expects; other characters become "?". */
function encodeForm(fields) {
  const part = (value) => {
    let out = '';
    for (const ch of String(value ?? '')) {
      const code = ch.codePointAt(0);
      if (/[A-Za-z0-9*\-._]/.test(ch)) out += ch;
      else if (ch === ' ') out += '+';
      else if (code < 256) out += `%${code.toString(16).toUpperCase().padStart(2, '0')}`;
      else out += '%3F';
    }
    return out;
  };
  return (fields || []).map(([name, value]) => `${part(name)}=${part(value)}`).join('&');
}

// windows-1252 by the WHATWG table (what a browser does for "iso-8859-1"), written out
// because Node's own TextDecoder gives the C1 controls for the bytes 0x80-0x9F.
const HIGH = '\u20ac\u0081\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\u008d\u017d\u008f'
  + '\u0090\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u009d\u017e\u0178';

/** @param {Uint8Array} bytes */
function decodeCp1252(bytes) {
  let out = '';
  for (let i = 0; i < bytes.length; i += 8192) {
    const piece = bytes.subarray(i, Math.min(bytes.length, i + 8192));
    out += String.fromCharCode.apply(null, Array.from(piece, (b) => (b >= 0x80 && b <= 0x9f ? HIGH.charCodeAt(b - 0x80) : b)));
  }
  return out;
}
const decoder = { decode: decodeCp1252 };

/** One loopback HTTPS exchange, without following redirects. */
function exchange(agent, url, { method = 'GET', headers = {}, body = null, timeoutMs = TIMEOUT_MS } = {}) {
  if (url.protocol !== 'https:' || url.hostname !== '127.0.0.1') {
    return Promise.reject(new TransportError('SESSION', `refused: ${url.href} is not a loopback agency address`));
  }
  return new Promise((resolve, reject) => {
    const req = https.request(url, { method, headers, agent }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks), url }));
      res.on('error', (err) => reject(new TransportError('SESSION', err.message)));
    });
    req.setTimeout(timeoutMs, () => req.destroy(new Error(`no answer in ${timeoutMs} ms`)));
    req.on('error', (err) => reject(new TransportError('SESSION', err.message)));
    if (body) req.write(body);
    req.end();
  });
}

/** The agent that trusts only the run's certificate. */
function agentFor(config) {
  return new https.Agent({ ca: fs.readFileSync(config.trust.certificate), keepAlive: false });
}

/**
 * Follows redirects; `within` set keeps them inside one authority, as a page's fetch
 * does (a cross-origin hop fails there, and here it fails with SESSION).
 */
async function follow(agent, jar, start, init, within) {
  let url = start;
  let { method, body } = init;
  let headers = { ...(init.headers || {}) };
  for (let hop = 0; ; hop += 1) {
    const cookie = jar.header(url);
    const sent = { ...headers, ...(cookie ? { Cookie: cookie } : {}) };
    if (body) sent['Content-Length'] = Buffer.byteLength(body);
    const res = await exchange(agent, url, { method, headers: sent, body, timeoutMs: init.timeoutMs });
    jar.store(url, res.headers['set-cookie']);
    if (![301, 302, 303, 307, 308].includes(res.status) || !res.headers.location) return res;
    if (hop >= MAX_REDIRECTS) throw new TransportError('SESSION', `too many redirects at ${url.href}`);
    const next = new URL(res.headers.location, url);
    if (within && next.host !== within) throw new TransportError('SESSION', next.href);
    if (res.status !== 307 && res.status !== 308) {
      method = 'GET';
      body = null;
      headers = Object.fromEntries(Object.entries(headers).filter(([k]) => k.toLowerCase() !== 'content-type'));
    }
    url = next;
  }
}

/**
 * The engine's transport for one host role of the simulated agency.
 * @param {{config: object, role: 'telematic'|'sister'|'login'|'portal', jar: ReturnType<typeof createJar>, agent?: https.Agent}} options
 */
function createNodeTransport({ config, role, jar, agent = agentFor(config) }) {
  const authority = config.hosts[role];
  if (!authority) throw new Error(`no host for ${role}`);
  const origin = `https://${authority}`;

  async function send(path, fields) {
    const url = new URL(path, origin);
    const init = fields
      ? { method: 'POST', headers: { 'Content-Type': 'application/x-www-form-urlencoded' }, body: encodeForm(fields) }
      : { method: 'GET', body: null };
    const res = await follow(agent, jar, url, init, authority);
    if (res.url.host !== authority || /login/i.test(res.url.pathname)) throw new TransportError('SESSION', res.url.href);
    if (res.status < 200 || res.status > 299) throw new TransportError('HTTP', String(res.status));
    const type = res.headers['content-type'] || '';
    return { bytes: new Uint8Array(res.body), contentType: type.split(';')[0], charsetHeader: type };
  }

  // Pages are read in the charset they are sent in, as the engine's browser transport reads them.
  const page = (answer) => decodePage(answer.bytes, answer.charsetHeader);
  return {
    origin,
    get: async (path) => page(await send(path)),
    post: async (path, fields) => page(await send(path, fields || [])),
    bytes: (path, fields) => send(path, fields),
  };
}

/**
 * What a browser window does when it loads an address: redirects followed to any host,
 * cookies kept. Answers the final address, status and page text.
 */
async function navigate({ config, jar, agent = agentFor(config) }, address) {
  const res = await follow(agent, jar, new URL(address), { method: 'GET', body: null }, null);
  const type = String(res.headers['content-type'] || '');
  const text = /utf-8/i.test(type) ? res.body.toString('utf8') : decoder.decode(res.body);
  return { url: res.url.href, status: res.status, text, contentType: type.split(';')[0], body: res.body };
}

/** A request with a JSON body and a JSON answer (the login request of the login page). */
async function postJson({ config, jar, agent = agentFor(config) }, address, value, headers = {}) {
  const url = new URL(address);
  const body = typeof value === 'string' ? value : JSON.stringify(value);
  const res = await follow(agent, jar, url, { method: 'POST', headers: { 'Content-Type': 'application/json', ...headers }, body }, url.host);
  let json = null;
  try { json = JSON.parse(res.body.toString('utf8')); } catch { json = null; }
  return { status: res.status, json, headers: res.headers };
}

module.exports = { createJar, createNodeTransport, navigate, postJson, encodeForm, decodeCp1252, agentFor, TransportError };
