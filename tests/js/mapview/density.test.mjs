// How large the parcels in view are drawn, and when the view is measured again.

import test from 'node:test';
import assert from 'node:assert/strict';
import { geometryBox, drawnSide, specks, movedFar, SPECK } from '../../../web/map/density.js';

const square = (w, s, side) => ({ type: 'Polygon', coordinates: [[[w, s], [w + side, s], [w + side, s + side], [w, s + side], [w, s]]] });
// One degree drawn as 100 pixels, north up.
const project = ([lng, lat]) => ({ x: lng * 100, y: -lat * 100 });

test('the box of a piece spans every outer ring of a multipolygon; other geometries have none', () => {
  const multi = { type: 'MultiPolygon', coordinates: [square(1, 1, 1).coordinates, square(4, 2, 0.5).coordinates] };
  assert.deepEqual(geometryBox(multi), [1, 1, 4.5, 2.5]);
  assert.deepEqual(geometryBox(square(2, 3, 1)), [2, 3, 3, 4]);
  for (const none of [null, { type: 'Point', coordinates: [1, 2] }, { type: 'Polygon', coordinates: [] }]) assert.equal(geometryBox(none), null);
});

test('a piece is as wide on screen as the square of its box', () => {
  assert.equal(drawnSide(square(0, 0, 0.05), project), 5);
  const long = { type: 'Polygon', coordinates: [[[0, 0], [0.4, 0], [0.4, 0.1], [0, 0.1], [0, 0]]] };
  assert.ok(Math.abs(drawnSide(long, project) - 20) < 1e-9);
  assert.equal(drawnSide({ type: 'LineString', coordinates: [] }, project), null);
});

test('the parcels are specks when the middle of those sampled is under the limit, and only with enough of them', () => {
  const cases = [
    [[4, 5, 6, 6, 7], true],
    [[SPECK, SPECK, SPECK], false],
    [[2, 3, 40, 50, 60], false],
    [[2, 3, 4, 50, 60], true],
    [[2, 3], false],
    [[], false],
    [[null, 3, null, 4, null], false],
    [[null, 3, 4, 5], true],
  ];
  for (const [sides, expected] of cases) assert.equal(specks(sides), expected, JSON.stringify(sides));
});

test('the view is measured again after a change of zoom or a move of a third of its width', () => {
  const at = { zoom: 14, x: 500, y: 400 };
  const cases = [
    [null, at, true],
    [at, { zoom: 14.1, x: 520, y: 400 }, false],
    [at, { zoom: 14.3, x: 500, y: 400 }, true],
    [at, { zoom: 13.7, x: 500, y: 400 }, true],
    [at, { zoom: 14, x: 800, y: 400 }, false],
    [at, { zoom: 14, x: 834, y: 400 }, true],
    [at, { zoom: 14, x: 500, y: 100 }, false],
    [at, { zoom: 14, x: 250, y: 150 }, true],
  ];
  for (const [before, now, expected] of cases) assert.equal(movedFar(before, now, 1000), expected, JSON.stringify({ before, now }));
});
