'use strict';
// The wire of the simulated agency: reading requests (cookies, ISO-8859-1 forms, JSON)
// and writing answers (pages in windows-1252, JSON, bytes, redirects).

const MAX_BODY = 256 * 1024;

// Unicode characters that windows-1252 keeps in the bytes 0x80-0x9F.
const CP1252 = new Map([
  [0x20ac, 0x80], [0x201a, 0x82], [0x0192, 0x83], [0x201e, 0x84], [0x2026, 0x85], [0x2020, 0x86],
  [0x2021, 0x87], [0x02c6, 0x88], [0x2030, 0x89], [0x0160, 0x8a], [0x2039, 0x8b], [0x0152, 0x8c],
  [0x017d, 0x8e], [0x2018, 0x91], [0x2019, 0x92], [0x201c, 0x93], [0x201d, 0x94], [0x2022, 0x95],
  [0x2013, 0x96], [0x2014, 0x97], [0x02dc, 0x98], [0x2122, 0x99], [0x0161, 0x9a], [0x203a, 0x9b],
  [0x0153, 0x9c], [0x017e, 0x9e], [0x0178, 0x9f],
]);

/**
 * Encodes a page as windows-1252; characters it cannot hold become numeric references.
 * @param {string} text
 * @returns {Buffer}
 */
function encodeCp1252(text) {
  const bytes = [];
  for (const ch of text) {
    const code = ch.codePointAt(0);
    if (code < 0x80 || (code >= 0xa0 && code <= 0xff)) bytes.push(code);
    else if (CP1252.has(code)) bytes.push(CP1252.get(code));
    else for (const c of `&#${code};`) bytes.push(c.charCodeAt(0));
  }
  return Buffer.from(bytes);
}

/** Escapes text for HTML content and attribute values. */
function esc(value) {
  return String(value ?? '').replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' }[c]));
}

/** Percent-decoding of one form component, read as ISO-8859-1 bytes. */
function decodeComponent(text) {
  const bytes = [];
  const s = text.replace(/\+/g, ' ');
  for (let i = 0; i < s.length; i += 1) {
    if (s[i] === '%' && /^[0-9a-fA-F]{2}$/.test(s.slice(i + 1, i + 3))) {
      bytes.push(parseInt(s.slice(i + 1, i + 3), 16));
      i += 2;
    } else {
      const code = s.charCodeAt(i);
      bytes.push(code < 256 ? code : 0x3f);
    }
  }
  return Buffer.from(bytes).toString('latin1');
}

/**
 * The pairs of a form body, in order, names repeated as sent.
 * @param {string} body
 * @returns {Array<[string, string]>}
 */
function parseForm(body) {
  if (!body) return [];
  return body.split('&').filter(Boolean).map((part) => {
    const eq = part.indexOf('=');
    return eq < 0 ? [decodeComponent(part), ''] : [decodeComponent(part.slice(0, eq)), decodeComponent(part.slice(eq + 1))];
  });
}

/** @param {string | undefined} header */
function parseCookies(header) {
  const cookies = {};
  for (const part of String(header || '').split(';')) {
    const eq = part.indexOf('=');
    if (eq < 0) continue;
    const name = part.slice(0, eq).trim();
    if (name && !(name in cookies)) cookies[name] = part.slice(eq + 1).trim();
  }
  return cookies;
}

/** Reads the whole body, refusing more than MAX_BODY bytes. */
function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > MAX_BODY) {
        reject(Object.assign(new Error('body too large'), { status: 413 }));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

/** Field accessors over the ordered pairs of a form. */
function formFields(pairs) {
  return {
    pairs,
    names: pairs.map(([name]) => name),
    /** the last value of a name, as servlet containers read a repeated parameter */
    get: (name) => {
      for (let i = pairs.length - 1; i >= 0; i -= 1) if (pairs[i][0] === name) return pairs[i][1];
      return undefined;
    },
    all: (name) => pairs.filter(([n]) => n === name).map(([, v]) => v),
  };
}

/** Answer builders: plain objects that the host writes out. */
const answer = {
  page: (html, status = 200, charset = 'ISO-8859-1') => ({ status, type: `text/html;charset=${charset}`, html, charset }),
  json: (value, status = 200) => ({ status, type: 'application/json;charset=UTF-8', body: Buffer.from(JSON.stringify(value)) }),
  bytes: (body, type, status = 200, extra = {}) => ({ status, type, body, headers: extra }),
  redirect: (location, status = 302) => ({ status, location }),
};

module.exports = { encodeCp1252, esc, parseForm, parseCookies, readBody, formFields, answer, decodeComponent };
