'use strict';
// Mutators for pages (text), files (bytes) and lists of lines. Each takes the iteration's random
// stream, so what it makes is fixed by the seed and the iteration's number.

// What the engine's readers look for: marks of the portal's wording, the names of its forms,
// selects and inputs, and the pieces of markup they scan for.
const MARKS = [
  'Elenco Immobili', 'Ult.Aggiornamento:', 'Ult.Aggiornamento: <span>28/11/2026</span>', 'Ufficio provinciale di:',
  'Ufficio provinciale di: <b>MILANO</b>', 'Codice: <strong>F205</strong>', 'Codice:', 'Euro:', 'Euro: 1.022,58',
  'Riepilogo', "PROPRIETA'", 'richiesta acquisita', 'codice di sicurezza', 'nessun immobile', 'non sono stati trovati',
  'Ricerca per immobile', 'Utente:', '<p id="user-info">Utente: <strong>RSSMRA80A01H501U</strong></p>',
  ' id = "user-info" ', '<strong>', '</strong>', '<b>', '</b>', '<span>', '</span>', '<sup>2</sup>', '<sup> 2 </sup>',
  '<!--', '-->', '<script>', '</script>', '<style>', '</style>', '<title>', '</title>', '<tr>', '</tr>', '<td>',
  '</td>', '<th>', '</th>', '<table>', '</table>', '<table id="elencoPregeo">', '<select name="codiceUfficio">',
  '<select name="denomComune">', '<select name="listacom">', '<select name="comuneCat">', '</select>', '<option value="x">',
  '<option value="MILANO Territorio-MI">MILANO', '<option value="F205#MILANO#0">MILANO', '</option>',
  '<form name="VisureIMMForm">', '<form name="VisureSceltaIMMForm">', '<form name="pfCodFiscForm">',
  '<form name="CitizenIMMForm">', '<form name="AcquistaVisureForm">', '</form>', '<div class="errore">', '</div>',
  '<input type="hidden" name="chiaveUtente" value="k">', '<input type="radio" name="idSoggSelez" value="S1">',
  '<input type="radio" name="codProvincia" value="MI, MILANO">', '<input type="radio" name="item_selected" value="T1#MI#1#20261204">',
  '<input type="radio" name="visImmSel" value="F205#MILANO#0#261#92#F##7">', '<input name="inCaptchaChars">',
  '<td headers="header2">', '<td headers="titolarita">', '<td headers="fgl">', '<td headers="sez">ROMA Sez. A</td>',
  '<td headers="zona">Zona 1 Cat. A/2</td>', 'headers="', 'name="', 'value="', "value='", 'value=', 'type=hidden',
  'Sez', 'Sez.', 'Zona', 'Cat.', 'Disponibile', 'Prelevata', 'MAPPA: MILANO(MI) FG. 261 PART. 92',
  'FG. 261 PART. 92 SUB. 7 DI MILANO', 'soppresso', 'Territorio-', '#', '##', '/', 'CHI/5', '0000', '\u0000', '\ufeff',
];

const ENTITIES = [
  '&amp;', '&AMP;', '&lt;', '&gt;', '&quot;', '&apos;', '&nbsp;', '&Igrave;', '&Agrave;', '&copy;', '&#233;', '&#xE8;',
  '&#X20AC;', '&#0;', '&#xD800;', '&#xDFFF;', '&#x10FFFF;', '&#x110000;', '&#99999999999999999999;', '&#xFFFFFFFFFFFF;',
  '&#', '&#x', '&#;', '&#x;', '&', '&;', '&unknown;', '&amp', '&lt', `&${'a'.repeat(5000)};`, `&#${'9'.repeat(400)};`,
];

const BLANKS = [' ', '\t', '\n', '\r\n', '\u00a0', '\u2028', '\u3000', '\f', '\v'];

