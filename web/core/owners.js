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

// Every pattern below reads in time linear in its text: no two quantifiers next to each other may
// take the same characters, and texts are cut at fixed words found by a plain search. Line breaks
// end a name, a place or a right (lines from pdfLines hold none: every blank becomes a space).

/** A subject row's number, then its blanks: "1 ". */
const ROW_NUMBER = /^\s*\d+\s+/;
/** A code after a blank, found from `lastIndex` on. */
const CODE_AFTER_BLANK = new RegExp(`\\s(${CODE})`, 'g');
/** What follows a subject's code, from `lastIndex` on: the optional asterisk, blanks, then the right. */
const AFTER_CODE = /\*?\s+\S/y;
const BLOCK_START = /^(\d+)\.\s+(\S.*)$/;
/** A block's "(CF …)" at the end of its first line. */
const CODE_AT_END = new RegExp(`\\(CF\\s+(${CODE})\\*?\\)\\s*$`);
const CODE_LINE = new RegExp(`^\\(CF\\s+(${CODE})\\*?\\)`);
const RIGHT_START = /^Diritto di:\s*/i;
// What an owner block by property keeps of its lines other than the code and the rights.
const OTHER_LIMIT = 4000;
const RIGHT_NOTE = /\(deriva/i;
/** "nato a " or "nata a " between blanks. */
const BORN = /\snat[oa] a\s/i;
/** "nato a " or "nata a " where a birth is read: at the start of a text or after any character. */
const BORN_ANYWHERE = /nat[oa] a\s/gi;
/** Blanks, then "il", blanks and a date, from `lastIndex` on (a blank run begins just before). */
const ON_DATE = /\s+il\s+(\d{2}\/\d{2}\/\d{4})/iy;
const SEAT = /sede in\s/gi;
const SEAT_OF_NAME = /(?:con )?sede in\s/;
const BLANK = /\s/;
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

/** Default bound, in milliseconds, on reading one PDF: hostile files can keep pdf.js busy for minutes. */
export const PDF_TIME_LIMIT = 15000;

/** The failure of a reading that took longer than `timeLimit` milliseconds. */
function tooLong(timeLimit) {
  const bound = timeLimit >= 1000 ? `${Math.round(timeLimit / 100) / 10} s` : `${timeLimit} ms`;
  const error = new Error(`PDF cannot be read: reading it took longer than ${bound}`);
  error.code = 'PDF_UNREADABLE';
  return error;
}

/**
 * The lines of every page of a PDF, page by page.
 * Fails with code PDF_UNREADABLE when the PDF cannot be opened or read, or when reading it takes
 * longer than `timeLimit` milliseconds: the reader is then stopped.
 * When the reader offers `PDFWorker`, each reading has a worker of its own, ended with the reading,
 * so that a reading past its time is ended at once: pdf.js's own destroy waits for an answer that a
 * worker busy in one long step gives only when the step is over, minutes later on a hostile file.
 * @param {any} pdfjs  the PDF reader's module (getDocument, and PDFWorker where it has one)
 * @param {Uint8Array|ArrayBuffer} bytes
 * @param {{timeLimit?: number}} [options]
 * @returns {Promise<string[]>}
 */
export async function pdfLines(pdfjs, bytes, { timeLimit = PDF_TIME_LIMIT } = {}) {
  // A copy, since the reader may take over (detach) the buffer it is given.
  const data = new Uint8Array(bytes instanceof ArrayBuffer ? new Uint8Array(bytes) : bytes);
  const deadline = Date.now() + timeLimit;
  let worker = null;
  const endWorker = () => { if (worker) worker.destroy(); };
  let task;
  let stopped = null; // the failure, once the reading has been stopped for its time
  const stop = () => {
    if (stopped) return stopped;
    stopped = tooLong(timeLimit);
    // Told to stop, but not waited for (see above); a failure of it is kept with the record.
    if (task && task.destroy) {
      try {
        Promise.resolve(task.destroy()).catch((cleanup) => { stopped.cleanup = cleanup; });
      } catch (cleanup) {
        stopped.cleanup = cleanup;
      }
    }
    endWorker();
    return stopped;
  };
  // Where the reader runs in a worker (the page, or a worker thread under Node), the timer stops it
  // in the middle of a long step. Where it runs on this thread (pdf.js's fake worker under Node), it
  // yields only to promises, never to timers, so a long step runs to its end; the time is then
  // checked between steps.
  let timer;
  const expired = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(stop()), timeLimit);
  });
  const overdue = () => {
    if (stopped || Date.now() > deadline) throw stop();
  };
  const reading = (async () => {
    let doc;
    try {
      if (typeof pdfjs.PDFWorker === 'function') worker = new pdfjs.PDFWorker();
      task = pdfjs.getDocument({ data, useSystemFonts: true, isEvalSupported: false, ...(worker ? { worker } : {}) });
      doc = await task.promise;
    } catch (cause) {
      if (stopped) throw stopped;
      const error = unreadable(cause);
      if (task && task.destroy) {
        await Promise.resolve(task.destroy()).catch((cleanup) => { error.cleanup = cleanup; });
      }
      endWorker();
      throw error;
    }
    let lines;
    let failure = null;
    try {
      overdue();
      lines = [];
      for (let n = 1; n <= doc.numPages; n += 1) {
        const page = await doc.getPage(n);
        const { width } = page.getViewport({ scale: 1 });
        const content = await page.getTextContent();
        overdue();
        lines.push(...pageLines(content.items, width));
      }
    } catch (cause) {
      failure = stopped || unreadable(cause);
    }
    if (stopped) throw stopped;
    // The document is released whatever came of its pages; a failure to release it is a failure
    // of the reading, with its code, unless the reading had failed already.
    await Promise.resolve(doc.destroy()).catch((cleanup) => {
      if (failure) failure.cleanup = cleanup;
      else failure = unreadable(cleanup);
    });
    endWorker();
    if (failure) throw failure;
    return lines;
  })();
  // Once stopped, the reading's own end no longer counts.
  reading.catch(() => {});
  try {
    return await Promise.race([reading, expired]);
  } finally {
    clearTimeout(timer);
  }
}

