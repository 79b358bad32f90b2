// Visure made by the simulated Agenzia, read back through pdf.js as the application reads them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import * as pdfjs from 'pdfjs-dist/legacy/build/pdf.mjs';
import { pdfLines, readVisura } from '../../../web/core/owners.js';
import { describeDeed } from '../../../web/core/deeds.js';

const require = createRequire(import.meta.url);
const { makeVisura, sampleRecords } = require('../../../tools/agency/visure.js');
const { PDFDocument } = require('pdf-lib');

const expected = (o) => ({
  name: o.name,
  birth: o.birthDate ? `${o.birthPlace}, ${o.birthDate}` : o.seat || '',
  code: o.code || '',
  right: o.right,
});

async function read(kind, record) {
  const bytes = await makeVisura(kind, record);
  const lines = await pdfLines(pdfjs, bytes);
  return { bytes, lines, reading: readVisura(lines) };
}

const { milano, padova, terreno, condominio } = sampleRecords;

test('a current visura gives its owners and the deeds of the right column', async (t) => {
  for (const [name, record] of Object.entries({ milano, padova, terreno })) {
    await t.test(name, async () => {
      const { reading, lines } = await read('current', record);
      assert.equal(reading.title, 'Visura attuale per immobile');
      assert.equal(reading.kind, 'current');
      assert.deepEqual(reading.owners, record.owners.map(expected));
      assert.deepEqual(reading.deeds, record.deeds);
      assert.equal(reading.incomplete, false);
      assert.ok(lines.includes(`Intestazione attuale dell'immobile - totale intestati: ${record.owners.length}`));
    });
  }
  const { reading } = await read('current', milano);
  assert.equal(describeDeed(reading.deeds[0]).title, 'Compravendita del 07/04/2005');
});

test('history visure give the present owners and the deed behind them, not the past ones', async (t) => {
  const cases = [['historySummary', milano, 'Visura storica sintetica per immobile'], ['historyFull', padova, 'Visura storica analitica per immobile'],
    ['historySummary', padova, 'Visura storica sintetica per immobile'], ['historyFull', terreno, 'Visura storica analitica per immobile']];
  for (const [kind, record, title] of cases) {
    await t.test(`${kind} ${record.property.municipality} ${record.property.parcel}`, async () => {
      const { reading } = await read(kind, record);
      assert.equal(reading.title, title);
      assert.equal(reading.kind, kind);
      assert.deepEqual(reading.owners, record.owners.map(expected));
      assert.deepEqual(reading.deeds, [record.deeds[0]]);
      assert.equal(reading.incomplete, false);
    });
  }
  const { reading } = await read('historyFull', padova);
  assert.equal(describeDeed(reading.deeds[0]).title, 'Successione del 14/09/1998');
});

test('a visura by subject reads one row per owner and right over all its units', async () => {
  const record = {
    ...terreno,
    subject: terreno.owners[0],
    units: [
      { property: terreno.property, owners: terreno.owners },
      { property: padova.property, owners: padova.owners },
    ],
  };
  const { reading } = await read('subject', record);
  assert.equal(reading.title, 'Visura attuale per soggetto');
  assert.equal(reading.kind, 'current');
  // The company holds the land and half the bare ownership of the house: two rights, two rows.
  assert.deepEqual(reading.owners, [...terreno.owners, ...padova.owners].map(expected));
  assert.deepEqual(reading.deeds, []);
  assert.equal(reading.incomplete, false);
});

test('a visura of the map has no title, kind, owners or deeds', async () => {
  const { reading, lines } = await read('map', milano);
  assert.deepEqual(reading, { title: '', kind: '', owners: [], deeds: [], incomplete: false });
  assert.ok(lines.some((l) => l.split('\t').includes(milano.property.parcel)), 'the parcel is drawn with its number');
});

test('a visura that announces more owners than it lists is read as incomplete', async (t) => {
  for (const kind of ['current', 'historySummary', 'historyFull', 'subject']) {
    await t.test(kind, async () => {
      const { reading, lines } = await read(kind, condominio);
      assert.equal(reading.owners.length, 2);
      assert.equal(reading.incomplete, true);
      assert.ok(lines.some((l) => /totale intestati: 4$/.test(l)));
    });
  }
  const { reading } = await read('current', { ...condominio, announcedOwners: undefined });
  assert.equal(reading.incomplete, false);
});

