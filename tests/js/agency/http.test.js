'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { encodeCp1252, parseForm, parseCookies, formFields } = require('../../../tools/agency/http.js');
const { encodeForm, decodeCp1252 } = require('../helpers/node-transport.js');

test('form bodies are read as ISO-8859-1, names repeated and in order', () => {
  const cases = [
    ['a=%E8+b&a=2', [['a', 'è b'], ['a', '2']]],
    ['provincia=IT%2C+NAZIONALE&comune=%24%2C%24%2C%24', [['provincia', 'IT, NAZIONALE'], ['comune', '$,$,$']]],
    ['empty=&bare&x=%ZZ', [['empty', ''], ['bare', ''], ['x', '%ZZ']]],
    ['', []],
  ];
  for (const [body, pairs] of cases) assert.deepEqual(parseForm(body), pairs, body);
  // What the engine's encoding sends comes back unchanged.
  const fields = [['codFisc', 'FRRLDA68C14F205N'], ['denomComune', "F205#CANTU'#0"], ['nota', 'città più'], ['x', '']];
  assert.deepEqual(parseForm(encodeForm(fields)), fields);
  assert.equal(formFields(parseForm('visImmSel=a&visImmSel=b')).get('visImmSel'), 'b');
});

test('pages are written in windows-1252, other characters as numeric references', () => {
  assert.deepEqual([...encodeCp1252('’€…è')], [0x92, 0x80, 0x85, 0xe8]);
  assert.equal(encodeCp1252('ł').toString('latin1'), '&#322;');
  const text = 'Proprietà’ – “ok” € … Œ ž';
  assert.equal(decodeCp1252(encodeCp1252(text)), text);
  // Bytes that windows-1252 leaves undefined stay as their code points.
  assert.equal(decodeCp1252(Uint8Array.from([0x81, 0x8d, 0x41])), '\u0081\u008dA');
});

test('cookies are read by name, the first of a name winning', () => {
  assert.deepEqual(parseCookies('AGE_TEL=1; AGE_SIS=2; AGE_TEL=3; junk'), { AGE_TEL: '1', AGE_SIS: '2' });
  assert.deepEqual(parseCookies(undefined), {});
});
