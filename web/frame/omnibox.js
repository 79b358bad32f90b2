// What the field at the top means and what its list shows. Pure: the page wiring lives in
// app.js, which asks these functions at every key.

import { checkCode } from '../core/codes.js';

/** The pause in typing after which places are looked for. */
export const TYPING_PAUSE = 300;

export const NOT_ANSWERING = 'La ricerca degli indirizzi non risponde. Riprova tra poco.';
export const NOT_FOUND = 'Questo indirizzo non lo trovo. Prova con il comune o la frazione.';
export const WRONG_CHECK = 'Il carattere di controllo non torna';
/** @param {string} name */
export const noComune = (name) => `Non esiste un comune che si chiami ${name}.`;

// A comune followed by a sheet and a parcel ("Pippolandia 10 20"); a street is not a comune.
const COMUNE_SHEET_PARCEL = /^(\p{L}[\p{L}'’. -]*?)\s+\d{1,5}[a-z]?\s+\d{1,5}[a-z]?$/iu;
const STREET = /^(?:via|viale|vicolo|piazza|piazzale|corso|largo|strada|contrada|localit[àa]|loc\.)\s/iu;

// Digits may be replaced by L–V in an omocodic code; a code of the right shape whose check
// character is wrong is offered with that error at once.
const DIGIT = '[0-9LMNPQRSTUV]';
export const CODE_SHAPE = new RegExp(`^[A-Z]{6}${DIGIT}{2}[ABCDEHLMPRST]${DIGIT}{2}[A-Z]${DIGIT}{3}[A-Z]$`);
const VAT_NUMBER = /^\d{11}$/;

/**
 * @param {string} text what the field says
 * @returns {{kind: 'empty'} | {kind: 'code', code: string} | {kind: 'place', text: string}}
 */
export function readTyped(text) {
  const trimmed = String(text ?? '').trim();
  if (!trimmed) return { kind: 'empty' };
  const compact = trimmed.replace(/\s+/g, '').toUpperCase();
  if (CODE_SHAPE.test(compact) || VAT_NUMBER.test(compact)) return { kind: 'code', code: compact };
  return { kind: 'place', text: trimmed };
}

/**
 * The one choice offered for a code: its search, or, when its check character is wrong, the
 * error (picking it opens the search with the code and its error under the field).
 * @param {string} code
 */
export function codeChoice(code) {
  if (checkCode(code).reason === 'check') return { code, name: WRONG_CHECK, detail: code, wrong: true };
  return { code, name: `Cerca gli immobili di ${code}`, detail: 'Persona o società' };
}

/**
 * The choice marked after an arrow key, around the ring of the options plus "none" (−1).
 * @param {number} choice the marked index, −1 for none
 * @param {number} count how many options
 * @param {'down'|'up'} direction
 */
export function ringStep(choice, count, direction) {
  if (count <= 0) return -1;
  const at = choice >= 0 && choice < count ? choice : -1;
  if (direction === 'down') return at === count - 1 ? -1 : at + 1;
  return at === -1 ? count - 1 : at - 1;
}

/** The kit's icon of a choice: a person for a code, a grid for a sheet or parcel, a pin for a place. */
export function choiceIcon(choice) {
  if (choice?.code) return 'person';
  if (choice?.target) return 'grid';
  return 'pin';
}

/** What the field says once a place is picked. */
export function pickedText(choice) {
  return choice.detail && choice.target ? `${choice.name}, ${choice.detail}` : choice.name;
}

/**
 * What the list shows once places were looked for.
 * @param {{places?: object[], failed?: boolean}|null} answer
 * @param {string} text the trimmed text looked for
 * @param {boolean} confirmed the user pressed Enter
 * @returns {{show: 'choices', choices: object[]} | {show: 'note', text: string} | {show: 'close'} | {show: 'keep'}}
 */
export function placesOutcome(answer, text, confirmed) {
  const places = Array.isArray(answer?.places) ? answer.places : [];
  if (places.length) return { show: 'choices', choices: places };
  if (answer?.failed) return confirmed ? { show: 'note', text: NOT_ANSWERING } : { show: 'close' };
  const typed = String(text ?? '').trim().replace(/\s+/g, ' ');
  // A sheet and a parcel were asked of a comune: nothing found means no comune of that name.
  const asked = COMUNE_SHEET_PARCEL.exec(typed);
  if (asked && !STREET.test(typed)) return { show: 'note', text: noComune(asked[1].trim()) };
  if (typed.length >= 3) return { show: 'note', text: NOT_FOUND };
  return { show: 'keep' };
}
