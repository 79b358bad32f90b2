import test from 'node:test';
import assert from 'node:assert/strict';
import readXlsxFile from 'read-excel-file/universal';
import writeXlsxFile from 'write-excel-file/node';
import {
  readListFile, readPasted, readTable, csvRows, checkList, codesToSend, namesCode, severalCodes, LIST_TEXT,
} from '../../../web/core/code-list.js';
import { ERROR_TEXT } from '../../../web/core/core.js';

// Fictitious codes with right check characters, and their mistyped versions.
const A = 'RSSMRA80A01H501U';
const B = 'QWRTYP85M41F205H';
const C = 'ZXCVBN72C15L219F';
const VAT = '12345678903';
const WRONG_CHECK = 'RSSMRA80A01H501A';
const WRONG_VAT = '12345678900';
const WRONG_SHAPE = 'RSSMRA80A01H501';

const enc = (s) => new TextEncoder().encode(s);
const file = (name, body) => ({ name, bytes: typeof body === 'string' ? enc(body) : body });
const codes = (list) => list.rows.map((r) => r.code);
const brief = (list) => list.rows.map((r) => [r.code, r.label, r.status]);

test('CSV files in the ways spreadsheets write them give the same codes and names', async () => {
  const cases = [
    ['semicolons', 'Cognome;Nome;Codice fiscale\nRossi;Mario;RSSMRA80A01H501U\nQwerty;Paola;QWRTYP85M41F205H\n'],
    ['commas', 'Cognome,Nome,Codice fiscale\nRossi,Mario,RSSMRA80A01H501U\nQwerty,Paola,QWRTYP85M41F205H'],
    ['tabs', 'Cognome\tNome\tCodice fiscale\nRossi\tMario\tRSSMRA80A01H501U\nQwerty\tPaola\tQWRTYP85M41F205H'],
    ['BOM and CRLF', '\uFEFFCognome;Nome;Codice fiscale\r\nRossi;Mario;RSSMRA80A01H501U\r\nQwerty;Paola;QWRTYP85M41F205H\r\n'],
    ['quoted cells', '"Cognome";"Nome";"Codice fiscale"\n"Rossi";"Mario";"RSSMRA80A01H501U"\n"Qwerty";"Paola";" QWRTYP85M41F205H "'],
    ['blank lines', 'Cognome;Nome;Codice fiscale\n\nRossi;Mario;RSSMRA80A01H501U\n;;\nQwerty;Paola;QWRTYP85M41F205H\n\n'],
  ];
  for (const [what, body] of cases) {
    const list = await readListFile(file('elenco.csv', body));
    assert.deepEqual(brief(list), [[A, 'Rossi Mario', 'good'], [B, 'Qwerty Paola', 'good']], what);
    assert.deepEqual(list.column, { index: 2, heading: 'Codice fiscale', by: 'heading' }, what);
  }
});

test('a quoted cell keeps its separators, doubled quotes and line breaks', () => {
  assert.deepEqual(
    csvRows('Ragione sociale;P.IVA\r\n"Gelsi; Figli ""snc""\r\nMilano";12345678903\r\n'),
    [['Ragione sociale', 'P.IVA'], ['Gelsi; Figli "snc"\r\nMilano', '12345678903']],
  );
});

test('the code column is found by its heading in any of the usual ways', () => {
  const headed = ['Codice fiscale', 'CODICE FISCALE', 'CF', 'cf', 'C.F.', 'c.f.', 'Partita IVA', 'partita iva', 'P.IVA',
    'p.iva', 'P. IVA', 'CF/P.IVA', 'Codice fiscale o partita IVA', 'Cod. fisc.'];
  for (const heading of headed) assert.equal(namesCode(heading), true, heading);
  for (const heading of ['Cognome', 'Nome', 'Note', 'Comune', 'Ragione sociale', 'Codice', 'Civico', '']) {
    assert.equal(namesCode(heading), false, heading);
  }
  const list = readTable([['Note', 'C.F.', 'Comune'], ['x', A, 'Roma'], ['y', VAT, 'Roma']]);
  assert.deepEqual(codes(list), [A, VAT]);
  assert.equal(list.column.index, 1);
});

