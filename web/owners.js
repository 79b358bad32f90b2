// Reading a visura PDF: its text as visual lines, then its kind, owners and deeds.
// Pure functions; the PDF reader (pdf.js) is handed in, so they run wherever the core runs.

/**
 * @typedef {Object} Owner
 * @property {string} name   as the visura writes it ("ROSSI Mario")
 * @property {string} birth  "{place}, {date}" for a person, the seat for a company, else empty
 * @property {string} code   fiscal code or VAT number, without the validation asterisk; may be empty
 * @property {string} right  right and share as written ("Proprieta' per 1/2")
 *
 * @typedef {Object} VisuraReading
 * @property {string} title
 * @property {''|'current'|'historySummary'|'historyFull'|'history'} kind
 * @property {Owner[]} owners
 * @property {string[]} deeds
 * @property {boolean} incomplete
 */

/** Gap, in points, beyond which two fragments of a line belong to different columns. */
export const COLUMN_GAP = 12;
/** Share of the page's width beyond which a line begins in the right part. */
export const RIGHT_PART = 0.4;
/** Step, in points, to which a fragment's baseline is rounded. */
export const BASELINE_STEP = 3;

/** A person's fiscal code (digits may be replaced by letters for namesakes) or an 11-digit number. */
export const CODE = '(?:[A-Z]{6}[0-9LMNPQRSTUV]{2}[A-Z][0-9LMNPQRSTUV]{2}[A-Z][0-9LMNPQRSTUV]{3}[A-Z]|\\d{11})';