const NESTERS = [
  ['<div class="errore">', '</div>'], ['<tr>', '</tr>'], ['<td headers="fgl">', '</td>'], ['<table>', '</table>'],
  ['<select name="denomComune">', '</select>'], ['<option value="v">', '</option>'], ['<form name="VisureIMMForm">', '</form>'],
  ['<b>', '</b>'], ['<strong>', '</strong>'], ['<sup>', '</sup>'], ['<!--', '-->'], ['<span>', '</span>'], ['<', '>'],
];

function randomChar(rng) {
  return rng.weighted([
    [6, () => String.fromCharCode(rng.between(32, 126))],
    [2, () => String.fromCharCode(rng.between(0, 31))],
    [2, () => String.fromCharCode(rng.between(128, 255))],
    [1, () => String.fromCharCode(rng.between(0xd800, 0xdfff))],
    [1, () => String.fromCodePoint(rng.between(0x100, 0x10ffff))],
    [3, () => rng.pick('<>/="\'&#;!- ')],
  ])();
}

function randomText(rng, max) {
  let s = '';
  const n = rng.size(max);
  for (let i = 0; i < n; i += 1) s += randomChar(rng);
  return s;
}

const at = (rng, s) => rng.below(s.length + 1);

/** A random [start, end) inside s, usually short. */
function range(rng, s) {
  const start = at(rng, s);
  return [start, Math.min(s.length, start + rng.size(Math.max(1, s.length - start)))];
}

/** The positions of every tag start ("<") in s, at most a few thousand of them. */
function tagStarts(s) {
  const out = [];
  for (let i = s.indexOf('<'); i !== -1 && out.length < 4000; i = s.indexOf('<', i + 1)) out.push(i);
  return out;
}

// A guard on what one mutation may make, so that a run stays within memory and time.
const MAX_PAGE = 3 * 1024 * 1024;