test('without a heading that names a code, the first column whose cells look like codes is taken', () => {
  const cases = [
    ['headings of other words', [['Pratica', 'Intestatario', 'Cognome'], ['12', A, 'Rossi'], ['13', B, 'Qwerty']], [A, B], 'Rossi'],
    ['no headings at all', [['n. 12', A], ['n. 13', WRONG_CHECK]], [A, WRONG_CHECK], ''],
    ['a mistyped code still marks the column', [['Soggetto'], [WRONG_SHAPE + 'X'], [C]], [WRONG_SHAPE + 'X', C], ''],
    ['a mistyped first code is no heading', [[WRONG_SHAPE], [A], [B]], [WRONG_SHAPE, A, B], ''],
  ];
  for (const [what, table, expected, firstLabel] of cases) {
    const list = readTable(table);
    assert.deepEqual(codes(list), expected, what);
    assert.equal(list.column.by, 'cells', what);
    assert.equal(list.rows[0].label, firstLabel, what);
  }
  assert.throws(() => readTable([['Cognome', 'Nome'], ['Rossi', 'Mario']]), { code: 'LIST_NO_CODES', message: LIST_TEXT.LIST_NO_CODES });
});

test('names come from the columns of surname and name, company name, or both in one', () => {
  const cases = [
    [['Nome', 'Cognome', 'CF'], ['Mario', 'Rossi', A], 'Rossi Mario'],
    [['Cognome e nome', 'CF'], ['Rossi Mario', A], 'Rossi Mario'],
    [['Denominazione', 'P.IVA'], ['Gelsi srl', VAT], 'Gelsi srl'],
    [['Ragione sociale', 'P.IVA'], ['Gelsi  srl', VAT], 'Gelsi srl'],
    [['Comune', 'CF'], ['Roma', A], ''],
  ];
  for (const [head, row, label] of cases) assert.equal(readTable([head, row]).rows[0].label, label, head.join(','));
});

test('each code gets the single search’s check and words; a repeat is merged into the first', () => {
  const rows = checkList([
    { code: ` ${A.toLowerCase()} `, label: '', line: 2 },
    { code: WRONG_CHECK, line: 3 },
    { code: WRONG_VAT, line: 4 },
    { code: WRONG_SHAPE, line: 5 },
    { code: A, label: 'Rossi Mario', line: 6 },
    { code: VAT, label: 'Gelsi srl', line: 7 },
    { code: WRONG_CHECK, line: 8 },
    { code: '   ', line: 9 },
  ]);
  assert.deepEqual(rows.map((r) => [r.line, r.code, r.status, r.words]), [
    [2, A, 'good', null],
    [3, WRONG_CHECK, 'wrong', 'Questo codice fiscale non torna: controlla lettere e numeri.'],
    [4, WRONG_VAT, 'wrong', 'Questo codice non torna: controlla le cifre.'],
    [5, WRONG_SHAPE, 'wrong', ERROR_TEXT.INVALID_CODE],
    [6, A, 'duplicate', 'Ripetuto: unito a quello della riga 2.'],
    [7, VAT, 'good', null],
    [8, WRONG_CHECK, 'duplicate', 'Ripetuto: unito a quello della riga 3.'],
  ]);
  assert.equal(rows[0].label, 'Rossi Mario', 'the first takes the label the repeat brought');
  assert.deepEqual(codesToSend(rows), [{ code: A, label: 'Rossi Mario' }, { code: VAT, label: 'Gelsi srl' }]);
});

