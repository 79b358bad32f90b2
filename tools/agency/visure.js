'use strict';
// Visure of the simulated Agenzia as real PDF files, laid out like the portal's: the
// application reads them back with pdf.js (web/core/owners.js), so the columns, the marks and
// the baselines here are what that reading relies on.

/**
 * @typedef {object} VisuraOwner
 * @property {string} name        surname in capitals, then names ("ROSSI Mario"), or a company's name
 * @property {string} [code]      fiscal code (16 characters) or VAT number (11 digits); may be empty
 * @property {string} [birthPlace] a person's place of birth as written ("MILANO (MI)")
 * @property {string} [birthDate] a person's date of birth, dd/mm/yyyy
 * @property {boolean} [female]   "nata a" instead of "nato a"; default read from the fiscal code
 * @property {string} [seat]      a company's seat ("MILANO (MI)"); used when there is no birthDate
 * @property {string} right       right and share as the portal writes it ("Proprieta' per 1/2")
 * @property {number} [deed]      1-based number of the deed in `deeds` the right comes from (default 1)
 * @property {boolean} [validated] the code is followed by "*" (validated); default true
 *
 * @typedef {object} VisuraProperty  the property record of the engine, fields as text
 * @property {'F'|'T'} registry
 * @property {string} provinceCode   "MI"
 * @property {string} [provinceName] "MILANO"
 * @property {string} municipality   "MILANO"
 * @property {string} [municipalityCode] cadastral code "F205"
 * @property {string} [section]
 * @property {string} sheet
 * @property {string} parcel
 * @property {string} [sub]
 * @property {string} [address]    buildings: "MILANO(MI) VIA ROMA n. 12 Piano 2"
 * @property {string} [zone]       buildings
 * @property {string} [category]   buildings: "A/2"
 * @property {string} [class]
 * @property {string} [size]       buildings: "5,5 vani"
 * @property {string} [income]     buildings: "906,38"
 * @property {string} [quality]    land: "SEMINATIVO"
 * @property {string} [area]       land: digits of ha, are, ca run together ("40500")
 * @property {string} [landIncome] land
 * @property {string} [farmIncome] land
 *
 * @typedef {object} VisuraSituation  a past situation of the owners (history visure)
 * @property {string} since        dd/mm/yyyy
 * @property {VisuraOwner[]} owners
 * @property {string} deed         the deed that made it, one text
 *
 * @typedef {object} VisuraRecord
 * @property {VisuraProperty} property
 * @property {VisuraOwner[]} owners       present owners, in order
 * @property {string[]} [deeds]           deed texts, each written verbatim ("Atto del 07/04/2005
 *   Pubblico ufficiale ... Repertorio n. 2023 - COMPRAVENDITA ..."); a current visura numbers them in
 *   its right column, a history visura writes deeds[0] as the deed of the present owners
 * @property {number} [announcedOwners]   "totale intestati" written on the visura; default
 *   owners.length, may be larger (the visura then lists fewer owners than it announces)
 * @property {string} [since]             date of the present owners' situation (history); default
 *   the first date in deeds[0]
 * @property {VisuraSituation[]} [previous] past owners, newest first (history visure)
 * @property {string} [classDeed]         the deed behind the unit's class data (column "DATI DERIVANTI DA"
 *   of the unit; history visure default to "Impianto meccanografico del 30/06/1987")
 * @property {{since: string, deed: string, property?: Partial<VisuraProperty>}[]} [unitHistory]
 *   earlier class data of the unit, told by the full history visura only
 * @property {{number?: string, date?: string, time?: string}} [request] request number
 *   ("T123456"), date dd/mm/yyyy and time hh:mm:ss printed in each page's header
 * @property {VisuraOwner} [subject]      visura by subject: the subject searched (default owners[0])
 * @property {{property: VisuraProperty, owners: VisuraOwner[], announcedOwners?: number, classDeed?: string}[]} [units]
 *   visura by subject: every unit of the subject with its owners (default the record's own)
 */

const { PDFDocument, StandardFonts, rgb } = require('pdf-lib');

const WIDTH = 595.28;                 // A4, in points
const HEIGHT = 841.89;
const MARGIN = 36;
const RIGHT_X = 250;                  // the right column starts beyond 0.4 of the width (238 pt)
const LEFT_END = 226;                 // ... and the left one ends well before it, so a reader sees a column gap
const COLUMN_GAP = 14;                // more than the 12 pt a reader takes for a new column
const FLOW_TOP = 770;
const FLOW_BOTTOM = 52;
const LINE = 11;
const SIZE = 8;
const MIN_SIZE = 4.5;
const INK = rgb(0.1, 0.1, 0.12);
const GREY = rgb(0.38, 0.38, 0.42);
const SHADE = rgb(0.9, 0.91, 0.93);

const KINDS = ['current', 'historySummary', 'historyFull', 'subject', 'map'];
// Digits that the agency replaces by letters in the codes of namesakes.
const OMOCODE = { L: 0, M: 1, N: 2, P: 3, Q: 4, R: 5, S: 6, T: 7, U: 8, V: 9 };

