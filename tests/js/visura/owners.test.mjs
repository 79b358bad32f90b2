// Reading owners, deeds and the kind of a visura out of its visual lines.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { parseOwners, readVisura, sameKind, birthOf } from '../../../web/core/owners.js';

const owner = (name, birth, code, right) => ({ name, birth, code, right });

test('parseOwners: the layout by subject', async (t) => {
  const cases = [
    {
      name: 'a person with birth, validated code and bracketed note',
      lines: ["1\tROSSI Mario nato a MILANO (MI) il 01/01/1980\tRSSMRA80A01F205X*\t(1) Proprieta' 1/2"],
      want: [owner('ROSSI Mario', 'MILANO (MI), 01/01/1980', 'RSSMRA80A01F205X', "Proprieta' 1/2")],
    },
    {
      name: 'a woman, upper-case mark, code of a namesake with letters for digits',
      lines: ["2 BRAMBILLA Giulia NATA A MONZA il 15/03/1975 CLMLCU68L22F20RS (1) Usufrutto per 1/1"],
      want: [owner('BRAMBILLA Giulia', 'MONZA, 15/03/1975', 'CLMLCU68L22F20RS', 'Usufrutto per 1/1')],
    },
    {
      name: 'a company with its seat and VAT number',
      lines: ["3\tIMMOBILIARE LAGO VERDE S.R.L. con sede in MILANO (MI)\t04123456784\t(2) Proprieta' per 1/1"],
      want: [owner('IMMOBILIARE LAGO VERDE S.R.L.', 'MILANO (MI)', '04123456784', "Proprieta' per 1/1")],
    },
    {
      name: 'a row without a code is no owner row',
      lines: ["1\tVERDI Carlo nato a ROMA il 02/02/1902\t\t(1) Proprieta' 1/1"],
      want: [],
    },
    {
      name: 'the same owner with the same right on two pages is read once, in its first place',
      lines: [
        "1\tROSSI Mario\tRSSMRA80A01F205X*\t(1) Proprieta' 1/2",
        "2\tBRAMBILLA Giulia\tBRMGLI75C55F704Z\t(1) Proprieta' 1/2",
        'Ufficio Provinciale di MILANO - Territorio\tData: 04/12/2026',
        "1\tROSSI Mario nato a MILANO il 01/01/1980\tRSSMRA80A01F205X\t(1) Proprieta' 1/2",
      ],
      want: [
        owner('ROSSI Mario', 'MILANO, 01/01/1980', 'RSSMRA80A01F205X', "Proprieta' 1/2"),
        owner('BRAMBILLA Giulia', '', 'BRMGLI75C55F704Z', "Proprieta' 1/2"),
      ],
    },
    {
      name: 'the same owner with two different rights is read twice',
      lines: [
        "1\tROSSI Mario\tRSSMRA80A01F205X\t(1) Nuda proprieta' 1/2",
        "2\tROSSI Mario\tRSSMRA80A01F205X\t(1) Usufrutto 1/2",
      ],
      want: [
        owner('ROSSI Mario', '', 'RSSMRA80A01F205X', "Nuda proprieta' 1/2"),
        owner('ROSSI Mario', '', 'RSSMRA80A01F205X', 'Usufrutto 1/2'),
      ],
    },
    {
      name: 'rows of owners win over blocks by property in the same visura',
      lines: [
        "1. Unità Immobiliari site nel Comune di MILANO",
        "Diritto di: Proprieta' per 1/1",
        "1\tROSSI Mario\tRSSMRA80A01F205X*\t(1) Proprieta' 1/2",
      ],
      want: [owner('ROSSI Mario', '', 'RSSMRA80A01F205X', "Proprieta' 1/2")],
    },
  ];
  for (const c of cases) await t.test(c.name, () => assert.deepEqual(parseOwners(c.lines), c.want));
});

