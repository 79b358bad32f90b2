// A deed of a visura told in parts: what it did and when, who drew it up, where it was filed.

import { accents } from './listing.js';

/**
 * @typedef {Object} DeedFact
 * @property {string} label
 * @property {string} value
 *
 * @typedef {Object} DescribedDeed
 * @property {string} title  "Compravendita del 07/04/2005"
 * @property {DeedFact[]} facts  "Tipo", "Pubblico ufficiale", "Sede", "Repertorio", "In atti dal", each when known
 * @property {string} text   the whole deed, accents restored
 */

/** What a deed did, as the portal writes it; at the same place the earlier word wins. */
export const NATURES = [
  'COMPRAVENDITA', 'DONAZIONE', 'SUCCESSIONE', 'DIVISIONE', 'PERMUTA', 'CONFERIMENTO', 'FUSIONE',
  'SCISSIONE', 'DECRETO DI TRASFERIMENTO', 'ASSEGNAZIONE', 'RICONGIUNGIMENTO DI USUFRUTTO',
  'RIUNIONE DI USUFRUTTO', 'COSTITUZIONE', 'RINUNZIA', 'RINUNCIA', 'ACCETTAZIONE', 'CESSIONE',
  'USUCAPIONE', 'TRANSAZIONE', 'ESPROPRIAZIONE',
];

// Alternatives are tried in list order at each place, so the leftmost match is the earliest word.
const NATURE = new RegExp(`\\b(?:${NATURES.join('|')})\\b`);
// The patterns read in time linear in the text: a part running up to a word is cut at the word
// found by a plain search, never by a lazy part next to blanks (slow on long blank runs).
const DATE = /\sdel\s+(\d{2}\/\d{2}\/\d{4})/;
const OFFICER_HEAD = /(?:Pubblico ufficiale|Rogante:)\s/;
const SEAT_WORD = /\sSede/g;
const SEAT_END = /:?\s/y;
const AFTER_SEAT = /\s(?:Repertorio|Registrazione|Voltura|Nota|-)\b/g;
const BLANK = /\s/;
const REPERTORY = /Repertorio n\.?:?\s*([\w./]+)/;
const FILED = /in atti dal (\d{2}\/\d{2}\/\d{4})/;

/** A text as a sentence: accents restored, lower case, first letter capital. */
function sentence(value) {
  const text = accents(value).trim().toLowerCase();
  return text.charAt(0).toUpperCase() + text.slice(1);
}

/** Where the blank run that ends just before `at` begins. */
function blanksStart(text, at) {
  let start = at;
  while (start > 0 && BLANK.test(text[start - 1])) start -= 1;
  return start;
}

/** Where the blank run that begins at `at` ends. */
function blanksEnd(text, at) {
  let end = at;
  while (end < text.length && BLANK.test(text[end])) end += 1;
  return end;
}

/**
 * Where the seat after a "Sede" at `at` (the blank before it) begins: after "Sede", an optional
 * colon and blanks; -1 when nothing follows.
 */
function seatStart(text, at) {
  SEAT_END.lastIndex = at + 5;
  if (!SEAT_END.test(text)) return -1;
  const blanks = SEAT_END.lastIndex - 1;
  const end = blanksEnd(text, blanks);
  if (end < text.length) return end;
  // Only blanks follow: the last one stands for the seat, if another is left before it.
  return end - blanks >= 2 ? end - 1 : -1;
}

/**
 * The officer and the seat of a deed: "Pubblico ufficiale {officer} Sede {seat}" (or "Rogante:"),
 * the seat running up to the next part ("Repertorio", "Registrazione", "Voltura", "Nota", "-…") or
 * to the end.
 * @param {string} text
 * @returns {[string, string]|null}
 */
function officerOf(text) {
  const head = OFFICER_HEAD.exec(text);
  if (!head) return null;
  const blanks = head.index + head[0].length - 1;
  const start = blanksEnd(text, blanks);
  let officer = null;
  let seat = -1;
  if (start < text.length) {
    SEAT_WORD.lastIndex = start;
    for (let word = SEAT_WORD.exec(text); word; word = SEAT_WORD.exec(text)) {
      SEAT_WORD.lastIndex = word.index + 1;
      seat = seatStart(text, word.index);
      if (seat < 0) continue;
      officer = text.slice(start, blanksStart(text, word.index + 1));
      break;
    }
  }
  // Else a seat right after the head's blanks, with one blank for the officer.
  if (officer === null && start - blanks >= 3 && text.startsWith('Sede', start)) {
    seat = seatStart(text, start - 1);
    if (seat >= 0) officer = text[start - 2];
  }
  if (officer === null) return null;
  AFTER_SEAT.lastIndex = seat;
  const next = AFTER_SEAT.exec(text);
  const end = Math.min(next ? blanksStart(text, next.index + 1) : text.length, text.trimEnd().length);
  return [officer, text.slice(seat, Math.max(end, seat + 1))];
}

/**
 * One deed's text told in parts.
 * @param {string} text
 * @returns {DescribedDeed}
 */
export function describeDeed(text) {
  const whole = text == null ? '' : String(text);
  const dated = DATE.exec(whole);
  const date = dated ? dated[1] : '';
  const head = dated ? whole.slice(0, blanksStart(whole, dated.index + 1)) : '';
  const rest = dated ? whole.slice(dated.index + dated[0].length) : whole;
  const nature = NATURE.exec(rest);

  let title = nature ? sentence(nature[0]) : sentence(head || whole);
  if (date) title += ` del ${date}`;

  const facts = [];
  if (nature && head.trim() && !/^atto$/i.test(head.trim())) facts.push({ label: 'Tipo', value: sentence(head) });
  const officer = officerOf(rest);
  if (officer) {
    facts.push({ label: 'Pubblico ufficiale', value: officer[0] });
    facts.push({ label: 'Sede', value: officer[1] });
  }
  const repertory = REPERTORY.exec(rest);
  if (repertory) facts.push({ label: 'Repertorio', value: `n. ${repertory[1]}` });
  const filed = FILED.exec(rest);
  if (filed) facts.push({ label: 'In atti dal', value: filed[1] });

  return { title, facts, text: accents(whole) };
}