class VisuraError extends Error {
  constructor(code, message) {
    super(message);
    this.code = code;
  }
}

/** Text as one line; standard PDF fonts carry only the Windows Latin alphabet. */
function clean(value) {
  const text = String(value ?? '').replace(/\s+/g, ' ').trim();
  const bad = text.match(/[^\x20-\x7e\xa0-\xff’‘“”–—…€]/);
  if (bad) throw new VisuraError('VISURA_TEXT', `character not printable in a visura: ${JSON.stringify(bad[0])}`);
  return text;
}

function isFemale(owner) {
  if (typeof owner.female === 'boolean') return owner.female;
  const code = String(owner.code || '');
  if (code.length !== 16) return false;
  const day = [...code.slice(9, 11)].map((c) => (c in OMOCODE ? OMOCODE[c] : c)).join('');
  return Number(day) > 40;
}

function birthText(owner) {
  if (owner.birthDate) {
    return `${isFemale(owner) ? 'nata' : 'nato'} a ${clean(owner.birthPlace)} il ${clean(owner.birthDate)}`;
  }
  if (owner.seat) return `sede in ${clean(owner.seat)}`;
  return '';
}

/** The address without its leading municipality, as the visura's address row writes it. */
function street(address) {
  return clean(address).replace(/^[^()]*\([A-Z]{2}\)\s*/, '');
}

function today() {
  const now = new Date();
  const two = (n) => String(n).padStart(2, '0');
  return {
    date: `${two(now.getDate())}/${two(now.getMonth() + 1)}/${now.getFullYear()}`,
    time: `${two(now.getHours())}:${two(now.getMinutes())}:${two(now.getSeconds())}`,
  };
}

// ----- rows and chunks -----------------------------------------------------------------
// A row is one baseline of cells; a chunk is a run of rows kept on one page.

function cell(x, text, options = {}) {
  return { x, text: clean(text), size: options.size || SIZE, bold: !!options.bold, grey: !!options.grey };
}

function row(cells, options = {}) {
  return { h: options.h || LINE, cells: cells.filter((c) => c && c.text), shade: !!options.shade, rule: !!options.rule };
}

const space = (h = 6) => ({ h, cells: [], shade: false, rule: false });

function makeMeasure(fonts) {
  const width = (text, size, bold) => (bold ? fonts.bold : fonts.regular).widthOfTextAtSize(text, size);
  /** The size at which a text fits a width, never below MIN_SIZE. */
  const fit = (text, size, room, bold) => {
    const w = width(text, size, bold);
    return w <= room ? size : Math.max(MIN_SIZE, Math.floor((size * room * 10) / w) / 10);
  };
  /** Lines of a text within a width, broken at blanks; no line but the first may start with `badStart`. */
  const wrap = (text, size, room, bold, badStart) => {
    const words = clean(text).split(' ').filter(Boolean);
    const lines = [];
    let current = '';
    for (let i = 0; i < words.length; i += 1) {
      const tryLine = current ? `${current} ${words[i]}` : words[i];
      if (!current || width(tryLine, size, bold) <= room) {
        current = tryLine;
        continue;
      }
      lines.push(current);
      current = words[i];
    }
    if (current) lines.push(current);
    if (badStart) {
      // A continuation that a reader would take for a new item gets the previous word.
      for (let i = 1; i < lines.length; i += 1) {
        while (badStart.test(lines[i])) {
          const before = lines[i - 1].split(' ');
          if (before.length < 2) break;
          lines[i] = `${before.pop()} ${lines[i]}`;
          lines[i - 1] = before.join(' ');
        }
      }
    }
    return lines;
  };
  return { width, fit, wrap };
}

/** Cells of a table row: each text shrunk to the room before the next column. */
function tableRow(m, columns, texts, options = {}) {
  const cells = texts.map((text, i) => {
    if (!text) return null;
    const t = clean(text);
    const next = i + 1 < columns.length ? columns[i + 1] : WIDTH - MARGIN + COLUMN_GAP;
    // A narrow column (the row number) may sit close to the next one: a reader joins them with a blank.
    const room = next - columns[i] - COLUMN_GAP >= 12 ? next - columns[i] - COLUMN_GAP : next - columns[i] - 3;
    const size = options.size || SIZE;
    return { x: columns[i], text: t, size: m.fit(t, size, room, options.bold), bold: !!options.bold, grey: false };
  });
  return row(cells, options);
}

// ----- parts shared by the kinds -------------------------------------------------------

function titleRows(title, situation) {
  return [
    row([cell(MARGIN, title, { size: 12, bold: true })], { h: 20 }),
    row([cell(MARGIN, situation, { size: 8.5 })], { h: 13 }),
    space(8),
  ];
}

function identifiers(p) {
  const parts = [];
  if (p.section) parts.push(`Sezione: ${p.section}`);
  parts.push(`Foglio: ${p.sheet}`, `Particella: ${p.parcel}`);
  if (p.sub) parts.push(`Sub.: ${p.sub}`);
  return parts.join(' ');
}

