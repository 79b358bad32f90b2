'use strict';
// Italian fiscal codes (codice fiscale of a person) and VAT numbers (partita IVA),
// built and checked with the official check-character algorithms, so that the
// sample people and companies pass every check a real form would make.

const MONTHS = 'ABCDEHLMPRST';
// Values of the characters in odd positions (1st, 3rd, ...), digits and letters alike.
const ODD = [1, 0, 5, 7, 9, 13, 15, 17, 19, 21, 2, 4, 18, 20, 11, 3, 6, 8, 12, 14, 16, 10, 22, 25, 24, 23];
// Letters that stand for digits in codes given to namesakes (omocodia).
const OMOCODE = 'LMNPQRSTUV';

/** @param {string} text */
function letters(text) {
  return text.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toUpperCase().replace(/[^A-Z]/g, '');
}

function consonantsOf(text) { return letters(text).replace(/[AEIOU]/g, ''); }
function vowelsOf(text) { return letters(text).replace(/[^AEIOU]/g, ''); }

function surnamePart(surname) {
  return (consonantsOf(surname) + vowelsOf(surname) + 'XXX').slice(0, 3);
}

function namePart(name) {
  const c = consonantsOf(name);
  if (c.length >= 4) return c[0] + c[2] + c[3];
  return (c + vowelsOf(name) + 'XXX').slice(0, 3);
}

function charValue(ch, odd) {
  const digit = ch >= '0' && ch <= '9';
  const index = digit ? ch.charCodeAt(0) - 48 : ch.charCodeAt(0) - 65;
  return odd ? ODD[index] : index;
}

/**
 * The check character of the first 15 characters of a fiscal code.
 * @param {string} first15
 * @returns {string}
 */
function fiscalCheck(first15) {
  let sum = 0;
  for (let i = 0; i < 15; i += 1) sum += charValue(first15[i], i % 2 === 0);
  return String.fromCharCode(65 + (sum % 26));
}

/**
 * The fiscal code of a person.
 * @param {{surname: string, name: string, birthDate: string, sex: 'M'|'F', placeCode: string}} person
 *   birthDate as "DD/MM/YYYY"; placeCode the cadastral code of the birthplace ("F205").
 * @returns {string}
 */
function fiscalCode({ surname, name, birthDate, sex, placeCode }) {
  const [day, month, year] = birthDate.split('/').map(Number);
  const dayPart = String(day + (sex === 'F' ? 40 : 0)).padStart(2, '0');
  const first15 = surnamePart(surname) + namePart(name) + String(year % 100).padStart(2, '0')
    + MONTHS[month - 1] + dayPart + placeCode.toUpperCase();
  return first15 + fiscalCheck(first15);
}

const FISCAL_FORM = new RegExp(`^[A-Z]{6}[0-9${OMOCODE}]{2}[A-Z][0-9${OMOCODE}]{2}[A-Z][0-9${OMOCODE}]{3}[A-Z]$`);

/** @param {string} code @returns {boolean} */
function validFiscalCode(code) {
  const text = String(code || '').toUpperCase();
  if (!FISCAL_FORM.test(text)) return false;
  if (!MONTHS.includes(text[8])) return false;
  return fiscalCheck(text.slice(0, 15)) === text[15];
}

/**
 * The check digit of the first ten digits of a VAT number.
 * @param {string} first10
 */
function vatCheck(first10) {
  let sum = 0;
  for (let i = 0; i < 10; i += 1) {
    const d = first10.charCodeAt(i) - 48;
    if (i % 2 === 0) sum += d;
    else sum += d * 2 > 9 ? d * 2 - 9 : d * 2;
  }
  return String((10 - (sum % 10)) % 10);
}

/**
 * A VAT number from the company's serial number and the code of its VAT office.
 * @param {number} serial up to seven digits
 * @param {number} office 1-100, 120, 121, 888 or 999
 */
function vatNumber(serial, office) {
  const first10 = String(serial).padStart(7, '0') + String(office).padStart(3, '0');
  return first10 + vatCheck(first10);
}

/** @param {string} code @returns {boolean} */
function validVatNumber(code) {
  const text = String(code || '');
  if (!/^\d{11}$/.test(text)) return false;
  const office = Number(text.slice(7, 10));
  if (!((office >= 1 && office <= 100) || [120, 121, 888, 999].includes(office))) return false;
  return vatCheck(text.slice(0, 10)) === text[10];
}

module.exports = { fiscalCode, validFiscalCode, fiscalCheck, vatNumber, validVatNumber };
