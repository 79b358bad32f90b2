// The formal check of a codice fiscale or partita IVA, so that a mistyped code is caught
// before anything is asked of the portal.

// Omocodic codes replace digits with the letters L to V, so those places take either.
const FISCAL_CODE = /^[A-Z]{6}[0-9LMNPQRSTUV]{2}[ABCDEHLMPRST][0-9LMNPQRSTUV]{2}[A-Z][0-9LMNPQRSTUV]{3}[A-Z]$/;
const VAT_NUMBER = /^\d{11}$/;

// The published values of the characters in odd positions (1st, 3rd, …), digits and letters
// sharing a value in the order 0/A, 1/B, … 9/J, then K to Z.
const ODD = [1, 0, 5, 7, 9, 13, 15, 17, 19, 21, 2, 4, 18, 20, 11, 3, 6, 8, 12, 14, 16, 10, 22, 25, 24, 23];

const place = (ch) => (ch >= '0' && ch <= '9' ? ch.charCodeAt(0) - 48 : ch.charCodeAt(0) - 65);

function fiscalCheckCharacter(code) {
  let sum = 0;
  for (let i = 0; i < 15; i++) {
    const value = place(code[i]);
    // i counts from 0, so an even i is an odd position
    sum += i % 2 === 0 ? ODD[value] : value;
  }
  return String.fromCharCode(65 + (sum % 26));
}

function vatCheckDigit(number) {
  let sum = 0;
  for (let i = 0; i < 10; i++) {
    const digit = number.charCodeAt(i) - 48;
    if (i % 2 === 0) sum += digit;
    else sum += digit * 2 > 9 ? digit * 2 - 9 : digit * 2;
  }
  return (10 - (sum % 10)) % 10;
}

const clean = (value) => String(value ?? '').trim().toUpperCase();

/**
 * Whether a code has the shape and the check character of a codice fiscale (a person) or the
 * check digit of a partita IVA (a company).
 * @param {string} value
 * @returns {{ ok: boolean, kind: 'person'|'company'|null, reason?: 'format'|'check' }}
 */
export function checkCode(value) {
  const code = clean(value);
  if (FISCAL_CODE.test(code)) {
    return fiscalCheckCharacter(code) === code[15]
      ? { ok: true, kind: 'person' }
      : { ok: false, kind: 'person', reason: 'check' };
  }
  if (VAT_NUMBER.test(code)) {
    return vatCheckDigit(code) === code.charCodeAt(10) - 48
      ? { ok: true, kind: 'company' }
      : { ok: false, kind: 'company', reason: 'check' };
  }
  return { ok: false, kind: null, reason: 'format' };
}

/**
 * What to say under a code being typed: only once it is complete and wrong, null otherwise.
 * @param {string} value
 * @returns {string|null}
 */
export function codeHint(value) {
  const code = clean(value);
  if (code.length === 16 && !checkCode(code).ok) return 'Questo codice fiscale non torna: controlla lettere e numeri.';
  if (VAT_NUMBER.test(code) && !checkCode(code).ok) return 'Questo codice non torna: controlla le cifre.';
  return null;
}