/**
 * The birth (or seat) written in a text.
 * @param {string} text
 * @returns {string} "{place}, {date}", the seat, or empty
 */
export function birthOf(text) {
  const born = birthIn(text);
  if (born) return `${born.place}, ${born.date}`;
  // The seat runs to the end of the text, across no line break.
  const lastBreak = lastBreakIn(text);
  SEAT.lastIndex = 0;
  for (let seat = SEAT.exec(text); seat; seat = SEAT.exec(text)) {
    const start = blanksEnd(text, seat.index + seat[0].length);
    if (start > lastBreak) return text.slice(start).trim();
    SEAT.lastIndex = start;
  }
  return '';
}

/** Where the last line break of a text is, or -1. */
function lastBreakIn(text) {
  return Math.max(...['\n', '\r', '\u2028', '\u2029'].map((c) => text.lastIndexOf(c)));
}

/** The end of the blank run that begins at `at`. */
function blanksEnd(text, at) {
  let end = at;
  while (end < text.length && BLANK.test(text[end])) end += 1;
  return end;
}

/**
 * The first "nato a {place} il {date}" of a text: the place is what lies between the blanks after
 * "nato a" and the first blanks followed by "il" and a date. Each blank run of the text is looked
 * at once, so that a long text of "nato a" without a date reads in linear time.
 * @param {string} text
 * @returns {{place: string, date: string}|null}
 */
function birthIn(text) {
  // Where a blank run followed by "il" and a date begins, and its date, in text order.
  const dated = [];
  for (let i = 0; i < text.length; i += 1) {
    if (!BLANK.test(text[i]) || (i > 0 && BLANK.test(text[i - 1]))) continue;
    ON_DATE.lastIndex = i;
    const on = ON_DATE.exec(text);
    if (on) dated.push({ at: i, end: blanksEnd(text, i), date: on[1] });
  }
  if (!dated.length) return null;
  const breaks = /[\n\r\u2028\u2029]/g;
  let nextBreak = -1; // the first line break at or after the place's start, once looked for
  let next = 0; // first dated run not yet behind the place's start
  BORN_ANYWHERE.lastIndex = 0;
  for (let born = BORN_ANYWHERE.exec(text); born; born = BORN_ANYWHERE.exec(text)) {
    BORN_ANYWHERE.lastIndex = born.index + 1;
    const blanks = born.index + born[0].length - 1;
    const start = blanksEnd(text, blanks);
    while (next < dated.length && dated[next].at < start) next += 1;
    // The place runs to the first dated blank run after it, across no line break.
    if (next < dated.length) {
      if (nextBreak < start) {
        breaks.lastIndex = start;
        const stop = breaks.exec(text);
        nextBreak = stop ? stop.index : text.length;
      }
      if (nextBreak >= dated[next].at) {
        return { place: text.slice(start, dated[next].at), date: dated[next].date };
      }
    }
    // Else the blanks after "nato a" may hold "il" and the date themselves: an empty place.
    const own = dated[next - 1];
    if (start - blanks >= 2 && own && own.end === start && own.at <= start - 1) {
      ON_DATE.lastIndex = start - 1;
      const on = ON_DATE.exec(text);
      if (on) return { place: '', date: on[1] };
    }
  }
  return null;
}

/** The cut of a text at the first match of `pattern`, without the blanks before it. */
function cutAt(text, pattern) {
  const found = pattern.exec(text);
  return found ? text.slice(0, found.index).trimEnd() : text;
}