test('parseOwners: the layout by property', async (t) => {
  const cases = [
    {
      name: 'code in brackets on the first line, deed in the right column',
      lines: [
        'Intestazione attuale dell\'immobile - totale intestati: 1',
        '1. ROSSI Mario (CF RSSMRA80A01F205X)\t1. Atto del 07/04/2005 Pubblico ufficiale BIANCHI',
        'nato a MILANO (MI) il 01/01/1980\tLUCA Sede MILANO (MI)',
        "Diritto di: Proprieta' per 1/2 (deriva dall'atto 1)",
      ],
      want: [owner('ROSSI Mario', 'MILANO (MI), 01/01/1980', 'RSSMRA80A01F205X', "Proprieta' per 1/2")],
    },
    {
      name: 'code on its own line with an asterisk, birth over two lines',
      lines: [
        '1. FERRARI Anna',
        '(CF FRRNNA50S49G224N*)',
        'nata a SAN GIOVANNI IN',
        'PERSICETO (BO) il 09/11/1950',
        "DIRITTO DI: Usufrutto per 1/1",
      ],
      want: [owner('FERRARI Anna', 'SAN GIOVANNI IN PERSICETO (BO), 09/11/1950', 'FRRNNA50S49G224N', 'Usufrutto per 1/1')],
    },
    {
      name: 'an owner without a code is read by name; a company by its seat',
      lines: [
        '1. VERDI Carlo',
        'nato a ROMA il 02/02/1902',
        "Diritto di: Proprieta' per 1/2",
        '2. IMMOBILIARE LAGO VERDE S.R.L. (CF 04123456784)',
        'Sede in MILANO (MI)',
        "Diritto di: Proprieta' per 1/2 (deriva dall'atto 2)",
      ],
      want: [
        owner('VERDI Carlo', 'ROMA, 02/02/1902', '', "Proprieta' per 1/2"),
        owner('IMMOBILIARE LAGO VERDE S.R.L.', 'MILANO (MI)', '04123456784', "Proprieta' per 1/2"),
      ],
    },
    {
      name: 'lines before the first block are skipped, and only the left column counts',
      lines: [
        "Diritto di: Proprieta' per 1/1",
        "\t1. Atto del 07/04/2005",
        '1. ROSSI Mario\t2. Diritto di: Usufrutto',
        "Diritto di: Proprieta' per 1/1\tnato a TORINO il 01/01/1901",
      ],
      want: [owner('ROSSI Mario', '', '', "Proprieta' per 1/1")],
    },
  ];
  for (const c of cases) await t.test(c.name, () => assert.deepEqual(parseOwners(c.lines), c.want));
});

test('birthOf', () => {
  assert.equal(birthOf('ROSSI Mario nato a MILANO (MI) il 01/01/1980'), 'MILANO (MI), 01/01/1980');
  assert.equal(birthOf(' con sede in  PADOVA (PD) '), 'PADOVA (PD)');
  assert.equal(birthOf('nato a MILANO il 1/1/1980'), '');
  assert.equal(birthOf(''), '');
});

const header = [
  'Ufficio Provinciale di MILANO - Territorio\tData: 04/12/2026 - Ora: 10:22:33',
  'Servizi Catastali\tNumero Pratica: T123456/2026',
  '\tPag: 2 - Segue',
];

test('readVisura: kind from the title', async (t) => {
  const cases = [
    [['Ufficio', '  Visura attuale per immobile  '], 'Visura attuale per immobile', 'current'],
    [['VISURA STORICA SINTETICA per immobile'], 'VISURA STORICA SINTETICA per immobile', 'historySummary'],
    [['Visura storica analitica per immobile'], 'Visura storica analitica per immobile', 'historyFull'],
    [['Visura storica per immobile'], 'Visura storica per immobile', 'history'],
    [['Visura per mappa', 'la visura attuale'], '', ''],
  ];
  for (const [lines, title, kind] of cases) {
    await t.test(kind || 'no title', () => {
      const reading = readVisura(lines);
      assert.equal(reading.title, title);
      assert.equal(reading.kind, kind);
    });
  }
});

