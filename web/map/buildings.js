// Which buildings stand on a parcel and what is known of them. Buildings come from other maps
// than the cadastre's (OpenStreetMap, Overture Maps): nothing ties one to the other but where
// they are, and the two do not match to the metre, so a building counts by how much of it
// lies on the parcel, or how much of the parcel it covers.

const GRID = 12;
const HALF = 0.5;
const FIFTH = 0.2;

/** The polygons (lists of rings) of a GeoJSON geometry; none for anything else. */
function polygonsOf(geometry) {
  if (geometry?.type === 'Polygon') return [geometry.coordinates ?? []];
  if (geometry?.type === 'MultiPolygon') return geometry.coordinates ?? [];
  return [];
}

const usable = (rings) => Array.isArray(rings) && Array.isArray(rings[0]) && rings[0].length >= 3;

function crossings(point, ring) {
  const [x, y] = point;
  let inside = false;
  for (let i = 0, j = ring.length - 1; i < ring.length; j = i, i += 1) {
    const [xi, yi] = ring[i];
    const [xj, yj] = ring[j];
    if ((yi > y) !== (yj > y) && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

/** Inside an outline and in none of its holes, by the even-odd rule over the polygon's rings. */
function inShape(point, shape) {
  return shape.some((rings) => rings.reduce((inside, ring) => (crossings(point, ring) ? !inside : inside), false));
}

function boxOf(shape) {
  let box = null;
  for (const rings of shape) {
    for (const [x, y] of rings[0]) {
      if (!box) box = [x, y, x, y];
      else box = [Math.min(box[0], x), Math.min(box[1], y), Math.max(box[2], x), Math.max(box[3], y)];
    }
  }
  return box;
}

/**
 * How much of shape `a` lies inside shape `b`, measured on a 12 × 12 grid of the middles of the
 * cells of `a`'s box: the share of the points inside `a` that are also inside `b`; 0 when no
 * point is inside `a`.
 */
export function shareInside(a, b) {
  const box = boxOf(a);
  if (!box) return 0;
  const [west, south, east, north] = box;
  let ins = 0;
  let both = 0;
  for (let i = 0; i < GRID; i += 1) {
    for (let j = 0; j < GRID; j += 1) {
      const point = [west + ((i + 0.5) * (east - west)) / GRID, south + ((j + 0.5) * (north - south)) / GRID];
      if (!inShape(point, a)) continue;
      ins += 1;
      if (inShape(point, b)) both += 1;
    }
  }
  return ins ? both / ins : 0;
}

const positive = (value) => typeof value === 'number' && Number.isFinite(value) && value > 0;

/**
 * The buildings that stand on a parcel, among the candidates around it (one building possibly
 * in several pieces, gathered by `id`).
 * @param {Array<{geometry: object}>} pieces the parcel's pieces
 * @param {Array<{id?: any, properties?: object, geometry: object}>} candidates building features
 * @returns {Array<{id: any, estimated: boolean, height?: number, floors?: number}>}
 */
export function buildingsOn(pieces, candidates) {
  const parcel = (pieces ?? []).flatMap((piece) => polygonsOf(piece?.geometry)).filter(usable);
  if (!parcel.length) return [];
  const gathered = new Map();
  for (const feature of candidates ?? []) {
    const props = feature?.properties ?? {};
    const id = props.id ?? feature?.id;
    const polygons = polygonsOf(feature?.geometry).filter(usable);
    if (id === undefined || id === null || !polygons.length) continue;
    const building = gathered.get(id) ?? { id, shape: [], props: [] };
    building.shape.push(...polygons);
    building.props.push(props);
    gathered.set(id, building);
  }
  const chosen = [];
  for (const { id, shape, props } of gathered.values()) {
    if (shareInside(shape, parcel) < HALF && shareInside(parcel, shape) < FIFTH) continue;
    const building = { id, estimated: props.some((p) => p.estimated === true) };
    const height = props.map((p) => p.height).find(positive);
    const floors = props.map((p) => p.floors).find(positive);
    if (height !== undefined) building.height = height;
    if (floors !== undefined) building.floors = floors;
    chosen.push(building);
  }
  return chosen;
}

/**
 * What is said of a parcel's buildings: the tallest one (heights and floors are not cadastral
 * data, and a height worked out from the floors is not a measure). Empty when nothing is known.
 * @param {Array<{estimated?: boolean, height?: number, floors?: number}>} buildings
 */
export function describeBuildings(buildings) {
  const list = buildings ?? [];
  let tallest = null;
  for (const building of list) {
    const measured = !building?.estimated && positive(building?.height) ? building.height : null;
    const floors = positive(building?.floors) ? building.floors : null;
    const size = measured ?? (floors ? floors * 3 : 0);
    if (size > 0 && (!tallest || size > tallest.size)) tallest = { size, measured, floors };
  }
  if (!tallest) return '';
  const parts = [];
  if (tallest.measured !== null) parts.push(`${Math.max(1, Math.round(tallest.measured))} m`);
  if (tallest.floors !== null) {
    const n = Math.round(tallest.floors);
    parts.push(n === 1 ? `${n} piano` : `${n} piani`);
  }
  return `${list.length > 1 ? 'Edifici fino a circa ' : 'Edificio di circa '}${parts.join(', ')}`;
}
