import test from 'node:test';
import assert from 'node:assert/strict';
import { CATEGORIES, describeCategory } from '../../../web/frame/categories.js';

test('the table holds every category of the buildings registry', () => {
  const groups = { A: 11, B: 8, C: 7, D: 10, E: 9, F: 7 };
  for (const [letter, count] of Object.entries(groups)) {
    for (let n = 1; n <= count; n++) assert.ok(CATEGORIES[`${letter}/${n}`], `${letter}/${n}`);
  }
  assert.equal(Object.keys(CATEGORIES).length, 52);
  assert.ok(Object.isFrozen(CATEGORIES));
});

test('describeCategory reads a category written in any of the usual ways', () => {
  const economico = 'Abitazioni di tipo economico';
  const cases = [
    ['A/3', economico],
    ['a/03', economico],
    ['A03', economico],
    ['  a3 ', economico],
    ['A/003', economico],
    ['C6', 'Autorimesse, box e posti auto, rimesse, stalle e scuderie'],
    ['A/10', 'Uffici e studi privati'],
    ['D/7', 'Fabbricati costruiti o adattati per un’attività industriale'],
    ['F/7', 'Infrastrutture di reti pubbliche di comunicazione'],
    ['G/1', ''],
    ['A/12', ''],
    ['A/0', ''],
    ['A/100', ''],
    ['AA/2', ''],
    ['A-2', ''],
    ['', ''],
    [null, ''],
    ['constructor', ''],
  ];
  for (const [value, expected] of cases) assert.equal(describeCategory(value), expected, JSON.stringify(value));
});