// Many owners: long places of birth that wrap, companies, owners without a code, namesakes.
function crowded(count) {
  const places = ['MILANO (MI)', 'SAN GIOVANNI IN PERSICETO (BO)', 'REGGIO NELL\'EMILIA (RE)', 'CASTELNUOVO DI GARFAGNANA (LU)'];
  const owners = [];
  for (let i = 0; i < count; i += 1) {
    const n = String(i).padStart(3, '0');
    if (i % 9 === 4) {
      owners.push({ name: `SOCIETA' AGRICOLA DEI COLLI NUMERO ${n} S.R.L.`, seat: places[i % 4], code: `04${n}34567${i % 10}`, right: "Proprieta' per 1/100", deed: 1 + (i % 7) });
    } else if (i % 11 === 7) {
      owners.push({ name: `ANTICO Erede${n}`, birthPlace: places[i % 4], birthDate: '01/01/1900', right: "Proprieta' per 1/100", deed: 1 + (i % 7) });
    } else {
      owners.push({
        name: `CONDOMINO${n} Maria Luisa Giovanna`, birthPlace: places[i % 4], birthDate: `${String(1 + (i % 28)).padStart(2, '0')}/05/1970`,
        code: `CND${'ABCDEFGHIJ'[i % 10]}RA70E${String(41 + (i % 28))}${i % 2 ? 'F20R' : 'H501'}${'XYZ'[i % 3]}`, right: i % 5 ? "Proprieta' per 1/100" : "Nuda proprieta' per 1/100", deed: 1 + (i % 7),
      });
    }
  }
  const deeds = Array.from({ length: 7 }, (_, j) => `Atto del ${String(10 + j)}/03/2011 Pubblico ufficiale NOTAIO NUMERO ${j + 1} Sede PADOVA (PD) Repertorio n. ${3000 + j} - ${['COMPRAVENDITA', 'DONAZIONE', 'DIVISIONE'][j % 3]} Nota presentata con Modello Unico n. ${1000 + j}.1/2011 Reparto PI di PADOVA in atti dal 1${j}/04/2011 ${'con una descrizione lunga che va a capo più volte '.repeat(j % 3)}`.trim());
  return { ...padova, owners, deeds, announcedOwners: count };
}

test('a long visura flows over pages and reads the same as a short one', async (t) => {
  const record = crowded(90);
  for (const kind of ['current', 'historyFull', 'subject']) {
    await t.test(kind, async () => {
      const { reading, bytes, lines } = await read(kind, record);
      const pages = (await PDFDocument.load(bytes)).getPageCount();
      assert.ok(pages >= 2, `${pages} pages`);
      assert.equal(lines.filter((l) => l.startsWith('Ufficio Provinciale')).length, pages);
      assert.ok(lines.includes(`\tPag: ${pages} - Fine`));
      // Owners without a code cannot be rows of a table; blocks by property read them by name.
      const listed = kind === 'current' ? record.owners : record.owners.filter((o) => o.code);
      assert.deepEqual(reading.owners, listed.map(expected));
      assert.equal(reading.incomplete, kind !== 'current');
      assert.deepEqual(reading.deeds, kind === 'current' ? record.deeds : kind === 'subject' ? [] : [record.deeds[0]]);
    });
  }
});

test('makeVisura refuses what it cannot make, with a code', async () => {
  await assert.rejects(makeVisura('catasto', milano), { code: 'UNKNOWN_KIND' });
  await assert.rejects(makeVisura('current', {}), { code: 'VISURA_RECORD' });
  const alien = { ...milano, owners: [{ ...milano.owners[0], name: 'ŁUKASZ Ćwik' }] };
  await assert.rejects(makeVisura('current', alien), { code: 'VISURA_TEXT' });
});

test('the sample records have fiscal codes of the right form and check letter', () => {
  const ODD = [1, 0, 5, 7, 9, 13, 15, 17, 19, 21, 2, 4, 18, 20, 11, 3, 6, 8, 12, 14, 16, 10, 22, 25, 24, 23];
  const value = (c) => (/\d/.test(c) ? Number(c) : c.charCodeAt(0) - 65);
  const check = (code) => {
    let sum = 0;
    for (let i = 0; i < 15; i += 1) sum += i % 2 === 0 ? ODD[value(code[i])] : value(code[i]);
    return String.fromCharCode(65 + (sum % 26));
  };
  const codes = Object.values(sampleRecords).flatMap((r) => [...r.owners, ...(r.previous || []).flatMap((s) => s.owners)]).map((o) => o.code);
  assert.ok(codes.length >= 5);
  for (const code of codes) {
    if (/^\d{11}$/.test(code)) continue;
    assert.match(code, /^[A-Z]{6}[0-9LMNPQRSTUV]{2}[A-Z][0-9LMNPQRSTUV]{2}[A-Z][0-9LMNPQRSTUV]{3}[A-Z]$/);
    assert.equal(code[15], check(code), code);
  }
});