function municipalityText(p) {
  return `Comune di ${p.municipality}${p.municipalityCode ? ` ( Codice: ${p.municipalityCode} )` : ''}`;
}

function requestRows(p, map = false) {
  const at = 150;
  // A map is of the whole parcel, drawn on the land registry's sheets.
  if (map) p = { ...p, registry: 'T', sub: '' };
  return [
    row([cell(MARGIN, 'Dati della richiesta', { bold: true }), cell(at, municipalityText(p))]),
    row([cell(at, `Provincia di ${p.provinceName || p.provinceCode}`)]),
    row([cell(MARGIN, p.registry === 'T' ? 'Catasto Terreni' : 'Catasto Fabbricati', { bold: true }), cell(at, identifiers(p))]),
    space(8),
  ];
}

function areaText(area) {
  const digits = String(area || '');
  if (!/^\d+$/.test(digits)) return digits;
  const padded = digits.padStart(5, '0');
  return `${Number(padded.slice(0, -4))} ${padded.slice(-4, -2)} ${padded.slice(-2)}`;
}

const euro = (amount) => (amount ? `Euro ${amount}` : '');

/** The table of a unit's identifiers and class data; `deed` fills the column "DATI DERIVANTI DA". */
function unitRows(m, p, deed, n = 1) {
  const rows = [];
  const land = p.registry === 'T';
  const deedX = land ? 440 : 408;
  const columns = land
    ? [MARGIN, 52, 86, 124, 152, 212, 240, 300, 370, deedX]
    : [MARGIN, 52, 96, 128, 170, 198, 232, 272, 302, 352, deedX];
  const heads = land
    ? ['N.', 'Foglio', 'Particella', 'Sub', 'Qualità', 'Classe', 'Superficie ha are ca', 'Reddito Dominicale', 'Agrario', deed ? 'DATI DERIVANTI DA' : '']
    : ['N.', 'Sez. Urb.', 'Foglio', 'Particella', 'Sub', 'Zona Cens.', 'Categoria', 'Classe', 'Consistenza', 'Rendita', deed ? 'DATI DERIVANTI DA' : ''];
  const group = land
    ? [cell(52, 'DATI IDENTIFICATIVI', { size: 6.5, bold: true }), cell(152, 'DATI CLASSAMENTO', { size: 6.5, bold: true })]
    : [cell(52, 'DATI IDENTIFICATIVI', { size: 6.5, bold: true }), cell(198, 'DATI DI CLASSAMENTO', { size: 6.5, bold: true })];
  rows.push(row(group, { h: 10, shade: true }));
  rows.push(tableRow(m, columns, heads, { size: 6.5, bold: true, h: 10, shade: true, rule: true }));
  const values = land
    ? [String(n), p.sheet, p.parcel, p.sub, p.quality, p.class, areaText(p.area), euro(p.landIncome), euro(p.farmIncome)]
    : [String(n), p.section, p.sheet, p.parcel, p.sub, p.zone, p.category, p.class, p.size, euro(p.income)];
  const deedLines = deed ? m.wrap(deed, 7, WIDTH - MARGIN - deedX, false) : [];
  rows.push(tableRow(m, columns, [...values, deedLines[0] || ''], { h: 12 }));
  for (const line of deedLines.slice(1)) rows.push(row([cell(deedX, line, { size: 7 })], { h: 9 }));
  if (!land && p.address) rows.push(row([cell(52, 'Indirizzo', { bold: true }), cell(96, street(p.address))], { h: 12, rule: true }));
  else rows.push(space(4));
  return rows;
}

const TABLE = [MARGIN, 52, 290, 392];

function ownerName(owner) {
  const about = birthText(owner);
  if (!about) return clean(owner.name);
  return owner.birthDate ? `${clean(owner.name)} ${about}` : `${clean(owner.name)} con ${about}`;
}

/** Owners as the portal's table: number, name and birth, fiscal code, right. One row each. */
function ownerTable(m, owners) {
  const chunks = [[tableRow(m, TABLE, ['N.', 'DATI ANAGRAFICI', 'CODICE FISCALE', 'DIRITTI E ONERI REALI'], { size: 6.5, bold: true, h: 10, shade: true, rule: true })]];
  owners.forEach((owner, i) => {
    const code = owner.code ? `${clean(owner.code)}${owner.validated === false ? '' : '*'}` : '';
    chunks.push([tableRow(m, TABLE, [String(i + 1), ownerName(owner), code, `(1) ${clean(owner.right)}`], { h: 12 })]);
  });
  return chunks;
}

