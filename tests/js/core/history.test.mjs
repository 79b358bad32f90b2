import test from 'node:test';
import assert from 'node:assert/strict';
import { searchKey, addSearch, addVisura, withoutVisura, latestVisura } from '../../../web/core/history.js';

const Q = { office: 'MILANO Territorio-MI', municipality: 'F205#MILANO#0', registry: 'F', sheet: '261', parcel: '92' };

test('searchKey of searches, results and entries', () => {
  const cases = [
    [{ mode: 'subject', code: 'BRNDAA80A41F205K', registries: ['T', 'F'] }, 'subject|BRNDAA80A41F205K|F,T'],
    [{ mode: 'subject', code: 'BRNDAA80A41F205K', registries: ['F', 'T'] }, 'subject|BRNDAA80A41F205K|F,T'],
    [{ mode: 'subject', code: 'BRNDAA80A41F205K', registries: ['F'] }, 'subject|BRNDAA80A41F205K|F'],
    [{ mode: 'property', query: Q }, 'property|MILANO Territorio-MI|F205#MILANO#0|F||261|92|'],
    [{ mode: 'property', query: { ...Q, section: 'A', sub: '7' } }, 'property|MILANO Territorio-MI|F205#MILANO#0|F|A|261|92|7'],
    [{ key: 'kept', result: { mode: 'subject', code: 'X', registries: [] } }, 'kept'],
    [{ result: { mode: 'subject', code: 'X', registries: ['F'] } }, 'subject|X|F'],
  ];
  for (const [search, key] of cases) assert.equal(searchKey(search), key, JSON.stringify(search));
});

test('addSearch puts the entry first, replaces its key and keeps 30', () => {
  const entries = Array.from({ length: 30 }, (_, i) => ({ key: `k${i}` }));
  let list = [];
  for (const entry of entries) list = addSearch(list, entry);
  assert.equal(list.length, 30);
  list = addSearch(list, { key: 'k30' });
  assert.deepEqual([list.length, list[0].key, list.at(-1).key], [30, 'k30', 'k1'], 'the 31st drops the oldest');
  list = addSearch(list, { key: 'k10', result: 'new' });
  assert.deepEqual([list.length, list[0], list.filter((e) => e.key === 'k10').length], [30, { key: 'k10', result: 'new' }, 1]);
  assert.deepEqual(addSearch([{ key: 'a' }, { key: 'b' }], { key: 'c' }, 2), [{ key: 'c' }, { key: 'a' }]);
  assert.deepEqual(addSearch(null, { key: 'a' }), [{ key: 'a' }]);
});

test('addVisura keeps the list by date, newest first, one record a request', () => {
  const v = (id, at, kind = 'current') => ({ id, at, key: 'K', kind });
  const cases = [
    { name: 'newer goes first', list: [v('1', '2026-01-01')], add: v('2', '2026-02-01'), ids: ['2', '1'] },
    { name: 'earlier request goes to its place', list: [v('3', '2026-03-01'), v('1', '2026-01-01')], add: v('2', '2026-02-01'), ids: ['3', '2', '1'] },
    { name: 'same request replaces', list: [v('3', '2026-03-01'), v('1', '2026-01-01')], add: v('1', '2026-01-01', 'map'), ids: ['3', '1'] },
    { name: 'same moment: the new one first', list: [v('1', '2026-01-01')], add: v('2', '2026-01-01'), ids: ['2', '1'] },
  ];
  for (const { name, list, add, ids } of cases) {
    const next = addVisura(list, add);
    assert.deepEqual(next.map((r) => r.id), ids, name);
    assert.notEqual(next, list, `${name}: a new list`);
  }
  assert.equal(addVisura([v('1', 'a')], v('1', 'a', 'map'))[0].kind, 'map');
});

test('withoutVisura and latestVisura', () => {
  const list = [
    { id: '3', key: 'A', kind: 'map' },
    { id: '2', key: 'A', kind: 'current' },
    { id: '1', key: 'A', kind: 'current' },
    { id: '0', key: 'B', kind: 'current' },
  ];
  assert.equal(latestVisura(list, 'A', 'current').id, '2');
  assert.equal(latestVisura(list, 'B', 'map'), null);
  assert.equal(latestVisura(undefined, 'A', 'current'), null);
  assert.deepEqual(withoutVisura(list, '2').map((r) => r.id), ['3', '1', '0']);
  assert.deepEqual(withoutVisura(list, '9'), list);
});
