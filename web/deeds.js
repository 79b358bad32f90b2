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
const DATE = /\s+del\s+(\d{2}\/\d{2}\/\d{4})/;
const OFFICER = /(?:Pubblico ufficiale|Rogante:)\s+(.+?)\s+Sede:?\s+(.+?)(?=\s+(?:Repertorio|Registrazione|Voltura|Nota|-)\b|\s*$)/;
const REPERTORY = /Repertorio n\.?:?\s*([\w./]+)/;
const FILED = /in atti dal (\d{2}\/\d{2}\/\d{4})/;

/** A text as a sentence: accents restored, lower case, first letter capital. */
function sentence(value) {
  const text = accents(value).trim().toLowerCase();
  return text.charAt(0).toUpperCase() + text.slice(1);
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
  const head = dated ? whole.slice(0, dated.index) : '';
  const rest = dated ? whole.slice(dated.index + dated[0].length) : whole;
  const nature = NATURE.exec(rest);

  let title = nature ? sentence(nature[0]) : sentence(head || whole);
  if (date) title += ` del ${date}`;

  const facts = [];
  if (nature && head.trim() && !/^atto$/i.test(head.trim())) facts.push({ label: 'Tipo', value: sentence(head) });
  const officer = OFFICER.exec(rest);
  if (officer) {
    facts.push({ label: 'Pubblico ufficiale', value: officer[1] });
    facts.push({ label: 'Sede', value: officer[2] });
  }
  const repertory = REPERTORY.exec(rest);
  if (repertory) facts.push({ label: 'Repertorio', value: `n. ${repertory[1]}` });
  const filed = FILED.exec(rest);
  if (filed) facts.push({ label: 'In atti dal', value: filed[1] });

  return { title, facts, text: accents(whole) };
}