/** "DATI DERIVANTI DA" and its deed, in at most two lines (a reader takes one continuation). */
function derivedRows(m, deed) {
  const at = 130;
  const room = WIDTH - MARGIN - at;
  let size = SIZE;
  let lines = m.wrap(deed, size, room);
  while (lines.length > 2 && size > MIN_SIZE) {
    size = Math.max(MIN_SIZE, size - 0.5);
    lines = m.wrap(deed, size, room);
  }
  const rows = [row([cell(MARGIN, 'DATI DERIVANTI DA', { bold: true, size: 7.5 }), cell(at, lines[0] || '', { size })])];
  for (const line of lines.slice(1)) rows.push(row([cell(at, line, { size })]));
  return rows;
}

function heading(text, size = 9) {
  return row([cell(MARGIN, text, { bold: true, size })], { h: 15 });
}

function announced(owners, value) {
  return Number.isInteger(value) && value >= 0 ? value : owners.length;
}

const closing = () => [[space(10),
  row([cell(MARGIN, 'Visura telematica - Tributi speciali: Euro 0,90', { grey: true })]),
  row([cell(MARGIN, '* Codice Fiscale Validato in Anagrafe Tributaria', { grey: true, size: 7 })]),
]];

// ----- the kinds --------------------------------------------------------------------------