const TEXT_MUTATIONS = {
  splice(rng, s, others) {
    const o = rng.pick(others) || '';
    const [a, b] = range(rng, s);
    const [c, d] = range(rng, o);
    return s.slice(0, a) + o.slice(c, d) + s.slice(b);
  },
  duplicate(rng, s) {
    const [a, b] = range(rng, s);
    const times = rng.chance(0.2) ? rng.size(2000) : 1;
    const piece = s.slice(a, b).repeat(Math.max(1, Math.min(times, Math.floor(MAX_PAGE / Math.max(1, b - a)))));
    const where = at(rng, s);
    return s.slice(0, where) + piece + s.slice(where);
  },
  erase(rng, s) {
    const [a, b] = range(rng, s);
    return s.slice(0, a) + s.slice(b);
  },
  deleteTag(rng, s) {
    const starts = tagStarts(s);
    if (!starts.length) return s;
    const a = rng.pick(starts);
    const gt = s.indexOf('>', a);
    return gt === -1 ? s.slice(0, a) : s.slice(0, a) + s.slice(gt + 1);
  },
  uncloseTag(rng, s) {
    const starts = tagStarts(s);
    if (!starts.length) return s;
    const a = rng.pick(starts);
    if (s[a + 1] === '/' && rng.chance(0.5)) {
      // Drop a closing tag altogether.
      const gt = s.indexOf('>', a);
      return gt === -1 ? s.slice(0, a) : s.slice(0, a) + s.slice(gt + 1);
    }
    const gt = s.indexOf('>', a);
    return gt === -1 ? s : s.slice(0, gt) + s.slice(gt + 1);
  },
  entity(rng, s) {
    const where = at(rng, s);
    return s.slice(0, where) + rng.pick(ENTITIES) + s.slice(where);
  },
  blanks(rng, s) {
    const where = at(rng, s);
    const run = rng.pick(BLANKS).repeat(rng.chance(0.3) ? rng.between(1000, 120000) : rng.size(200) + 1);
    return s.slice(0, where) + run + s.slice(where);
  },
  nest(rng, s) {
    const [open, close] = rng.pick(NESTERS);
    const depth = rng.chance(0.3) ? rng.between(100, 20000) : rng.size(20) + 1;
    const [a, b] = range(rng, s);
    const closed = rng.chance(0.6);
    return s.slice(0, a) + open.repeat(depth) + s.slice(a, b) + (closed ? close.repeat(depth) : '') + s.slice(b);
  },
  mark(rng, s) {
    const where = at(rng, s);
    const n = rng.chance(0.1) ? rng.size(3000) + 1 : 1;
    return s.slice(0, where) + rng.pick(MARKS).repeat(n) + s.slice(where);
  },
  replaceChars(rng, s) {
    if (!s.length) return randomText(rng, 40);
    const chars = s.split('');
    const n = rng.size(32) + 1;
    for (let i = 0; i < n; i += 1) chars[rng.below(chars.length)] = randomChar(rng);
    return chars.join('');
  },
  insertText(rng, s) {
    const where = at(rng, s);
    return s.slice(0, where) + randomText(rng, 200) + s.slice(where);
  },
  flipCase(rng, s) {
    const [a, b] = range(rng, s);
    const piece = s.slice(a, b);
    return s.slice(0, a) + (rng.chance(0.5) ? piece.toUpperCase() : piece.toLowerCase()) + s.slice(b);
  },
  quotes(rng, s) {
    const [a, b] = range(rng, s);
    const to = rng.pick(["'", '', '""', '"', ' ']);
    return s.slice(0, a) + s.slice(a, b).replace(/["']/g, to) + s.slice(b);
  },
  truncate(rng, s) {
    return s.slice(0, at(rng, s));
  },
  repeatAll(rng, s) {
    return s.repeat(Math.max(1, Math.min(rng.size(50) + 1, Math.floor(MAX_PAGE / Math.max(1, s.length)))));
  },
  swapHalves(rng, s) {
    const where = at(rng, s);
    return s.slice(where) + s.slice(0, where);
  },
};

const TEXT_NAMES = Object.keys(TEXT_MUTATIONS);

/**
 * A mutated page: 1 to a few mutations in a row, each named in `trail`.
 * @param {ReturnType<import('./random.js').streamFor>} rng
 * @param {string} page
 * @param {string[]} others pages to splice from
 * @param {string[]} [trail] receives the names of the mutations applied
 */
function mutateText(rng, page, others, trail = []) {
  let s = page;
  const n = rng.size(8) + 1;
  for (let i = 0; i < n; i += 1) {
    const name = rng.pick(TEXT_NAMES);
    const next = TEXT_MUTATIONS[name](rng, s, others);
    if (next.length > MAX_PAGE) continue;
    trail.push(name);
    s = next;
  }
  return s;
}

// ----- bytes ----------------------------------------------------------------------------------

const PDF_TOKENS = [
  'obj', 'endobj', 'stream', 'endstream', 'xref', 'trailer', 'startxref', '%%EOF', '/Length', '/Filter', '/FlateDecode',
  '/Type', '/Page', '/Pages', '/Kids', '/Count', '/Root', '/Font', '/Contents', '/MediaBox', '/Resources', 'BT', 'ET',
  'Tj', 'TJ', 'Td', 'Tf', 'Tm', '<<', '>>', '[', ']', '(', ')', '\\', '0 0 R', '1 0 R', '99999 0 R', '-1', '1e308',
  '99999999999', '/Length 0', '/Length -5', '/Count 1000000', '/Count -1', '/MediaBox [0 0 0 0]', '/MediaBox [0 0 1e30 1e30]',
];

function bytesOf(text) {
  return Buffer.from(text, 'latin1');
}

/** Offsets of every run of ASCII digits, at most a few thousand. */
function numberRuns(b) {
  const out = [];
  for (let i = 0; i < b.length && out.length < 4000; i += 1) {
    if (b[i] >= 48 && b[i] <= 57) {
      const start = i;
      while (i < b.length && b[i] >= 48 && b[i] <= 57) i += 1;
      out.push([start, i]);
    }
  }
  return out;
}

const MAX_BYTES = 8 * 1024 * 1024;

const BYTE_MUTATIONS = {
  flipBits(rng, b) {
    const out = Buffer.from(b);
    const n = rng.size(16) + 1;
    for (let i = 0; i < n && out.length; i += 1) out[rng.below(out.length)] ^= 1 << rng.below(8);
    return out;
  },
  setBytes(rng, b) {
    const out = Buffer.from(b);
    const n = rng.size(16) + 1;
    for (let i = 0; i < n && out.length; i += 1) out[rng.below(out.length)] = rng.pick([0, 0xff, 0x7f, 0x80, 0x25, 0x0a, 0x28, 0x29, 0x3c, 0x3e, rng.below(256)]);
    return out;
  },
  insertBytes(rng, b) {
    const where = rng.below(b.length + 1);
    const n = rng.size(64) + 1;
    const piece = Buffer.alloc(n);
    for (let i = 0; i < n; i += 1) piece[i] = rng.below(256);
    return Buffer.concat([b.subarray(0, where), piece, b.subarray(where)]);
  },
  erase(rng, b) {
    const start = rng.below(b.length + 1);
    const end = Math.min(b.length, start + rng.size(Math.max(1, b.length - start)));
    return Buffer.concat([b.subarray(0, start), b.subarray(end)]);
  },
  duplicate(rng, b) {
    const start = rng.below(b.length + 1);
    const end = Math.min(b.length, start + rng.size(Math.max(1, b.length - start)));
    const where = rng.below(b.length + 1);
    return Buffer.concat([b.subarray(0, where), b.subarray(start, end), b.subarray(where)]);
  },
  truncate(rng, b) {
    return b.subarray(0, rng.below(b.length + 1));
  },
  splice(rng, b, others) {
    const o = rng.pick(others) || Buffer.alloc(0);
    const a = rng.below(b.length + 1);
    const c = rng.below(o.length + 1);
    return Buffer.concat([b.subarray(0, a), o.subarray(c, Math.min(o.length, c + rng.size(o.length - c + 1)))]);
  },
  number(rng, b) {
    const runs = numberRuns(b);
    if (!runs.length) return b;
    const [s, e] = rng.pick(runs);
    const value = rng.pick(['0', '-1', '1', '65535', '4294967296', '99999999999999999999', String(rng.below(100000)), '1.5', '']);
    return Buffer.concat([b.subarray(0, s), bytesOf(value), b.subarray(e)]);
  },
  token(rng, b) {
    const where = rng.below(b.length + 1);
    const token = rng.pick(PDF_TOKENS);
    const n = rng.chance(0.1) ? rng.size(20000) + 1 : 1;
    return Buffer.concat([b.subarray(0, where), bytesOf(` ${token} `.repeat(n)), b.subarray(where)]);
  },
  nest(rng, b) {
    const where = rng.below(b.length + 1);
    const [open, close] = rng.pick([['[', ']'], ['<<', '>>'], ['(', ')'], ['q ', ' Q']]);
    const depth = rng.chance(0.3) ? rng.between(100, 50000) : rng.size(30) + 1;
    return Buffer.concat([b.subarray(0, where), bytesOf(open.repeat(depth) + (rng.chance(0.5) ? close.repeat(depth) : '')), b.subarray(where)]);
  },
};

const BYTE_NAMES = Object.keys(BYTE_MUTATIONS);

/**
 * A mutated file.
 * @param {ReturnType<import('./random.js').streamFor>} rng
 * @param {Uint8Array} bytes
 * @param {Uint8Array[]} others files to splice from
 * @param {string[]} [trail]
 */
function mutateBytes(rng, bytes, others, trail = []) {
  let b = Buffer.from(bytes);
  const n = rng.size(6) + 1;
  for (let i = 0; i < n; i += 1) {
    const name = rng.pick(BYTE_NAMES);
    const next = BYTE_MUTATIONS[name](rng, b, others.map((o) => Buffer.from(o)));
    if (next.length > MAX_BYTES) continue;
    trail.push(name);
    b = next;
  }
  return new Uint8Array(b);
}

// ----- lines of a visura ------------------------------------------------------------------------

const LINE_MARKS = [
  'Visura attuale per immobile', 'Visura storica per immobile', 'Visura storica sintetica', 'Visura storica analitica',
  'Visura attuale per soggetto', 'Intestazione attuale degli immobili', 'Totale intestati: 3', 'totale intestati: 99999999999999999999',
  '1. ROSSI Mario (CF RSSMRA80A01F205X*)', '2. BRAMBILLA Giulia', '(CF BRMGLI75C55F704Z)', 'nato a MILANO (MI) il 01/01/1980',
  'nata a', 'il 01/01/1980', "Diritto di: Proprieta' per 1/2 (deriva dall'atto 1)", 'Diritto di:', '\t1. Atto del 07/04/2005',
  '\tPubblico ufficiale BIANCHI LUCA', '\tData: 04/12/2026', '\tPag: 1', 'Visura telematica', 'Legenda',
  "L'intestazione alla data della richiesta deriva dai seguenti atti:", 'DATI DERIVANTI DA\tAtto del 07/04/2005',
  'DATI DERIVANTI DA', 'Unità immobiliare dal 30/06/1987', 'Situazione degli intestati dal 30/06/1987',
  "1 ROSSI Mario nato a MILANO (MI) il 01/01/1980 RSSMRA80A01F205X* (1) Proprieta' per 1/2",
  "2 IMMOBILIARE LAGO VERDE S.R.L. con sede in MILANO (MI) 04123456784 (1) Proprieta' per 1/1", 'sede in MILANO (MI)',
  '', '\t', '\t\t\t', ' ', '(CF ', '1.', '1. ', 'RSSMRA80A01F205X', '04123456784',
];

/** Long lines built to trip patterns that backtrack (lazy groups before blanks and codes). */
function heavyLine(rng, maxLine) {
  const n = rng.between(Math.min(1000, maxLine), maxLine);
  return rng.pick([
    () => `1 ${'a '.repeat(n)}`,
    () => `1 ${'ROSSI '.repeat(n / 6)}RSSMRA80A01F205`,
    () => `1. ${'x '.repeat(n)}(CF`,
    () => `${'nato a '.repeat(n / 7)}x il`,
    () => `Diritto di: ${' '.repeat(n)}x (deriva`,
    () => `1 ${'1 '.repeat(n)}`,
    () => `${' '.repeat(n)}1${' '.repeat(n)}`,
    () => `totale intestati: ${'9'.repeat(n)}`,
    () => `1. ${'a'.repeat(n)} (CF ${'A'.repeat(n)}`,
    () => `sede in ${' \t'.repeat(n)}`,
  ])();
}

/**
 * A mutated list of lines.
 * @param {ReturnType<import('./random.js').streamFor>} rng
 * @param {string[]} lines
 * @param {string[][]} others
 * @param {string[]} [trail]
 * @param {number} [maxLine] the length of the longest line it makes on purpose
 */
function mutateLines(rng, lines, others, trail = [], maxLine = 60000) {
  let out = lines.slice();
  const n = rng.size(10) + 1;
  for (let i = 0; i < n; i += 1) {
    const name = rng.pick(['drop', 'duplicate', 'swap', 'mark', 'heavy', 'editLine', 'splice', 'joinLines', 'shuffle', 'truncate']);
    trail.push(name);
    const k = rng.below(out.length + 1);
    if (name === 'drop' && out.length) out.splice(rng.below(out.length), rng.size(out.length) + 1);
    else if (name === 'duplicate' && out.length) {
      const a = rng.below(out.length);
      const piece = out.slice(a, a + rng.size(20) + 1);
      const times = rng.chance(0.1) ? rng.size(500) + 1 : 1;
      for (let t = 0; t < times; t += 1) out.splice(k, 0, ...piece);
    } else if (name === 'swap' && out.length > 1) {
      const a = rng.below(out.length);
      const b = rng.below(out.length);
      [out[a], out[b]] = [out[b], out[a]];
    } else if (name === 'mark') out.splice(k, 0, rng.pick(LINE_MARKS));
    else if (name === 'heavy') out.splice(k, 0, heavyLine(rng, maxLine));
    else if (name === 'editLine' && out.length) {
      const a = rng.below(out.length);
      out[a] = mutateText(rng, out[a], LINE_MARKS);
    } else if (name === 'splice') {
      const o = rng.pick(others) || [];
      const a = rng.below(o.length + 1);
      out.splice(k, rng.size(5), ...o.slice(a, a + rng.size(30) + 1));
    } else if (name === 'joinLines' && out.length > 1) {
      const a = rng.below(out.length - 1);
      out.splice(a, 2, out[a] + rng.pick(['\t', ' ', '']) + out[a + 1]);
    } else if (name === 'shuffle') {
      for (let a = out.length - 1; a > 0; a -= 1) {
        const b = rng.below(a + 1);
        [out[a], out[b]] = [out[b], out[a]];
      }
    } else if (name === 'truncate') out = out.slice(0, k);
  }
  return out;
}

// ----- JSON values ---------------------------------------------------------------------------------

/** Any JSON value, small, with texts that now and then carry markup or odd characters. */
function randomJson(rng, depth = 0) {
  const kind = rng.below(depth > 3 ? 6 : 8);
  if (kind === 0) return null;
  if (kind === 1) return rng.chance(0.5);
  if (kind === 2) return rng.pick([0, -1, 1, 2 ** 53, -(2 ** 63), 1.5, 1e308, -0, 4294967296, rng.below(1000)]);
  if (kind === 3 || kind === 4) return rng.chance(0.5) ? randomText(rng, 30) : rng.pick(MARKS);
  if (kind === 5) return rng.pick(['', ' ', 'F', 'T', 'current', 'map', 'historyFull', 'MILANO Territorio-MI', 'F205#MILANO#0', 'RSSMRA80A01H501U', '04123456784']);
  if (kind === 6) return Array.from({ length: rng.size(6) }, () => randomJson(rng, depth + 1));
  const out = {};
  for (let i = rng.size(6); i > 0; i -= 1) out[rng.pick(['code', 'sub', 'kind', 'office', 'x', randomText(rng, 6)])] = randomJson(rng, depth + 1);
  return out;
}

/**
 * A JSON value changed here and there: fields dropped, added or given values of another kind, texts
 * mutated as pages are.
 */
function mutateJson(rng, value, depth = 0) {
  if (rng.chance(0.08)) return randomJson(rng, depth);
  if (typeof value === 'string') return rng.chance(0.3) ? mutateText(rng, value, MARKS) : value;
  if (Array.isArray(value)) {
    const out = value.map((v) => mutateJson(rng, v, depth + 1));
    if (rng.chance(0.2)) out.push(randomJson(rng, depth + 1));
    if (out.length && rng.chance(0.2)) out.splice(rng.below(out.length), 1);
    return out;
  }
  if (value !== null && typeof value === 'object') {
    const out = {};
    for (const [k, v] of Object.entries(value)) {
      if (rng.chance(0.1)) continue;
      out[k] = rng.chance(0.5) ? mutateJson(rng, v, depth + 1) : v;
    }
    if (rng.chance(0.2)) out[rng.pick(['raw', 'reuse', 'skip', 'before', 'captcha', 'kind', 'registries', 'property', 'municipalityCode'])] = randomJson(rng, depth + 1);
    return out;
  }
  return value;
}

module.exports = { randomJson, mutateJson, mutateText, mutateBytes, mutateLines, randomText, MARKS, ENTITIES, TEXT_MUTATIONS, BYTE_MUTATIONS };