const SUBJECT_ROW = new RegExp(`^\\s*\\d+\\s+(.+?)\\s+(${CODE})\\*?\\s+(\\S.*)$`);
const BLOCK_START = /^(\d+)\.\s+(.+)$/;
const NAME_WITH_CODE = new RegExp(`^(.+?)\\s*\\(CF\\s+(${CODE})\\*?\\)\\s*$`);
const CODE_LINE = new RegExp(`^\\(CF\\s+(${CODE})\\*?\\)`);
const RIGHT_LINE = /^Diritto di:\s*(.+?)(?:\s*\(deriva.*)?$/i;
const PAGE_HEADER = /^(Data:|Ora:|Numero Pratica:|Pag:)/;
const HISTORY_KINDS = new Set(['historySummary', 'historyFull', 'history']);

/**
 * The visual lines of one page from its text items.
 * @param {{str?: string, transform?: number[], width?: number}[]} items
 * @param {number} pageWidth  in points
 * @returns {string[]} top to bottom
 */
export function pageLines(items, pageWidth) {
  const rows = new Map();
  for (const item of items) {
    if (typeof item.str !== 'string' || !item.str.trim() || !item.transform) continue;
    const key = Math.round(item.transform[5] / BASELINE_STEP);
    if (!rows.has(key)) rows.set(key, []);
    rows.get(key).push({ x: item.transform[4], width: item.width || 0, text: item.str.trim() });
  }
  const lines = [];
  for (const key of [...rows.keys()].sort((a, b) => b - a)) {
    const fragments = rows.get(key).sort((a, b) => a.x - b.x);
    let line = fragments[0].x > pageWidth * RIGHT_PART ? '\t' : '';
    fragments.forEach((f, i) => {
      if (i > 0) {
        const before = fragments[i - 1];
        line += f.x - (before.x + before.width) > COLUMN_GAP ? '\t' : ' ';
      }
      line += f.text;
    });
    lines.push(line.replace(/[^\S\t]+/g, ' '));
  }
  return lines;
}

/** A failure to read a PDF, with its code and the reader's own words. */
function unreadable(cause) {
  const words = cause && cause.message ? cause.message : String(cause);
  const error = new Error(`PDF cannot be read: ${words}`, { cause });
  error.code = 'PDF_UNREADABLE';
  return error;
}

/**
 * The lines of every page of a PDF, page by page.
 * Fails with code PDF_UNREADABLE when the PDF cannot be opened or read.
 * @param {any} pdfjs  the PDF reader's module (getDocument)
 * @param {Uint8Array|ArrayBuffer} bytes
 * @returns {Promise<string[]>}
 */
export async function pdfLines(pdfjs, bytes) {
  // A copy, since the reader may take over (detach) the buffer it is given.
  const data = new Uint8Array(bytes instanceof ArrayBuffer ? new Uint8Array(bytes) : bytes);
  let task;
  let doc;
  try {
    task = pdfjs.getDocument({ data, useSystemFonts: true });
    doc = await task.promise;
  } catch (cause) {
    const error = unreadable(cause);
    if (task && task.destroy) {
      await Promise.resolve(task.destroy()).catch((cleanup) => { error.cleanup = cleanup; });
    }
    throw error;
  }
  try {
    const lines = [];
    for (let n = 1; n <= doc.numPages; n += 1) {
      const page = await doc.getPage(n);
      const { width } = page.getViewport({ scale: 1 });
      const content = await page.getTextContent();
      lines.push(...pageLines(content.items, width));
    }
    return lines;
  } catch (cause) {
    throw unreadable(cause);
  } finally {
    await doc.destroy();
  }
}

/**
 * The birth (or seat) written in a text.
 * @param {string} text
 * @returns {string} "{place}, {date}", the seat, or empty
 */
export function birthOf(text) {
  const born = /nat[oa] a\s+(.*?)\s+il\s+(\d{2}\/\d{2}\/\d{4})/i.exec(text);
  if (born) return `${born[1]}, ${born[2]}`;
  const seat = /sede in\s+(.*)$/i.exec(text);
  return seat ? seat[1].trim() : '';
}

function ownerList() {
  const byKey = new Map();
  return {
    // The same owner with the same right is listed once, where first read.
    add(owner) {
      byKey.set(`${owner.code || owner.name}|${owner.right}`, owner);
    },
    list: () => [...byKey.values()],
  };
}

function subjectOwners(lines) {
  const owners = ownerList();
  for (const line of lines) {
    const found = SUBJECT_ROW.exec(line.replace(/\t/g, ' '));
    if (!found) continue;
    const name = found[1].replace(/\s+nat[oa] a\s+.*$/i, '').replace(/\s*(?:con )?sede in\s+.*$/, '');
    owners.add({
      name,
      birth: birthOf(found[1]),
      code: found[2],
      right: found[3].replace(/^\(\d+\)\s*/, '').trim(),
    });
  }
  return owners.list();
}

function propertyOwners(lines) {
  const owners = ownerList();
  let block = null;
  for (const line of lines) {
    const left = line.split('\t')[0].trim();
    const start = BLOCK_START.exec(left);
    if (start) {
      const named = NAME_WITH_CODE.exec(start[2]);
      block = named ? { name: named[1], code: named[2], other: '' } : { name: start[2], code: '', other: '' };
      continue;
    }
    if (!block) continue;
    const code = CODE_LINE.exec(left);
    if (code) {
      block.code = code[1];
      continue;
    }
    const right = RIGHT_LINE.exec(left);
    if (right) {
      owners.add({ name: block.name, birth: birthOf(block.other), code: block.code, right: right[1].trim() });
      continue;
    }
    // A birth may run over two lines: the block's other lines are read as one text.
    block.other += ` ${left}`;
  }
  return owners.list();
}

/**
 * The owners found in the lines of a visura: its table rows by subject, else its blocks by property.
 * @param {string[]} lines
 * @returns {Owner[]}
 */
export function parseOwners(lines) {
  const bySubject = subjectOwners(lines);
  return bySubject.length ? bySubject : propertyOwners(lines);
}

/** The deeds in the right column of the owners' section of a visura by property. */
function propertyDeeds(lines) {
  const deeds = [];
  let inside = false;
  for (const line of lines) {
    if (!inside) {
      if (!/^Intestazione attuale/i.test(line)) continue;
      inside = true;
    } else if (/^(Visura telematica|Legenda)/i.test(line)) {
      break;
    }
    if (!line.includes('\t')) continue;
    const columns = line.split('\t').slice(1).map((c) => c.trim()).filter(Boolean);
    for (const column of columns) {
      if (PAGE_HEADER.test(column)) continue;
      const start = /^\d+\.\s+(.+)$/.exec(column);
      if (start) deeds.push(start[1]);
      else if (deeds.length) deeds[deeds.length - 1] += ` ${column}`;
    }
  }
  return deeds;
}

/** The deed behind the present owners of a history visura: the first one after its note. */
function historyDeeds(lines) {
  const note = lines.findIndex((l) => /intestazione alla data della richiesta deriva/i.test(l));
  if (note < 0) return [];
  let at = -1;
  for (let i = note + 1; i < lines.length; i += 1) {
    if (lines[i].startsWith('DATI DERIVANTI DA\t')) {
      at = i;
      break;
    }
  }
  if (at < 0) return [];
  let deed = lines[at].split('\t').slice(1).join(' ').trim();
  const next = lines[at + 1];
  if (next !== undefined && !next.includes('\t')
    && !/^(Situazione|Visura|Ufficio|Servizi|DATI|L['’]intestazione)/i.test(next)) {
    deed = `${deed} ${next.trim()}`.trim();
  }
  return deed ? [deed] : [];
}

function kindOf(title) {
  if (!title) return '';
  if (/attuale/i.test(title)) return 'current';
  if (/sintetica/i.test(title)) return 'historySummary';
  if (/analitica/i.test(title)) return 'historyFull';
  return 'history';
}

/**
 * What a visura says: its title and kind, its owners, its deeds, and whether owners are missing.
 * @param {string[]} lines  from pdfLines
 * @returns {VisuraReading}
 */
export function readVisura(lines) {
  const title = (lines.find((l) => /^Visura (attuale|storica)/i.test(l.trim())) || '').trim();
  const kind = kindOf(title);
  const history = HISTORY_KINDS.has(kind);
  let ownerLines = lines;
  if (history) {
    // The past situations list earlier owners again; only the present ones count.
    const past = lines.findIndex((l) => /^(Unità immobiliare dal|Situazione dell)/i.test(l.trim()));
    if (past > 0) ownerLines = lines.slice(0, past);
  }
  const owners = parseOwners(ownerLines);
  let announced = null;
  for (const line of lines) {
    const total = /totale intestati:\s*(\d+)/i.exec(line);
    if (total) {
      announced = Number(total[1]);
      break;
    }
  }
  const distinct = new Set(owners.map((o) => o.code || o.name)).size;
  return {
    title,
    kind,
    owners,
    deeds: history ? historyDeeds(lines) : propertyDeeds(lines),
    incomplete: announced !== null && distinct < announced,
  };
}

/**
 * Whether a visura read as `found` can stand for one asked as `wanted`.
 * @param {string} found
 * @param {string} wanted
 * @returns {boolean}
 */
export function sameKind(found, wanted) {
  if (!found) return true;
  if (found === wanted) return true;
  return found === 'history' && wanted !== 'current';
}