const LEFT_START = /^(\d+\.\s|\(CF\b|Diritto di:)/i;
const RIGHT_START = /^(\d+\.\s|Data:|Ora:|Numero Pratica:|Pag:)/;

/** Owner blocks on the left, the numbered deeds on the right at the height of their first owner. */
function ownersAndDeeds(m, owners, deeds) {
  const room = LEFT_END - MARGIN;
  const left = [];
  const starts = [];
  const firstOwnerOf = new Map();
  owners.forEach((owner, i) => {
    const lines = [];
    const name = `${i + 1}. ${clean(owner.name)}`;
    const withCode = owner.code ? `${name} (CF ${clean(owner.code)})` : name;
    if (m.width(withCode, SIZE, true) <= room) lines.push({ text: withCode, bold: true });
    else {
      lines.push({ text: name, bold: true, size: m.fit(name, SIZE, room, true) });
      if (owner.code) lines.push({ text: `(CF ${clean(owner.code)})` });
    }
    const about = birthText(owner);
    if (about) for (const t of m.wrap(about, SIZE, room, false, LEFT_START)) lines.push({ text: t });
    const deedNo = deeds.length ? Math.min(Math.max(1, owner.deed || 1), deeds.length) : 0;
    const right = `Diritto di: ${clean(owner.right)}`;
    const note = deedNo ? ` (deriva dall'atto ${deedNo})` : '';
    if (m.width(right + note, SIZE, false) <= room) lines.push({ text: right + note });
    else {
      lines.push({ text: right, size: m.fit(right, SIZE, room, false) });
      if (note) lines.push({ text: note.trim() });
    }
    starts.push(left.length);
    if (deedNo && !firstOwnerOf.has(deedNo)) firstOwnerOf.set(deedNo, left.length);
    left.push(...lines.map((l, k) => ({ ...l, start: k === 0 })));
    left.push(null);
  });
  const right = [];
  deeds.forEach((deed, j) => {
    const lines = m.wrap(`${j + 1}. ${clean(deed)}`, 7.5, WIDTH - MARGIN - RIGHT_X - 6, false, RIGHT_START);
    const at = Math.max(right.length, firstOwnerOf.get(j + 1) ?? right.length);
    while (right.length < at) right.push(null);
    lines.forEach((text, k) => right.push({ text, x: k === 0 ? RIGHT_X : RIGHT_X + 8 }));
    right.push(null);
  });
  const total = Math.max(left.length, right.length);
  const chunks = [];
  for (let i = 0; i < total; i += 1) {
    const l = left[i];
    const r = right[i];
    const cells = [];
    if (l) cells.push(cell(MARGIN + (l.start ? 0 : 10), l.text, { bold: l.bold, size: l.size }));
    if (r) cells.push(cell(r.x, r.text, { size: 7.5 }));
    const line = row(cells);
    // Page breaks fall only where an owner's block begins or the left column is free.
    if (!chunks.length || !l || l.start) chunks.push([line]);
    else chunks[chunks.length - 1].push(line);
  }
  return chunks;
}

function currentVisura(m, record, date) {
  const p = record.property;
  const owners = record.owners || [];
  const deeds = (record.deeds || []).map(clean).filter(Boolean);
  return [
    [...titleRows('Visura attuale per immobile', `Situazione degli atti informatizzati al ${date}`), ...requestRows(p)],
    [heading('Unità immobiliare'), ...unitRows(m, p, record.classDeed || '')],
    [space(6), heading(`Intestazione attuale dell'immobile - totale intestati: ${announced(owners, record.announcedOwners)}`),
      row([cell(MARGIN, 'DATI ANAGRAFICI E DIRITTI', { size: 6.5, bold: true }), cell(RIGHT_X, 'ATTI DI PROVENIENZA', { size: 6.5, bold: true })], { h: 10, shade: true, rule: true }),
      space(4)],
    ...ownersAndDeeds(m, owners, deeds),
    ...closing(),
  ];
}

function firstDate(text) {
  const found = String(text || '').match(/\d{2}\/\d{2}\/\d{4}/);
  return found ? found[0] : '';
}

function historyVisura(m, record, date, full) {
  const p = record.property;
  const owners = record.owners || [];
  const deeds = (record.deeds || []).map(clean).filter(Boolean);
  const classDeed = record.classDeed || 'Impianto meccanografico del 30/06/1987';
  const present = ownerTable(m, owners);
  present[0] = [heading(`Intestati alla data della richiesta - totale intestati: ${announced(owners, record.announcedOwners)}`), ...present[0]];
  const chunks = [
    [...titleRows(`Visura storica ${full ? 'analitica' : 'sintetica'} per immobile`,
      `Situazione degli atti informatizzati dall'impianto meccanografico al ${date}`), ...requestRows(p)],
    ...present,
    [space(10), heading(`Unità immobiliare dal ${firstDate(classDeed) || '30/06/1987'}`), ...unitRows(m, p, ''), ...derivedRows(m, classDeed)],
  ];
  if (full) {
    for (const step of record.unitHistory || []) {
      const q = { ...p, ...step.property };
      chunks.push([space(8), heading(`Situazione dell'unità immobiliare dal ${clean(step.since)}`), ...unitRows(m, q, ''), ...derivedRows(m, step.deed)]);
    }
  }
  const situations = [{ since: record.since || firstDate(deeds[0]), owners, deed: deeds[0] || '' }, ...(record.previous || [])];
  chunks.push([space(10), row([cell(MARGIN, 'L\'intestazione alla data della richiesta deriva dai seguenti atti:', { bold: true })], { h: 14 })]);
  situations.forEach((s, i) => {
    const tables = ownerTable(m, s.owners || []);
    const title = s.since ? `Situazione degli intestati dal ${clean(s.since)}` : 'Situazione degli intestati relativa ad atto antecedente all\'impianto meccanografico';
    tables[0] = [space(i ? 8 : 2), heading(title, 8.5), ...tables[0]];
    chunks.push(...tables);
    if (s.deed) chunks.push(derivedRows(m, s.deed));
  });
  chunks.push(...closing());
  return chunks;
}

function subjectVisura(m, record, date) {
  const subject = record.subject || (record.owners || [])[0] || { name: '' };
  const units = record.units || [{ property: record.property, owners: record.owners || [], announcedOwners: record.announcedOwners }];
  const chunks = [
    [...titleRows('Visura attuale per soggetto', `Situazione degli atti informatizzati al ${date}`),
      row([cell(MARGIN, 'Dati della richiesta', { bold: true }), cell(150, subject.birthDate ? `Cognome e nome: ${clean(subject.name)}` : `Denominazione: ${clean(subject.name)}`)]),
      row([cell(150, `Codice fiscale: ${clean(subject.code)}`)]),
      row([cell(MARGIN, 'Soggetto individuato', { bold: true }), cell(150, `${ownerName(subject)} ${clean(subject.code)}`)]),
      space(8)],
  ];
  units.forEach((unit, i) => {
    const p = unit.property;
    const place = `${p.municipality}${p.municipalityCode ? ` (Codice ${p.municipalityCode})` : ''}`;
    const registry = p.registry === 'T' ? 'Catasto dei Terreni' : 'Catasto dei Fabbricati';
    chunks.push([space(6), heading(`${i + 1}. Unità Immobiliari site nel Comune di ${place} - ${registry}`, 8.5), ...unitRows(m, p, unit.classDeed || '')]);
    const owners = unit.owners || [];
    const tables = ownerTable(m, owners);
    tables[0] = [heading(`Intestazione degli immobili indicati al n. ${i + 1} - totale intestati: ${announced(owners, unit.announcedOwners)}`, 8.5), ...tables[0]];
    chunks.push(...tables);
  });
  chunks.push([space(8), row([cell(MARGIN, `Unità immobiliari n. ${units.length}`, { bold: true })])]);
  chunks.push(...closing());
  return chunks;
}

// A deterministic sketch of the parcels around the one asked: a jittered grid of lots.
function mapSketch(p) {
  let seed = [...`${p.municipality}|${p.sheet}|${p.parcel}`].reduce((s, c) => (s * 31 + c.charCodeAt(0)) >>> 0, 7);
  const random = () => {
    seed = (seed * 1664525 + 1013904223) >>> 0;
    return seed / 2 ** 32;
  };
  const frame = { x: MARGIN, y: 96, w: WIDTH - 2 * MARGIN, h: 560 };
  const cols = 6;
  const rowsN = 5;
  const points = [];
  for (let r = 0; r <= rowsN; r += 1) {
    points.push([]);
    for (let c = 0; c <= cols; c += 1) {
      const edge = r === 0 || r === rowsN || c === 0 || c === cols;
      const jx = edge ? 0 : (random() - 0.5) * 40;
      const jy = edge ? 0 : (random() - 0.5) * 36;
      points[r].push({ x: frame.x + (frame.w * c) / cols + jx, y: frame.y + (frame.h * r) / rowsN + jy });
    }
  }
  const asked = Number.parseInt(p.parcel, 10) || 100;
  const base = Math.max(1, asked - 2 * cols - 2);
  const lots = [];
  let k = 0;
  for (let r = 0; r < rowsN; r += 1) {
    for (let c = 0; c < cols; c += 1) {
      const corners = [points[r][c], points[r][c + 1], points[r + 1][c + 1], points[r + 1][c]];
      const middle = r === 2 && c === 2;
      let label = clean(p.parcel);
      if (!middle) {
        const n = base + k;
        k += 1;
        label = String(n >= asked ? n + 1 : n);
      }
      lots.push({ corners, label, target: middle });
    }
  }
  return { frame, lots };
}

function mapVisura(m, record, date) {
  const p = record.property;
  return [
    [...titleRows('Visura per mappa', `Situazione degli atti informatizzati al ${date}`), ...requestRows(p, true),
      row([cell(MARGIN, 'Scala originale: 1:2000', { grey: true }), cell(150, 'Dimensione cornice: 534.000 x 560.000 metri', { grey: true })]),
      row([cell(150, 'La particella richiesta è evidenziata', { grey: true })]),
      space(6)],
  ];
}

// ----- drawing -----------------------------------------------------------------------------

function paginate(chunks) {
  const pages = [[]];
  let y = FLOW_TOP;
  const place = (r) => {
    if (y - r.h < FLOW_BOTTOM && pages[pages.length - 1].length) {
      pages.push([]);
      y = FLOW_TOP;
    }
    pages[pages.length - 1].push({ row: r, top: y });
    y -= r.h;
  };
  for (const chunk of chunks) {
    const height = chunk.reduce((s, r) => s + r.h, 0);
    if (y - height < FLOW_BOTTOM && height <= FLOW_TOP - FLOW_BOTTOM && pages[pages.length - 1].length) {
      pages.push([]);
      y = FLOW_TOP;
    }
    chunk.forEach(place);
  }
  return pages;
}

function drawCell(page, fonts, c, baseline) {
  page.drawText(c.text, { x: c.x, y: baseline, size: c.size, font: c.bold ? fonts.bold : fonts.regular, color: c.grey ? GREY : INK });
}

function drawHeader(page, fonts, p, request, n, total) {
  const office = `Ufficio Provinciale di ${clean(p.provinceName || p.provinceCode)} - Territorio`;
  const right = 372;
  drawCell(page, fonts, cell(MARGIN, office, { bold: true, size: 9 }), 812);
  drawCell(page, fonts, cell(right, `Data: ${request.date} - Ora: ${request.time}`), 812);
  drawCell(page, fonts, cell(MARGIN, 'Servizi Catastali', { size: 8.5 }), 801);
  drawCell(page, fonts, cell(right, `Numero Pratica: ${request.number}/${request.date.slice(-4)}`), 801);
  drawCell(page, fonts, cell(right, `Pag: ${n} - ${n === total ? 'Fine' : 'Segue'}`), 790);
  page.drawLine({ start: { x: MARGIN, y: 783 }, end: { x: WIDTH - MARGIN, y: 783 }, thickness: 0.8, color: INK });
  page.drawLine({ start: { x: MARGIN, y: 40 }, end: { x: WIDTH - MARGIN, y: 40 }, thickness: 0.4, color: GREY });
  drawCell(page, fonts, cell(MARGIN, `Servizio di consultazione telematica SISTER - Visura n.: ${request.number}`, { size: 6.5, grey: true }), 30);
}

function drawMap(page, fonts, sketch) {
  const { frame, lots } = sketch;
  page.drawRectangle({ x: frame.x, y: frame.y, width: frame.w, height: frame.h, borderColor: INK, borderWidth: 1, color: rgb(0.98, 0.98, 0.96) });
  for (const lot of lots) {
    if (lot.target) {
      const [a, b, c, d] = lot.corners;
      const path = `M ${a.x} ${-a.y} L ${b.x} ${-b.y} L ${c.x} ${-c.y} L ${d.x} ${-d.y} Z`;
      page.drawSvgPath(path, { x: 0, y: 0, color: rgb(0.98, 0.86, 0.74), borderColor: rgb(0.75, 0.2, 0.1), borderWidth: 2 });
    }
    for (let k = 0; k < 4; k += 1) {
      const a = lot.corners[k];
      const b = lot.corners[(k + 1) % 4];
      page.drawLine({ start: a, end: b, thickness: 0.6, color: INK });
    }
  }
  for (const lot of lots) {
    const cx = lot.corners.reduce((s, q) => s + q.x, 0) / 4;
    const cy = lot.corners.reduce((s, q) => s + q.y, 0) / 4;
    const size = lot.target ? 11 : 8;
    const font = lot.target ? fonts.bold : fonts.regular;
    page.drawText(lot.label, { x: cx - font.widthOfTextAtSize(lot.label, size) / 2, y: cy - size / 3, size, font, color: INK });
  }
  // North arrow.
  const nx = frame.x + frame.w - 24;
  const ny = frame.y + frame.h - 44;
  page.drawLine({ start: { x: nx, y: ny }, end: { x: nx, y: ny + 28 }, thickness: 1.2, color: INK });
  page.drawText('N', { x: nx - 3, y: ny + 31, size: 8, font: fonts.bold, color: INK });
}

/**
 * Makes the PDF of one visura. Owners that do not fit a page flow onto the next ones.
 * Rejects with a VisuraError: UNKNOWN_KIND, VISURA_RECORD (no property), VISURA_TEXT (a character
 * the standard PDF fonts cannot print).
 * @param {'current'|'historySummary'|'historyFull'|'subject'|'map'} kind
 * @param {VisuraRecord} record
 * @returns {Promise<Uint8Array>} the PDF's bytes
 */
async function makeVisura(kind, record) {
  if (!KINDS.includes(kind)) throw new VisuraError('UNKNOWN_KIND', `unknown kind of visura: ${kind}`);
  if (!record || !record.property) throw new VisuraError('VISURA_RECORD', 'a visura needs a property');
  const doc = await PDFDocument.create();
  const fonts = {
    regular: await doc.embedFont(StandardFonts.Helvetica),
    bold: await doc.embedFont(StandardFonts.HelveticaBold),
  };
  const m = makeMeasure(fonts);
  const now = today();
  const given = record.request || {};
  const request = {
    number: clean(given.number || 'T000001'),
    date: clean(given.date || now.date),
    time: clean(given.time || now.time),
  };
  const build = {
    current: () => currentVisura(m, record, request.date),
    historySummary: () => historyVisura(m, record, request.date, false),
    historyFull: () => historyVisura(m, record, request.date, true),
    subject: () => subjectVisura(m, record, request.date),
    map: () => mapVisura(m, record, request.date),
  }[kind];
  const pages = paginate(build());
  const p = record.property;
  pages.forEach((rows, i) => {
    const page = doc.addPage([WIDTH, HEIGHT]);
    drawHeader(page, fonts, p, request, i + 1, pages.length);
    for (const { row: r, top } of rows) {
      const baseline = top - r.h + 3;
      if (r.shade) page.drawRectangle({ x: MARGIN, y: top - r.h, width: WIDTH - 2 * MARGIN, height: r.h, color: SHADE });
      if (r.rule) page.drawLine({ start: { x: MARGIN, y: top - r.h }, end: { x: WIDTH - MARGIN, y: top - r.h }, thickness: 0.4, color: GREY });
      for (const c of r.cells) drawCell(page, fonts, c, baseline);
    }
    if (kind === 'map' && i === 0) drawMap(page, fonts, mapSketch(p));
  });
  doc.setTitle(`Visura ${kind} ${clean(p.municipality)} fg. ${clean(p.sheet)} part. ${clean(p.parcel)}`);
  doc.setProducer('Agenzia delle Entrate (simulata)');
  doc.setCreator('SISTER');
  return doc.save();
}

// ----- sample records (fictitious people, codes and properties) -------------------------------

const ROSSI = { name: 'ROSSI Mario', birthPlace: 'MILANO (MI)', birthDate: '01/01/1980', code: 'RSSMRA80A01F205X' };
const BRAMBILLA = { name: 'BRAMBILLA Giulia', birthPlace: 'MONZA (MB)', birthDate: '15/03/1975', code: 'BRMGLI75C55F704Z' };
const FERRARI = { name: 'FERRARI Anna', birthPlace: 'PADOVA (PD)', birthDate: '09/11/1950', code: 'FRRNNA50S49G224N' };
const ZANON = { name: 'ZANON Pietro', birthPlace: 'PADOVA (PD)', birthDate: '30/06/1942', code: 'ZNNPTR42H30G224A' };
const MARCHETTI = { name: 'MARCHETTI Elena', birthPlace: 'BOLOGNA (BO)', birthDate: '04/02/1991', code: 'MRCLNE91B44A944O' };
const COLOMBO = { name: 'COLOMBO Luca', birthPlace: 'MILANO (MI)', birthDate: '22/07/1968', code: 'CLMLCU68L22F20RS' };
const LAGO_VERDE = { name: 'IMMOBILIARE LAGO VERDE S.R.L.', seat: 'MILANO (MI)', code: '04123456784' };

/** Fictitious visure records for tests and the demo, keyed by a short name. */
const sampleRecords = {
  milano: {
    property: {
      registry: 'F', provinceCode: 'MI', provinceName: 'MILANO', municipality: 'MILANO', municipalityCode: 'F205',
      section: '', sheet: '261', parcel: '92', sub: '7', address: 'MILANO(MI) VIA DEI GLICINI n. 12 Piano 2',
      zone: '1', category: 'A/2', class: '3', size: '5,5 vani', income: '906,38',
    },
    owners: [
      { ...ROSSI, right: "Proprieta' per 1/2", deed: 1 },
      { ...BRAMBILLA, right: "Proprieta' per 1/2", deed: 1 },
    ],
    deeds: [
      'Atto del 07/04/2005 Pubblico ufficiale BIANCHI LUCA Sede MILANO (MI) Repertorio n. 2023 - COMPRAVENDITA Nota presentata con Modello Unico n. 8561.1/2005 Reparto PI di MILANO in atti dal 12/04/2005',
    ],
    classDeed: 'VARIAZIONE NEL CLASSAMENTO del 10/02/2006 protocollo n. MI0098765 in atti dal 10/02/2006',
    previous: [
      { since: '30/06/1987', owners: [{ ...COLOMBO, right: "Proprieta' per 1/1" }], deed: 'Impianto meccanografico del 30/06/1987' },
    ],
    request: { number: 'T123456', date: '04/12/2026', time: '10:22:33' },
  },
  padova: {
    property: {
      registry: 'F', provinceCode: 'PD', provinceName: 'PADOVA', municipality: 'PADOVA', municipalityCode: 'G224',
      section: '', sheet: '87', parcel: '142', sub: '3', address: 'PADOVA(PD) VIA DELLE ACACIE n. 5 Piano T-1',
      zone: '2', category: 'A/7', class: '2', size: '8 vani', income: '1.363,45',
    },
    owners: [
      { ...FERRARI, right: "Usufrutto per 1/1", deed: 1 },
      { ...MARCHETTI, right: "Nuda proprieta' per 1/2", deed: 2 },
      { ...LAGO_VERDE, right: "Nuda proprieta' per 1/2", deed: 2 },
    ],
    deeds: [
      'DENUNZIA (NEI PASSAGGI PER CAUSA DI MORTE) del 14/09/1998 - UR Sede PADOVA (PD) Registrazione Volume 1123 n. 45 registrato in data 10/03/1999 - SUCCESSIONE DI ZANON PIETRO Voltura n. 3321.1/1999 in atti dal 20/05/1999',
      'ISTRUMENTO (ATTO PUBBLICO) del 21/02/2012 Pubblico ufficiale VERDI CARLA Sede PADOVA (PD) Repertorio n. 45120/12876 - DONAZIONE ACCETTATA Nota presentata con Modello Unico n. 2210.1/2012 Reparto PI di PADOVA in atti dal 01/03/2012',
    ],
    unitHistory: [
      { since: '12/05/2001', property: { category: 'A/3', class: '4', size: '7 vani', income: '1.012,26' },
        deed: 'VARIAZIONE del 12/05/2001 protocollo n. PD0045123 in atti dal 12/05/2001 AMPLIAMENTO (n. 7712.1/2001)' },
    ],
    previous: [
      { since: '30/06/1987', owners: [{ ...ZANON, right: "Proprieta' per 1/2" }, { ...FERRARI, right: "Proprieta' per 1/2" }],
        deed: 'Impianto meccanografico del 30/06/1987' },
    ],
    request: { number: 'T204811', date: '04/12/2026', time: '11:05:12' },
  },
  terreno: {
    property: {
      registry: 'T', provinceCode: 'PD', provinceName: 'PADOVA', municipality: 'PADOVA', municipalityCode: 'G224',
      section: '', sheet: '12', parcel: '318', sub: '', quality: 'SEMINATIVO', class: '2', area: '40500',
      landIncome: '312,45', farmIncome: '198,10',
    },
    owners: [{ ...LAGO_VERDE, right: "Proprieta' per 1/1", deed: 1 }],
    deeds: [
      'Atto del 18/09/2019 Pubblico ufficiale VERDI CARLA Sede PADOVA (PD) Repertorio n. 51877 - COMPRAVENDITA Nota presentata con Modello Unico n. 9933.1/2019 Reparto PI di PADOVA in atti dal 25/09/2019',
    ],
    request: { number: 'T305522', date: '04/12/2026', time: '11:40:02' },
  },
  // The visura announces more owners than it lists: a reading of it is incomplete.
  condominio: {
    property: {
      registry: 'F', provinceCode: 'MI', provinceName: 'MILANO', municipality: 'MILANO', municipalityCode: 'F205',
      section: '', sheet: '300', parcel: '15', sub: '', address: 'MILANO(MI) VIALE DEI TIGLI n. 40',
      zone: '2', category: 'C/6', class: '5', size: '14 m²', income: '98,12',
    },
    owners: [
      { ...COLOMBO, right: "Proprieta' per 1/4", deed: 1 },
      { ...MARCHETTI, right: "Proprieta' per 1/4", deed: 1 },
    ],
    announcedOwners: 4,
    deeds: [
      'Atto del 03/03/2015 Pubblico ufficiale NERI PAOLO Sede MILANO (MI) Repertorio n. 9911 - COMPRAVENDITA Nota presentata con Modello Unico n. 4410.1/2015 Reparto PI di MILANO in atti dal 09/03/2015',
    ],
    request: { number: 'T406633', date: '04/12/2026', time: '12:01:45' },
  },
};

module.exports = { makeVisura, sampleRecords, VisuraError };