test('readVisura: deeds in the right column of a current visura', () => {
  const lines = [
    'Visura attuale per immobile',
    'Unità immobiliare\tDATI DERIVANTI DA',
    '1\t261\t92\t7\t3. VARIAZIONE del 10/02/2006',
    "Intestazione attuale dell'immobile - totale intestati: 2\tATTI DI PROVENIENZA",
    '1. ROSSI Mario (CF RSSMRA80A01F205X)\t1. Atto del 07/04/2005 Pubblico ufficiale',
    'nato a MILANO il 01/01/1980\tBIANCHI LUCA Sede MILANO (MI)',
    "Diritto di: Proprieta' per 1/2\t\t Repertorio n. 2023 ",
    ...header,
    '2. BRAMBILLA Giulia (CF BRMGLI75C55F704Z)\t2. Atto del 01/02/2010',
    "Diritto di: Proprieta' per 1/2\t- DONAZIONE",
    'Visura telematica - Tributi speciali: Euro 0,90\t3. Atto che non conta',
    '\tcontinuazione che non conta',
  ];
  const reading = readVisura(lines);
  assert.deepEqual(reading.deeds, [
    'Atto del 07/04/2005 Pubblico ufficiale BIANCHI LUCA Sede MILANO (MI) Repertorio n. 2023',
    'Atto del 01/02/2010 - DONAZIONE',
  ]);
  assert.equal(reading.owners.length, 2);
  assert.equal(reading.incomplete, false);
});

test('readVisura: a section ends at "Legenda", and without its start there are no deeds', () => {
  assert.deepEqual(readVisura(['Intestazione attuale', '1. A\t1. Primo', 'LEGENDA\t2. Secondo']).deeds, ['Primo']);
  assert.deepEqual(readVisura(['Visura attuale', '1. A\t1. Primo']).deeds, []);
});

test('readVisura: announced owners against those read', async (t) => {
  const rows = [
    "1\tROSSI Mario\tRSSMRA80A01F205X*\t(1) Nuda proprieta' 1/2",
    "2\tROSSI Mario\tRSSMRA80A01F205X*\t(1) Usufrutto 1/2",
    "3\tBRAMBILLA Giulia\tBRMGLI75C55F704Z\t(1) Proprieta' 1/2",
  ];
  const cases = [
    { name: 'two owners read, three announced: incomplete', lines: ['Totale intestati: 3', ...rows], want: true },
    { name: 'two owners under three rights, two announced: complete', lines: ['totale intestati: 2', ...rows], want: false },
    { name: 'the first announced number counts', lines: ['totale intestati: 2', ...rows, 'totale intestati: 9'], want: false },
    { name: 'no announced number: never incomplete', lines: rows, want: false },
    {
      name: 'owners without a code count by name',
      lines: ['totale intestati: 2', '1. VERDI Carlo', "Diritto di: Proprieta' 1/2", '2. VERDI Luigi', "Diritto di: Proprieta' 1/2"],
      want: false,
    },
    { name: 'nothing read, one announced: incomplete', lines: ['Visura attuale', 'totale intestati: 1'], want: true },
  ];
  for (const c of cases) await t.test(c.name, () => assert.equal(readVisura(c.lines).incomplete, c.want));
});

const history = (title) => [
  title,
  'Intestati alla data della richiesta - totale intestati: 1',
  "1\tROSSI Mario nato a MILANO il 01/01/1980\tRSSMRA80A01F205X*\t(1) Proprieta' 1/1",
  'Unità immobiliare dal 30/06/1987',
  'DATI DERIVANTI DA\tImpianto meccanografico del 30/06/1987',
  "L'intestazione alla data della richiesta deriva dai seguenti atti:",
  'Situazione degli intestati dal 07/04/2005',
  "1\tROSSI Mario nato a MILANO il 01/01/1980\tRSSMRA80A01F205X*\t(1) Proprieta' 1/1",
  'DATI DERIVANTI DA\tISTRUMENTO (ATTO PUBBLICO) del 07/04/2005 Repertorio n.: 2023',
  'Rogante: BIANCHI LUCA Sede: MILANO COMPRAVENDITA',
  'Situazione degli intestati dal 30/06/1987',
  "1\tCOLOMBO Luca nato a MILANO il 22/07/1968\tCLMLCU68L22F20RS*\t(1) Proprieta' 1/1",
  'DATI DERIVANTI DA\tImpianto meccanografico del 30/06/1987',
];

