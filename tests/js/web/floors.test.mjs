import test from 'node:test';
import assert from 'node:assert/strict';
import { parseFloors, floorName, groupByFloor } from '../../../web/frame/floors.js';

test('parseFloors reads the floor tokens after the word Piano', () => {
  const cases = [
    ['VIA ROMA n. 12 Piano S1-T-1', [1, 0, -1]],
    ['VIA ROMA n. 12 Piano T', [0]],
    ['VIA ROMA n. 12 piano 3', [3]],
    ['VIA ROMA n. 12 PIANO 2 - 3', [3, 2]],
    ['VIA ROMA n. 12 Piano S', [-1]],
    ['VIA ROMA n. 12 Piano S0', [-1]],
    ['VIA ROMA n. 12 Piano S2-S1', [-1, -2]],
    ['VIA ROMA n. 12 Piano 1-1-T', [1, 0]],
    ['VIA ROMA n. 12 Piano T-1 interno 4', [1, 0]],
    ['VIA ROMA n. 12 Piano T-1, scala B', [1, 0]],
    ['VIA ROMA n. 12 Piano TERRA', []],
    ['VIA ROMA n. 12 Piano 1A', []],
    ['VIA DEL PIANOFORTE n. 3 Piano 2', [2]],
    ['VIA DEL PIANO n. 5', []],
    ['VIA ROMA n. 12 Piano  2 Piano 5', [2]],
    ['VIA ROMA n. 12 piano: 2', [2]],
    ['VIA ROMA n. 12 piano: T-1', [1, 0]],
    ['VIA ROMA n. 12 piano: S1', [-1]],
    ['VIA ROMA n. 12 Piano : 3 interno: 8', [3]],
    ['VIA ROMA n. 12 piano:2', [2]],
    ['VIA ROMA n. 12 piano:: 2', []],
    ['VIA ROMA n. 12', []],
    ['', []],
    [undefined, []],
  ];
  for (const [address, expected] of cases) assert.deepEqual(parseFloors(address), expected, String(address));
});

test('floorName says a level in words', () => {
  const cases = [[null, 'Piano non indicato'], [undefined, 'Piano non indicato'], [0, 'Terra'], [1, 'Piano 1'],
    [12, 'Piano 12'], [-1, 'Interrato 1'], [-2, 'Interrato 2']];
  for (const [level, expected] of cases) assert.equal(floorName(level), expected);
});

test('groupByFloor puts a unit under each of its floors, from the top down', () => {
  const units = [
    { sub: '3', address: 'VIA ROMA n. 1 Piano T-1' },
    { sub: '10', address: 'VIA ROMA n. 1 Piano 1' },
    { sub: '2', address: 'VIA ROMA n. 1 Piano 1' },
    { sub: '5', address: 'VIA ROMA n. 1' },
    { address: 'VIA ROMA n. 1 Piano S1' },
  ];
  const groups = groupByFloor(units);
  assert.deepEqual(groups.map((g) => [g.name, g.units.map((u) => u.sub ?? '')]), [
    ['Piano 1', ['2', '3', '10']],
    ['Terra', ['3']],
    ['Interrato 1', ['']],
    ['Piano non indicato', ['5']],
  ]);
  assert.deepEqual(groups.map((g) => g.level), [1, 0, -1, null]);
  assert.equal(groups[0].units[1], units[0], 'the units themselves, not copies');
});

test('a building none of whose units names a floor has one group', () => {
  const groups = groupByFloor([{ sub: '2', address: 'VIA ROMA n. 1' }, { sub: '1', address: '' }]);
  assert.deepEqual(groups.map((g) => [g.name, g.units.map((u) => u.sub)]), [['Piano non indicato', ['1', '2']]]);
  assert.deepEqual(groupByFloor([]), []);
});
