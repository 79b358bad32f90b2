  // ---------------------------------------------------------------------------------------------
  // Transport and encoding

  function encodePart(value) {
    let out = '';
    for (const ch of text(value)) {
      const c = ch.codePointAt(0);
      if ((c >= 65 && c <= 90) || (c >= 97 && c <= 122) || (c >= 48 && c <= 57) ||
        c === 42 || c === 45 || c === 46 || c === 95) out += ch;
      else if (c === 32) out += '+';
      else if (c < 256) out += '%' + (c < 16 ? '0' : '') + c.toString(16).toUpperCase();
      else out += '%3F';
    }
    return out;
  }

  /**
   * The body of a form post, ISO-8859-1 percent-encoded, pairs in the order given.
   * @param {[string, unknown][]} fields
   */
  function encodeForm(fields) {
    return (fields || []).map(([name, value]) => encodePart(name) + '=' + encodePart(value)).join('&');
  }

  const B64_CODES = Array.from('ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/', (c) => c.charCodeAt(0));
  // Two Base64 characters for every 12 bits, stored so that a 16-bit write puts them in text order.
  const LITTLE_ENDIAN = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;
  const B64_PAIRS = new Uint16Array(4096);
  for (let i = 0; i < 4096; i += 1) {
    const first = B64_CODES[i >> 6];
    const second = B64_CODES[i & 63];
    B64_PAIRS[i] = LITTLE_ENDIAN ? first | (second << 8) : (first << 8) | second;
  }

  function asBytes(bytes) {
    if (bytes instanceof ArrayBuffer || Object.prototype.toString.call(bytes) === '[object ArrayBuffer]') {
      return new Uint8Array(bytes);
    }
    if (ArrayBuffer.isView(bytes)) return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    return Uint8Array.from(bytes || []);
  }

  /** One character for every byte (ISO-8859-1), in slices small enough for any argument limit. */
  function charText(codes, length) {
    let out = '';
    for (let i = 0; i < length; i += 8192) {
      out += String.fromCharCode.apply(null, codes.subarray(i, Math.min(length, i + 8192)));
    }
    return out;
  }

  let asciiDecoder = null;

  function asciiText(codes, length) {
    if (asciiDecoder === null) {
      asciiDecoder = typeof root.TextDecoder === 'function' ? new root.TextDecoder() : false;
    }
    return asciiDecoder ? asciiDecoder.decode(codes.subarray(0, length)) : charText(codes, length);
  }

  /**
   * Standard Base64 with padding. The platform's own encoder where there is one (Node's Buffer; a
   * page's Uint8Array toBase64, many times quicker there than btoa over binary strings, whose
   * making costs more than the table below), else built here from the table.
   * @param {Uint8Array|ArrayBuffer|number[]} input
   */
  function toBase64(input) {
    const bytes = asBytes(input);
    const Buffer = root.Buffer;
    if (typeof Buffer === 'function' && typeof Buffer.from === 'function') {
      return Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength).toString('base64');
    }
    if (typeof bytes.toBase64 === 'function') return bytes.toBase64();
    return tableBase64(bytes);
  }

  /**
   * Standard Base64 with padding, built in pieces of 32,768 bytes (the few bytes that do not fill
   * a group of three at the end of a piece are carried into the next).
   * @param {Uint8Array} bytes
   */
  function tableBase64(bytes) {
    const n = bytes.length;
    const pieces = [];
    // Room for one piece plus a carried group and the padded end, in whole 16-bit pairs.
    const codes = new Uint8Array((Math.ceil((BASE64_PIECE + 2) / 3) + 1) * 4);
    const pairs = new Uint16Array(codes.buffer);
    let pos = 0;
    for (let pieceEnd = Math.min(n, BASE64_PIECE); pos < n; pieceEnd = Math.min(n, pieceEnd + BASE64_PIECE)) {
      let p = 0;
      while (pos + 3 <= pieceEnd) {
        const v = (bytes[pos] << 16) | (bytes[pos + 1] << 8) | bytes[pos + 2];
        pairs[p] = B64_PAIRS[v >> 12];
        pairs[p + 1] = B64_PAIRS[v & 4095];
        p += 2;
        pos += 3;
      }
      let o = p * 2;
      if (pieceEnd === n && pos < n) {
        const rest = n - pos;
        const v = (bytes[pos] << 16) | (rest === 2 ? bytes[pos + 1] << 8 : 0);
        codes[o] = B64_CODES[v >> 18];
        codes[o + 1] = B64_CODES[(v >> 12) & 63];
        codes[o + 2] = rest === 2 ? B64_CODES[(v >> 6) & 63] : 61;
        codes[o + 3] = 61;
        o += 4;
        pos = n;
      }
      pieces.push(asciiText(codes, o));
    }
    return pieces.join('');
  }

  /**
   * A security-code image as a data URL ("image/jpeg" when the answer names no media type).
   * @param {{bytes: Function}} http
   * @param {string} [path]
   */
  async function captchaImage(http, path) {
    const answer = await http.bytes(path || SISTER_CAPTCHA);
    const type = text(answer && answer.contentType) || 'image/jpeg';
    return 'data:' + type + ';base64,' + toBase64(answer.bytes);
  }

  // Bytes 0x80-0x9F as windows-1252 has them (WHATWG); the five it leaves unassigned stay as they are.
  const CP1252 = '\u20ac\u0081\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\u008d\u017d\u008f' +
    '\u0090\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u009d\u017e\u0178';

  /**
   * Decodes a page as windows-1252, the charset the portal's label "iso-8859-1" means. Some
   * platforms' decoders for that label give plain ISO-8859-1, so the C1 range is mapped here.
   * @param {Uint8Array} input
   * @param {{decode: Function}|null} [decoder] a TextDecoder for "iso-8859-1", when there is one
   */
  function decodeWindows1252(input, decoder) {
    const bytes = asBytes(input);
    const s = decoder ? decoder.decode(bytes) : charText(bytes, bytes.length);
    return s.replace(/[\x80-\x9f]/g, (c) => CP1252[c.charCodeAt(0) - 0x80]);
  }

  /** The charset a page is written in: its Content-Type's, else its meta's, else windows-1252. */
  function pageCharset(bytes, contentTypeHeader) {
    const fromHeader = /;\s*charset\s*=\s*["']?([\w.:-]+)/i.exec(text(contentTypeHeader));
    if (fromHeader) return fromHeader[1].toLowerCase();
    // The meta must stand near the top (the first 1024 bytes), as a browser looks for it.
    const head = charText(bytes.subarray(0, Math.min(bytes.length, 1024)), Math.min(bytes.length, 1024));
    const meta = /<meta\b[^>]*?\bcharset\s*=\s*["']?\s*([\w.:-]+)/i.exec(head);
    return meta ? meta[1].toLowerCase() : 'windows-1252';
  }

  const LATIN = /^(?:iso-?8859-1|iso_8859-1|latin-?1|l1|windows-1252|cp1252|x-cp1252|us-ascii|ascii|iso-ir-100|cp819|ibm819)$/;

  /**
   * The text of a page from its bytes in the charset it is sent in; the portal's own
   * "iso-8859-1" is read as windows-1252, as browsers do.
   * @param {Uint8Array|ArrayBuffer} input
   * @param {string} [contentTypeHeader] the whole Content-Type of the answer
   * @param {object} [scope] where TextDecoder is found
   */
  function decodePage(input, contentTypeHeader, scope) {
    const bytes = asBytes(input);
    const charset = pageCharset(bytes, contentTypeHeader);
    const Decoder = (scope || root).TextDecoder;
    const native = typeof Decoder === 'function';
    if (!LATIN.test(charset) && native) {
      let decoder = null;
      try {
        decoder = new Decoder(charset);
      } catch (_unknownLabel) {
        // A label no decoder knows: the portal's usual charset is the best guess left.
      }
      if (decoder) return decoder.decode(bytes);
    }
    return decodeWindows1252(bytes, native ? new Decoder('iso-8859-1') : null);
  }

  function failureText(err) {
    if (err && err.message !== undefined && err.message !== null) return String(err.message);
    return String(err);
  }

  /**
   * The transport of the page: same-origin fetches with the page's cookies.
   * @param {object} [scope] the window (fetch, location, navigator, TextDecoder)
   */
  function browserHttp(scope) {
    const win = scope || root;
    const decode = (answer) => decodePage(answer.bytes, answer.charsetHeader, win);

    // The page's own origin, as the browser has it: never the document's base, which a tag of the
    // page could point elsewhere.
    const pageOrigin = () => text(win.location && win.location.origin).toLowerCase();

    async function send(path, fields) {
      const origin = pageOrigin();
      if (!/^https?:\/\/[^/?#]+$/.test(origin)) throw new EngineError('UNEXPECTED_PAGE', origin);
      // A path of the origin only: "//host/…" would name another host.
      if (!/^\/(?!\/)/.test(text(path))) throw new EngineError('ENGINE', 'not a path: ' + text(path));
      const address = origin + path;
      // Same origin only: a redirect to another origin fails the request instead of being followed.
      const init = { credentials: 'include', redirect: 'follow', mode: 'same-origin' };
      if (fields !== undefined && fields !== null) {
        init.method = 'POST';
        init.headers = { 'Content-Type': 'application/x-www-form-urlencoded' };
        init.body = encodeForm(fields);
      } else {
        init.method = 'GET';
      }
      // A service worker of the page would read every request and answer in its place.
      const workers = win.navigator && win.navigator.serviceWorker;
      if (workers && workers.controller) throw new EngineError('UNEXPECTED_PAGE', 'service worker');
      let response;
      try {
        response = await win.fetch(address, init);
      } catch (err) {
        const offline = win.navigator && win.navigator.onLine === false;
        throw new EngineError(offline ? 'OFFLINE' : 'SESSION', failureText(err));
      }
      const finalUrl = text(response.url);
      if (finalUrl) {
        const m = /^([a-z][a-z0-9+.-]*):\/\/([^/?#]*)([^?#]*)/i.exec(finalUrl);
        const answerOrigin = m ? (m[1] + '://' + m[2].slice(m[2].lastIndexOf('@') + 1)).toLowerCase() : '';
        if (!m || answerOrigin !== origin || /login/i.test(m[3])) throw new EngineError('SESSION', finalUrl);
      }
      if (response.status < 200 || response.status > 299) throw new EngineError('HTTP', String(response.status));
      const bytes = new Uint8Array(await response.arrayBuffer());
      const header = response.headers && response.headers.get ? response.headers.get('content-type') : null;
      const contentType = header ? header.split(';')[0] : '';
      return { bytes, contentType, charsetHeader: header || '' };
    }

    return {
      send,
      get: async (path) => decode(await send(path)),
      post: async (path, fields) => decode(await send(path, fields || [])),
      bytes: send,
    };
  }

  function failureNote(err) {
    const code = err && typeof err.code === 'string' ? err.code : '';
    const message = err && err.message !== undefined && err.message !== null ? String(err.message) : '';
    return [code, message].filter(Boolean).join(' ');
  }

  /**
   * A transport that tells `note` about every request: method, path, field names (never values),
   * time, and the size and summary of the answer or the failure.
   * @param {{get?:Function, post?:Function, bytes?:Function}} http
   * @param {(note: object) => void} note
   */
  function traced(http, note) {
    const tell = (n) => {
      try {
        note(n);
      } catch (_ignored) {
        // Noting must never break the request it describes.
      }
    };
    const wrap = (method, path, fields, call, describe) => async () => {
      const started = Date.now();
      const head = { method, path };
      if (fields !== undefined && fields !== null) head.fields = fields.map((f) => text(f[0]));
      try {
        const answer = await call();
        tell(Object.assign(head, { ms: Math.round(Date.now() - started) }, describe(answer)));
        return answer;
      } catch (err) {
        tell(Object.assign(head, { ms: Math.round(Date.now() - started), error: failureNote(err) }));
        throw err;
      }
    };
    const pageNote = (page) => ({ size: text(page).length, page: pageSummary(page) });
    const out = {};
    if (http.get) out.get = (path) => wrap('GET', path, undefined, () => http.get(path), pageNote)();
    if (http.post) {
      out.post = (path, fields) => wrap('POST', path, fields || [], () => http.post(path, fields), pageNote)();
    }
    if (http.bytes) {
      out.bytes = (path, fields) => {
        const given = fields !== undefined && fields !== null;
        const call = () => (given ? http.bytes(path, fields) : http.bytes(path));
        return wrap(given ? 'POST' : 'GET', path, given ? fields : undefined, call, (a) => ({
          size: a && a.bytes ? asBytes(a.bytes).length : 0,
          page: text(a && a.contentType),
        }))();
      };
    }
    return out;
  }

