'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { fiscalCode, validFiscalCode, vatNumber, validVatNumber } = require('../../../tools/agency/codes.js');

test('fiscal codes are built with the official check character', () => {
  const cases = [
    // The textbook example of the algorithm.
    [{ surname: 'Rossi', name: 'Mario', birthDate: '10/12/1985', sex: 'M', placeCode: 'A562' }, 'RSSMRA85T10A562S'],
    // A woman's day is raised by 40; a name of four or more consonants takes the 1st, 3rd and 4th
    // (check characters worked out by hand from the tables of odd and even positions).
    [{ surname: 'Galli', name: 'Marta', birthDate: '02/07/1971', sex: 'F', placeCode: 'G224' }, 'GLLMRT71L42G224S'],
    [{ surname: 'Ferrante', name: 'Gianfranco', birthDate: '14/03/1968', sex: 'M', placeCode: 'F205' }, 'FRRGFR68C14F205F'],
    // Short names are padded with their vowels and then with X.
    [{ surname: 'Fo', name: 'Al', birthDate: '01/01/1990', sex: 'M', placeCode: 'F205' }, 'FOXLAX90A01F205C'],
  ];
  for (const [person, code] of cases) {
    assert.equal(fiscalCode(person), code);
    assert.equal(validFiscalCode(code), true, code);
  }
});

test('a fiscal code with any one character changed fails its check', () => {
  const code = 'RSSMRA85T10A562S';
  for (let i = 0; i < code.length; i += 1) {
    const other = code[i] === 'A' ? 'B' : /\d/.test(code[i]) ? String((Number(code[i]) + 1) % 10) : 'A';
    const changed = code.slice(0, i) + other + code.slice(i + 1);
    assert.equal(validFiscalCode(changed), false, changed);
  }
  for (const bad of ['', 'RSSMRA85T10A562', 'RSSMRA85Z10A562S', '12345678901']) assert.equal(validFiscalCode(bad), false, bad);
});

test('VAT numbers carry the official check digit and a valid office code', () => {
  assert.equal(vatNumber(636339, 100), '06363391001'); // the agency's own published number
  assert.equal(validVatNumber('06363391001'), true);
  assert.equal(validVatNumber('06363391002'), false);
  assert.equal(validVatNumber(vatNumber(1234567, 37)), true);
  // Office 101 does not exist, whatever the check digit says.
  const first10 = '1234567101';
  const all = Array.from({ length: 10 }, (_, d) => first10 + d);
  assert.equal(all.some(validVatNumber), false);
  for (const bad of ['', '0636339100', '0636339100A']) assert.equal(validVatNumber(bad), false, bad);
});
