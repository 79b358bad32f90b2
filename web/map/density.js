// How large the parcels in view are drawn. Where they are specks of a few pixels their outlines
// run together into a grey wash that tells nothing, and drawing tens of thousands of them on
// every frame is what makes a pan stutter: the map then leaves them out and asks to come closer.

/** Parcels narrower than this on screen (the middle of those sampled) are not drawn one by one. */
export const SPECK = 10;
/** Fewer parcels than this in the samples say nothing of the view (a river, the edge of a town). */
const FEW = 3;
/** The sampled squares: the middle of the view and the middles of its four quarters. */
export const SAMPLES = Object.freeze([[0.5, 0.5], [0.25, 0.25], [0.75, 0.25], [0.25, 0.75], [0.75, 0.75]]);
/** The side of a sampled square, in pixels. */
export const SAMPLE_SIDE = 64;
/** Enough pieces seen: the other squares are not asked. */
export const ENOUGH = 40;

/** The box of a polygon's or multipolygon's points [west, south, east, north], or null. */
export function geometryBox(geometry) {
  const polygons = geometry?.type === 'Polygon' ? [geometry.coordinates]
    : geometry?.type === 'MultiPolygon' ? geometry.coordinates : [];
  let box = null;
  for (const polygon of polygons) {
    for (const [lng, lat] of polygon?.[0] ?? []) {
      if (!Number.isFinite(lng) || !Number.isFinite(lat)) continue;
      box = box ? [Math.min(box[0], lng), Math.min(box[1], lat), Math.max(box[2], lng), Math.max(box[3], lat)] : [lng, lat, lng, lat];
    }
  }
  return box;
}

/**
 * How wide a parcel piece is drawn: the side of the square as large as its box on screen.
 * @param {object} geometry GeoJSON of the piece @param {(lngLat: [number, number]) => {x: number, y: number}} project
 */
export function drawnSide(geometry, project) {
  const box = geometryBox(geometry);
  if (!box) return null;
  const a = project([box[0], box[1]]);
  const b = project([box[2], box[3]]);
  return Math.sqrt(Math.abs(b.x - a.x) * Math.abs(b.y - a.y));
}

/** Whether the parcels sampled (their drawn sides) are specks: the middle one under `SPECK`. */
export function specks(sides) {
  const known = sides.filter(Number.isFinite).sort((a, b) => a - b);
  if (known.length < FEW) return false;
  return known[Math.floor(known.length / 2)] < SPECK;
}

/** Whether the view has moved far enough from where it was last measured to measure it again. */
export function movedFar(before, now, width) {
  if (!before) return true;
  if (Math.abs(before.zoom - now.zoom) >= 0.25) return true;
  return Math.hypot(now.x - before.x, now.y - before.y) > width / 3;
}