test('codes pasted with any separator, and names beside one code on a line', () => {
  const cases = [
    ['new lines', `${A}\n${B}\r\n${C}`, [A, B, C]],
    ['commas', `${A}, ${B},${C}`, [A, B, C]],
    ['semicolons', `${A};${B} ; ${C};`, [A, B, C]],
    ['tabs', `${A}\t${B}\t\t${C}`, [A, B, C]],
    ['blanks', `  ${A}   ${B} ${C} `, [A, B, C]],
    ['mixed', `${A};\n${B}, ${C}\t${VAT}`, [A, B, C, VAT]],
  ];
  for (const [what, body, expected] of cases) assert.deepEqual(codes(readPasted(body)), expected, what);
  assert.deepEqual(brief(readPasted(`Rossi Mario ${A}\n${B}\tQwerty Paola\n${C} ${VAT}`)), [
    [A, 'Rossi Mario', 'good'], [B, 'Qwerty Paola', 'good'], [C, '', 'good'], [VAT, '', 'good'],
  ]);
  assert.equal(severalCodes(` ${A} `), false);
  assert.equal(severalCodes(`${A}\n${B}`), true);
});

test('a TXT file is read as pasted codes, or as a table when it has one', async () => {
  assert.deepEqual(codes(await readListFile(file('lista.TXT', `${A}\r\n${B}\r\n\r\n${WRONG_VAT}\r\n`))), [A, B, WRONG_VAT]);
  const table = await readListFile(file('lista.txt', `Codice fiscale\tCognome\n${A}\tRossi\n`));
  assert.deepEqual(brief(table), [[A, 'Rossi', 'good']]);
});

test('a CSV written by an older spreadsheet in the Windows encoding keeps its accents', async () => {
  const bytes = Uint8Array.from([...'Ragione sociale;P.IVA\nSocietà Gelsi;12345678903\n'].map((ch) => ch.charCodeAt(0)));
  const list = await readListFile(file('elenco.csv', bytes));
  assert.deepEqual(brief(list), [[VAT, 'Società Gelsi', 'good']]);
});

async function workbook(sheets) {
  return new Uint8Array(await writeXlsxFile(sheets).toBuffer());
}
const cells = (rows) => rows.map((r) => r.map((value) => (value === null ? null : { value })));

test('a real workbook: its code column, names, numbers that lost their zeros, a sheet before the list', async () => {
  const bytes = await workbook([
    { sheet: 'Note', data: cells([['Elenco delle parti del rogito'], ['Preparato a mano']]) },
    {
      sheet: 'Parti',
      data: cells([
        ['Cognome', 'Nome', 'Denominazione', 'Codice fiscale / P.IVA'],
        ['Rossi', 'Mario', null, A],
        [null, null, 'Zeri srl', 1234567897], // 01234567897 typed as a number
        ['Qwerty', 'Paola', null, WRONG_CHECK],
        ['Rossi', 'Mario', null, A],
        [null, null, 'Gelsi srl', 12345678903],
      ]),
    },
  ]);
  const list = await readListFile(file('parti.xlsx', bytes), { readWorkbook: readXlsxFile });
  assert.deepEqual(list.rows.map((r) => [r.line, r.code, r.label, r.status]), [
    [2, A, 'Rossi Mario', 'good'],
    [3, '01234567897', 'Zeri srl', 'good'],
    [4, WRONG_CHECK, 'Qwerty Paola', 'wrong'],
    [5, A, 'Rossi Mario', 'duplicate'],
    [6, VAT, 'Gelsi srl', 'good'],
  ]);
  assert.equal(list.column.heading, 'Codice fiscale / P.IVA');
});

test('what cannot be a list fails with its code and words', async () => {
  const readWorkbook = readXlsxFile;
  const cases = [
    [file('elenco.pdf', '%PDF'), 'LIST_FORMAT'],
    [file('elenco', A), 'LIST_FORMAT'],
    [file('elenco.xlsx', 'not a zip'), 'LIST_UNREADABLE'],
    [file('elenco.csv', 'Cognome;Nome\nRossi;Mario\n'), 'LIST_NO_CODES'],
    [file('elenco.csv', ''), 'LIST_NO_CODES'],
    [file('elenco.txt', 'solo parole qui\n'), 'LIST_NO_CODES'],
    [file('vuoto.xlsx', await workbook([{ data: cells([['Cognome'], ['Rossi']]) }])), 'LIST_NO_CODES'],
  ];
  for (const [f, code] of cases) {
    await assert.rejects(readListFile(f, { readWorkbook }), { code, message: LIST_TEXT[code] }, f.name);
  }
});
