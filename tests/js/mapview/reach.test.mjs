import test from 'node:test';
import assert from 'node:assert/strict';
import { CLOSE, slack, insideRings, keepNear } from '../../../web/map/reach.js';

const KM = 111.2;
// A square "country" on the equator, where a degree is 111.2 km both ways: 0..10 by 0..10.
const square = [[[0, 0], [10, 0], [10, 10], [0, 10], [0, 0]]];
const islandAndLake = [
  [[0, 0], [10, 0], [10, 10], [0, 10], [0, 0]],
  [[4, 4], [6, 4], [6, 6], [4, 6], [4, 4]],
];
const kmFrom = ([ax, ay], [bx, by]) => Math.hypot((ax - bx) * KM * Math.cos((((ay + by) / 2) * Math.PI) / 180), (ay - by) * KM);

test('inside follows the even-odd rule over every ring together', () => {
  const cases = [
    [[5, 5], square, true],
    [[-0.1, 5], square, false],
    [[2, 2], islandAndLake, true],
    [[5, 5], islandAndLake, false],
    [[12, 12], islandAndLake, false],
  ];
  for (const [point, rings, expected] of cases) assert.equal(insideRings(point, rings), expected, JSON.stringify(point));
});

test('the slack is 60, 180, 420 and 900 km from zoom 7 out to 4, none from zoom 8 in', () => {
  assert.equal(CLOSE, 8);
  for (const [zoom, km] of [[7, 60], [6, 180], [5, 420], [4, 900], [8, 0], [12, 0]]) assert.equal(slack(zoom), km, `zoom ${zoom}`);
});

test('a centre inside stays; one within the slack stays; farther it comes back to the slack', () => {
  assert.deepEqual(keepNear([5, 5], 12, square), [5, 5]);
  // 50 km west of the edge at zoom 7 (slack 60): stays.
  const near = [-50 / KM, 5];
  assert.deepEqual(keepNear(near, 7, square), near);
  for (const [zoom, km] of [[7, 60], [6, 180], [5, 420], [4, 900]]) {
    const far = [-(km + 100) / KM, 5];
    const kept = keepNear(far, zoom, square);
    assert.ok(Math.abs(kmFrom(kept, [0, 5]) - km) < 0.01, `zoom ${zoom}: ${kmFrom(kept, [0, 5])} km from the edge`);
    assert.ok(Math.abs(kept[1] - 5) < 1e-9, 'moved along the line from the edge point to the centre');
  }
});

test('at zoom 5 a centre 400 km off stays; at zoom 8 a centre just off the coast is pulled inside', () => {
  const off = [10 + 400 / KM, 5];
  assert.deepEqual(keepNear(off, 5, square), off);
  const justOff = [10.02, 3];
  const kept = keepNear(justOff, CLOSE, square);
  assert.equal(insideRings(kept, square), true, `kept at ${kept}`);
  assert.ok(Math.abs(kept[0] - 10) < 0.001 && Math.abs(kept[1] - 3) < 1e-9, `a hair inside the edge: ${kept}`);
});

test('the nearest edge point is taken, also off a corner', () => {
  const corner = [12, 12];
  const kept = keepNear(corner, 7, square);
  // Pulled towards the corner (10, 10) along the diagonal, 60 km from it.
  assert.ok(Math.abs(kmFrom(kept, [10, 10]) - 60) < 0.5, `${kmFrom(kept, [10, 10])}`);
  assert.ok(Math.abs(kept[0] - kept[1]) < 0.01);
});