/**
 * A subject row: its number, the subject (name, birth or seat), the code, and the right.
 * The subject is what lies between the number and the blanks before the first code after which
 * a right follows.
 * @param {string} line  without tabs
 * @returns {[string, string, string]|null}  subject, code, right
 */
function subjectRow(line) {
  const number = ROW_NUMBER.exec(line);
  if (!number) return null;
  const start = number[0].length;
  if (start >= line.length) return null;
  const breaks = /[\n\r\u2028\u2029]/.exec(line.slice(start));
  const nameEnd = breaks ? start + breaks.index : line.length;
  const lastBreak = lastBreakIn(line);
  // A code right after the number's blanks: kept for last, when one blank stands for the subject.
  let bare = null;
  CODE_AFTER_BLANK.lastIndex = start - 1;
  for (let found = CODE_AFTER_BLANK.exec(line); found; found = CODE_AFTER_BLANK.exec(line)) {
    CODE_AFTER_BLANK.lastIndex = found.index + 1;
    AFTER_CODE.lastIndex = found.index + 1 + found[1].length;
    const after = AFTER_CODE.exec(line);
    // The right runs to the end of the line, across no line break.
    if (!after || AFTER_CODE.lastIndex - 1 <= lastBreak) continue;
    const right = line.slice(AFTER_CODE.lastIndex - 1);
    let blanks = found.index;
    while (blanks > start && BLANK.test(line[blanks - 1])) blanks -= 1;
    if (blanks > start) {
      if (blanks <= nameEnd) return [line.slice(start, blanks), found[1], right];
      break;
    }
    if (!bare) bare = [found[1], right];
  }
  if (bare) {
    const digits = /^\s*\d+/.exec(line)[0].length;
    for (let one = start - 2; one > digits; one -= 1) {
      if (!/[\n\r\u2028\u2029]/.test(line[one])) return [line[one], ...bare];
    }
  }
  return null;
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
    const found = subjectRow(line.replace(/\t/g, ' '));
    if (!found) continue;
    const [subject, code, right] = found;
    owners.add({
      name: cutAt(cutAt(subject, BORN), SEAT_OF_NAME),
      birth: birthOf(subject),
      code,
      right: right.replace(/^\(\d+\)\s*/, '').trim(),
    });
  }
  return owners.list();
}

/** The right of a "Diritto di: …" line, without its "(deriva …)" note; null for another line. */
function rightOf(line) {
  const head = RIGHT_START.exec(line);
  if (!head || head[0].length >= line.length) return null;
  const rest = line.slice(head[0].length);
  const breakAt = rest.search(/[\n\r\u2028\u2029]/);
  if (breakAt < 0) {
    const note = RIGHT_NOTE.exec(rest.slice(1));
    return (note ? rest.slice(0, note.index + 1) : rest).trim();
  }
  // Across a line break, the right must end before it, at a note that runs to the end without one.
  const notes = new RegExp(RIGHT_NOTE.source, 'gi');
  notes.lastIndex = Math.max(1, lastBreakIn(rest) + 1);
  const note = notes.exec(rest);
  if (!note) return null;
  let end = note.index;
  while (end > 1 && BLANK.test(rest[end - 1])) end -= 1;
  return end <= breakAt ? rest.slice(0, end).trim() : null;
}

function propertyOwners(lines) {
  const owners = ownerList();
  let block = null;
  for (const line of lines) {
    const left = line.split('\t')[0].trim();
    const start = BLOCK_START.exec(left);
    if (start) {
      const named = CODE_AT_END.exec(start[2]);
      block = named && named.index > 0
        ? { name: start[2].slice(0, named.index).trimEnd(), code: named[1], other: '' }
        : { name: start[2], code: '', other: '' };
      continue;
    }
    if (!block) continue;
    const code = CODE_LINE.exec(left);
    if (code) {
      block.code = code[1];
      continue;
    }
    const right = rightOf(left);
    if (right !== null) {
      // The birth is read again only when the block's text has grown since: a block of many
      // rights between long lines would otherwise be read once per right.
      if (block.birthOf !== block.other.length) {
        block.birth = birthOf(block.other);
        block.birthOf = block.other.length;
      }
      owners.add({ name: block.name, birth: block.birth, code: block.code, right });
      continue;
    }
    // A birth may run over two lines: the block's other lines are read as one text. A name, a
    // birth and a seat take a few hundred characters; past OTHER_LIMIT the text is no owner's and
    // is not kept, so that a block of many rights reads in time linear in its lines.
    if (block.other.length < OTHER_LIMIT) block.other += ` ${left}`;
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
      const start = /^\d+\.\s+(\S.*)$/.exec(column);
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
