import test from 'node:test';
import assert from 'node:assert/strict';
import { checkCode, codeHint } from '../../../web/core/codes.js';

// Fictitious codes; their check characters were worked out apart from the module under test.
const PERSON = ['RSSMRA80A01H501U', 'QWRTYP85M41F205H', 'ZXCVBN72C15L219F', 'KKKJJJ99T71Z404R'];
const OMOCODIC = ['ZXCVBN72C15L2MVF', 'QWRTYPURMQMFNLRP', 'QWRTYP85M41F20RC'];
const COMPANY = ['12345678903', '00000000000', '98765432103', '11111111115'];

test('valid codici fiscali pass, omocodic ones included, in any case and with outer blanks', () => {
  for (const code of [...PERSON, ...OMOCODIC]) {
    assert.deepEqual(checkCode(code), { ok: true, kind: 'person' }, code);
    assert.deepEqual(checkCode(`  ${code.toLowerCase()} `), { ok: true, kind: 'person' }, code);
  }
});

test('exactly one last letter makes a codice fiscale right', () => {
  for (const code of [...PERSON, ...OMOCODIC]) {
    const passing = [...'ABCDEFGHIJKLMNOPQRSTUVWXYZ'].filter((last) => checkCode(code.slice(0, 15) + last).ok);
    assert.deepEqual(passing, [code[15]], code);
  }
});

test('a wrong check character, or any changed character, is a check failure', () => {
  assert.deepEqual(checkCode('RSSMRA80A01H501A'), { ok: false, kind: 'person', reason: 'check' });
  // a digit swapped for its omocodic letter changes the check character
  assert.deepEqual(checkCode('RSSMRA80A01H50MU'), { ok: false, kind: 'person', reason: 'check' });
  assert.deepEqual(checkCode('RSSMRB80A01H501U'), { ok: false, kind: 'person', reason: 'check' });
});

test('a code of the wrong shape is a format failure', () => {
  const cases = [
    'RSSMRA80F01H501U', // F is no month
    'RSSMRA80A01H5O1U', // letter O where a digit goes (not one of L–V)
    'RSSMR480A01H501U', // digit among the surname letters
    'RSSMRA80A01H501', // 15 characters
    'RSSMRA80A01H501UX',
    'RSS MRA 80A01H501U', // blanks inside are not removed here
    '1234567890',
    '123456789012',
    '1234567890A',
    '',
    null,
    undefined,
  ];
  for (const value of cases) assert.deepEqual(checkCode(value), { ok: false, kind: null, reason: 'format' }, String(value));
});

test('partite IVA pass with their check digit and fail with another', () => {
  for (const code of COMPANY) {
    assert.deepEqual(checkCode(code), { ok: true, kind: 'company' }, code);
    const last = Number(code[10]);
    for (let d = 0; d <= 9; d++) {
      if (d === last) continue;
      assert.deepEqual(checkCode(code.slice(0, 10) + d), { ok: false, kind: 'company', reason: 'check' }, code.slice(0, 10) + d);
    }
  }
});

test('codeHint speaks only of complete codes that do not pass', () => {
  const cases = [
    ['', null],
    ['RSSMRA80A01', null],
    ['RSSMRA80A01H501U', null],
    ['rssmra80a01h501u', null],
    ['RSSMRA80A01H501A', 'Questo codice fiscale non torna: controlla lettere e numeri.'],
    ['RSSMRA80F01H501U', 'Questo codice fiscale non torna: controlla lettere e numeri.'],
    ['  RSSMRA80A01H501A  ', 'Questo codice fiscale non torna: controlla lettere e numeri.'],
    ['1234567890', null],
    ['12345678903', null],
    ['12345678901', 'Questo codice non torna: controlla le cifre.'],
    ['1234567890A', null],
    ['123456789012', null],
  ];
  for (const [value, expected] of cases) assert.equal(codeHint(value), expected, JSON.stringify(value));
});
