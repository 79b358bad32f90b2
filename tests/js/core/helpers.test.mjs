import test from 'node:test';
import assert from 'node:assert/strict';
import { requestMoment, propertyLabel, jobKey, criteriaOf, KIND_NAME, sameNumber } from '../../../web/core/core.js';

test('requestMoment reads the portal’s local moment, or gives now', () => {
  const now = new Date(Date.UTC(2026, 0, 1, 12, 0, 0));
  const cases = [
    ['04/12/2026 23:33:44', new Date(2026, 11, 4, 23, 33, 44).toISOString()],
    ['04/12/2026\t23:33:44 e altro', new Date(2026, 11, 4, 23, 33, 44).toISOString()],
    ['', now.toISOString()],
    [undefined, now.toISOString()],
    ['04/12/2026', now.toISOString()],
    ['4/12/2026 23:33:44', now.toISOString()],
    ['31/02/2026 10:00:00', now.toISOString()],
    ['04/12/2026 25:00:00', now.toISOString()],
  ];
  for (const [text, iso] of cases) assert.equal(requestMoment(text, now), iso, String(text));
});

test('propertyLabel and jobKey', () => {
  const p = { registry: 'F', provinceCode: 'MI', municipality: 'MILANO', sheet: '261', parcel: '92' };
  const cases = [
    [p, 'MILANO (MI) fg. 261 part. 92'],
    [{ ...p, sub: '7' }, 'MILANO (MI) fg. 261 part. 92 sub. 7'],
    [{ ...p, section: 'B', sub: '' }, 'MILANO (MI) sez. B fg. 261 part. 92'],
  ];
  for (const [property, label] of cases) assert.equal(propertyLabel(property), label);
  assert.equal(jobKey(p, 'current'), 'F|MI|MILANO||261|92||current');
  assert.equal(jobKey({ ...p, sub: '' }, 'detail'), jobKey(p, 'detail'), 'no sub and an empty sub are the same property');
});

test('criteriaOf, KIND_NAME and sameNumber', () => {
  const query = { office: 'o', municipality: 'm' };
  assert.deepEqual(criteriaOf({ mode: 'property', query, title: 't' }), { mode: 'property', query });
  assert.deepEqual(criteriaOf({ mode: 'subject', code: 'C', registries: ['F'], subjects: [] }), { mode: 'subject', code: 'C', registries: ['F'] });
  assert.equal(criteriaOf(null), null);
  assert.deepEqual(KIND_NAME, { current: 'attuale', historySummary: 'storica sintetica', historyFull: 'storica analitica', history: 'storica', map: 'mappa' });
  const numbers = [['007', '7', true], ['0', '00', true], [' 7 ', '7', true], ['', undefined, true], ['70', '7', false]];
  for (const [a, b, same] of numbers) assert.equal(sameNumber(a, b), same, `${a} ${b}`);
});