test('readVisura: a history visura reads only its present owners and their deed', () => {
  const reading = readVisura(history('Visura storica sintetica per immobile'));
  assert.equal(reading.kind, 'historySummary');
  assert.deepEqual(reading.owners, [owner('ROSSI Mario', 'MILANO, 01/01/1980', 'RSSMRA80A01F205X', "Proprieta' 1/1")]);
  assert.deepEqual(reading.deeds, ['ISTRUMENTO (ATTO PUBBLICO) del 07/04/2005 Repertorio n.: 2023 Rogante: BIANCHI LUCA Sede: MILANO COMPRAVENDITA']);
  assert.equal(reading.incomplete, false);
  // The same lines read as a current visura see every owner.
  assert.equal(readVisura(history('Visura attuale per immobile')).owners.length, 2);
});

test('readVisura: the deed of a history visura', async (t) => {
  const start = ['Visura storica per immobile', "L'intestazione alla data della richiesta deriva dai seguenti atti:"];
  const cases = [
    { name: 'no note, no deed', lines: ['Visura storica per immobile', 'DATI DERIVANTI DA\tAtto del 01/01/2001'], want: [] },
    { name: 'a deed line before the note does not count', lines: ['Visura storica', 'DATI DERIVANTI DA\tPrima', start[1]], want: [] },
    { name: 'the label needs a tab after it', lines: [...start, 'DATI DERIVANTI DA Atto', 'DATI DERIVANTI DA\tAtto vero'], want: ['Atto vero'] },
    { name: 'further columns are joined by a blank', lines: [...start, 'DATI DERIVANTI DA\tAtto del 01/01/2001\tRepertorio n. 5 '], want: ['Atto del 01/01/2001 Repertorio n. 5'] },
    ...['Situazione degli intestati', 'Visura telematica', 'Ufficio Provinciale', 'SERVIZI CATASTALI', 'DATI DERIVANTI DA', "L'intestazione"].map((stop) => (
      { name: `no continuation from "${stop}"`, lines: [...start, 'DATI DERIVANTI DA\tAtto', stop], want: ['Atto'] })),
    { name: 'no continuation from a line with a tab', lines: [...start, 'DATI DERIVANTI DA\tAtto', 'seguito\taltro'], want: ['Atto'] },
    { name: 'the last line has no continuation', lines: [...start, 'DATI DERIVANTI DA\tAtto'], want: ['Atto'] },
  ];
  for (const c of cases) await t.test(c.name, () => assert.deepEqual(readVisura(c.lines).deeds, c.want));
});

test('readVisura: owners of a history visura whose first line is already a past situation', () => {
  const lines = ['Situazione dell\'unità immobiliare dal 01/01/2001', 'Visura storica per immobile', "1\tROSSI Mario\tRSSMRA80A01F205X\t(1) Proprieta' 1/1"];
  assert.equal(readVisura(lines).owners.length, 1);
});

test('sameKind', async (t) => {
  const cases = [
    ['', 'current', true], ['', 'historyFull', true], ['', 'map', true],
    ['current', 'current', true], ['historyFull', 'historyFull', true],
    ['history', 'historyFull', true], ['history', 'historySummary', true], ['history', 'current', false],
    ['historySummary', 'historyFull', false], ['historyFull', 'historySummary', false],
    ['current', 'historyFull', false], ['historyFull', 'history', false],
  ];
  for (const [found, wanted, want] of cases) {
    await t.test(`${found || '(empty)'} for ${wanted}`, () => assert.equal(sameKind(found, wanted), want));
  }
});
