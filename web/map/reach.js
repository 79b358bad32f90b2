// Where the centre of the map may go: up close it stays where the street map has its detail;
// from afar it may drift off Italy, the more the farther out, so that zooming in feels like a
// gentle pull back rather than a jump.

import { AREA } from './italy-area.js';

/** From this zoom in, the centre stays inside the area. */
export const CLOSE = 8;

const KM_PER_DEGREE = 111.2;

/**
 * Whether a point is inside the rings, by the even-odd rule over all of them together
 * (a ring inside another counts as a hole).
 * @param {[number, number]} point longitude, latitude
 * @param {Array<Array<[number, number]>>} rings
 */
export function insideRings(point, rings) {
  const [x, y] = point;
  let inside = false;
  for (const ring of rings) {
    for (let i = 0, j = ring.length - 1; i < ring.length; j = i, i += 1) {
      const [xi, yi] = ring[i];
      const [xj, yj] = ring[j];
      if ((yi > y) !== (yj > y) && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
    }
  }
  return inside;
}

/** How far (km) the centre may be from the area at a zoom: 0 from `CLOSE` in. */
export function slack(zoom) {
  return zoom >= CLOSE ? 0 : 60 * (2 ** (CLOSE - zoom) - 1);
}

/**
 * The nearest point of the rings' edges to a centre, in kilometres around that centre.
 * @returns {{x: number, y: number, distance: number}|null}
 */
function nearestEdge(center, rings) {
  const [lon0, lat0] = center;
  const kx = Math.cos((lat0 * Math.PI) / 180) * KM_PER_DEGREE;
  const toKm = ([lon, lat]) => [(lon - lon0) * kx, (lat - lat0) * KM_PER_DEGREE];
  let best = null;
  for (const ring of rings) {
    for (let i = 0; i < ring.length; i += 1) {
      const [ax, ay] = toKm(ring[i]);
      const [bx, by] = toKm(ring[(i + 1) % ring.length]);
      const dx = bx - ax;
      const dy = by - ay;
      const length = dx * dx + dy * dy;
      const t = length === 0 ? 0 : Math.min(1, Math.max(0, -(ax * dx + ay * dy) / length));
      const x = ax + t * dx;
      const y = ay + t * dy;
      const distance = Math.hypot(x, y);
      if (!best || distance < best.distance) best = { x, y, distance };
    }
  }
  return best && { ...best, kx };
}

/**
 * The centre a move may end on, kept near the rings.
 * @param {[number, number]} center longitude, latitude
 * @param {number} zoom
 * @param {Array<Array<[number, number]>>} rings
 * @returns {[number, number]}
 */
export function keepNear(center, zoom, rings) {
  if (insideRings(center, rings)) return center;
  const edge = nearestEdge(center, rings);
  if (!edge) return center;
  const room = slack(zoom);
  if (edge.distance <= room) return center;
  // On the line from the edge point to the centre: at the slack's distance from the edge, or,
  // with no slack, a hair past the edge on the inner side.
  const share = room > 0 ? room / edge.distance : -0.001;
  const x = edge.x + (0 - edge.x) * share;
  const y = edge.y + (0 - edge.y) * share;
  return [center[0] + x / edge.kx, center[1] + y / KM_PER_DEGREE];
}

/** Whether a point is inside Italy's outline. @param {[number, number]} point */
export function inside(point) {
  return insideRings(point, AREA);
}

/** Where the centre may be at a zoom. @param {[number, number]} center @param {number} zoom */
export function keep(center, zoom) {
  return keepNear(center, zoom, AREA);
}
