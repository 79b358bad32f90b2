import test from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { build, portalName } from '../../../tools/data/make-comuni.mjs';

const committed = (name) => JSON.parse(readFileSync(new URL(`../../../web/data/${name}`, import.meta.url), 'utf8'));

test('portalName writes names as the portal does', () => {
  const cases = [
    ["Aci Sant'Antonio", 'Aci Sant`antonio'],
    ['Agliè', 'Aglie`'],
    ['Cantù', 'Cantu`'],
    ['Alà dei Sardi', 'Ala` Dei Sardi'],
    ["Reggio nell'Emilia", 'Reggio Nell`emilia'],
    ['Saint-Rhémy-en-Bosses', 'Saint-rhemy-en-bosses'],
    ['Jovençan', 'Jovencan'],
    ['Pré-Saint-Didier', 'Pre`-saint-didier'],
    ['ABANO TERME', 'Abano Terme'],
  ];
  for (const [name, expected] of cases) assert.equal(portalName(name), expected, name);
});

test('the committed data files are what the generator makes', () => {
  const { rows, offices } = build();
  assert.deepEqual(committed('comuni.json'), rows);
  assert.deepEqual(committed('offices.json'), offices);
});

test('municipalities of provinces without an office of their own go to the office they came from', () => {
  const { rows } = build();
  const province = (code) => rows.find((r) => r[0] === code)?.[2];
  const cases = [
    ['F704', 'MI'], // Monza
    ['D542', 'AP'], // Fermo
    ['A669', 'BA'], // Barletta
    ['E946', 'FG'], // Margherita di Savoia
    ['B745', 'CA'], // Carbonia
    ['D968', 'OR'], // Genoni
    ['C573', 'FO'], // Cesena
    ['G479', 'PS'], // Pesaro
  ];
  for (const [code, expected] of cases) assert.equal(province(code), expected, code);
  assert.equal(rows.some((r) => r[0] === 'L378'), false, 'Trento is left out');
});
