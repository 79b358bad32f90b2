import test from 'node:test';
import assert from 'node:assert/strict';
import { buildingsOn, describeBuildings, shareInside } from '../../../web/map/buildings.js';

// Rectangles in plain units; the 12 × 12 grid of a 12-wide box has its columns at x + 0.5.
const rect = (west, south, east, north) => [[[west, south], [east, south], [east, north], [west, north], [west, south]]];
const piece = (...polygons) => ({ geometry: polygons.length === 1 ? { type: 'Polygon', coordinates: polygons[0] } : { type: 'MultiPolygon', coordinates: polygons }, tile: null });
const building = (id, coordinates, props = {}) => ({ id, properties: { id, ...props }, geometry: { type: 'Polygon', coordinates } });

test('the share of one shape in another is read on a 12 × 12 grid of its own box', () => {
  const parcel = [rect(0, 0, 12, 12)];
  // Of a building from -5 to 7, the grid columns at -4.5 … 6.5 that lie on the parcel: 7 of 12.
  assert.equal(shareInside([rect(-5, 0, 7, 12)], parcel), 7 / 12);
  assert.equal(shareInside(parcel, parcel), 1);
  assert.equal(shareInside([rect(20, 20, 21, 21)], parcel), 0);
  // A shape with no grid point inside it gives 0, not a division by zero.
  assert.equal(shareInside([[[[0, 0], [12, 12], [0, 0]]]], parcel), 0);
});

test('holes are not part of a shape', () => {
  const courtyard = [[rect(0, 0, 12, 12)[0], rect(3, 3, 9, 9)[0]]];
  // A building standing in the courtyard of a parcel with a hole is not on it.
  assert.equal(shareInside([rect(4, 4, 8, 8)], courtyard), 0);
  assert.equal(shareInside([rect(0, 0, 12, 1)], courtyard), 1);
  // Of the parcel itself only the ring around the courtyard counts: 144 − 36 grid points.
  assert.equal(shareInside(courtyard, [rect(0, 0, 12, 12)]), 1);
});

test('a building counts when half of it is on the parcel or it covers a fifth of the parcel', () => {
  const parcel = [piece(rect(0, 0, 12, 12))];
  const cases = [
    ['60 % on the parcel', rect(-4.8, 0, 7.2, 12), true],
    ['30 % on it, covering a quarter of the parcel', rect(9, 0, 19, 12), true],
    ['30 % on it, covering a tenth of the parcel', rect(10.8, 0, 14.8, 12), false],
    ['nowhere near', rect(30, 30, 40, 40), false],
  ];
  for (const [name, coordinates, counts] of cases) {
    const found = buildingsOn(parcel, [building(7, coordinates)]);
    assert.equal(found.length, counts ? 1 : 0, name);
  }
});

test('pieces of one building are gathered by id before they are measured', () => {
  const parcel = [piece(rect(0, 0, 12, 12))];
  // Each half alone lies mostly off the parcel; the building as a whole lies half on it.
  const west = building(5, rect(-6, 0, 0, 12), { height: 12.5 });
  const east = building(5, rect(0, 0, 6, 12), { floors: 4, estimated: false });
  const found = buildingsOn(parcel, [west, east, { properties: { id: 9 }, geometry: { type: 'Point', coordinates: [1, 1] } }]);
  assert.deepEqual(found, [{ id: 5, estimated: false, height: 12.5, floors: 4 }]);
});

test('a parcel without polygons has no buildings; unknown heights and floors are left out', () => {
  assert.deepEqual(buildingsOn([], [building(1, rect(0, 0, 1, 1))]), []);
  const found = buildingsOn([piece(rect(0, 0, 12, 12))], [building(2, rect(1, 1, 11, 11), { height: 0, floors: null, estimated: true })]);
  assert.deepEqual(found, [{ id: 2, estimated: true }]);
});

test('describeBuildings says the tallest, with the measured height and the floors', () => {
  const cases = [
    [[{ estimated: true, height: 24, floors: 8 }], 'Edificio di circa 8 piani'],
    [[{ estimated: false, height: 0.4 }], 'Edificio di circa 1 m'],
    [[{ estimated: false, height: 24.4, floors: 8 }], 'Edificio di circa 24 m, 8 piani'],
    [[{ estimated: false, floors: 1 }], 'Edificio di circa 1 piano'],
    [[{ estimated: false }, { estimated: false, height: 9.6, floors: 3 }], 'Edifici fino a circa 10 m, 3 piani'],
    [[{ estimated: false, floors: 5 }, { estimated: false, height: 14 }], 'Edifici fino a circa 5 piani'],
    [[{ estimated: false, height: 6 }, { estimated: false, floors: 2 }], 'Edifici fino a circa 6 m'],
    [[{ estimated: false }], ''],
    [[], ''],
  ];
  for (const [buildings, expected] of cases) assert.equal(describeBuildings(buildings), expected, JSON.stringify(buildings));
});
