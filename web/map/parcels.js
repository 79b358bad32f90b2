// What the map knows of a parcel without drawing it: its names in the portal's words, how to
// pick it out among the features of the cadastral tiles, where it is and how large.

/** @typedef {[number, number, number, number]} Box [west, south, east, north] in degrees */
/** @typedef {{ geometry: { type: string, coordinates: any }, tile: { z: number, x: number, y: number }|null }} Piece */

const METRES_PER_DEGREE = 111194.9;

const text = (value) => (value == null ? '' : String(value));
const same = (a, b) => text(a).trim().toUpperCase() === text(b).trim().toUpperCase();

/**
 * A sheet number without outer blanks and leading zeros, one character always kept.
 * @param {string|number|null|undefined} value
 * @returns {string}
 */
export function sheetNumber(value) {
  return text(value).trim().replace(/^0+(?=.)/, '');
}

function annexOf(value) {
  const annex = text(value).trim();
  return annex === '' || annex === '0' ? '' : annex.toUpperCase();
}

/**
 * The map parcel of a parcel feature's properties, under the names of the portal's records.
 * @param {{ ref?: string, comune?: string, sezione?: string, foglio?: string, allegato?: string,
 *   particella?: string|number, kind?: string, cadastre?: string }} props
 * @returns {{ ref: string, comune: string, section: string, sheet: string, annex?: string,
 *   parcel: string, kind: string, cadastre?: string }}
 */
export function parcelOf(props) {
  const section = text(props?.sezione).trim();
  const parcel = {
    ref: props?.ref,
    comune: props?.comune,
    section: section === '_' ? '' : section,
    sheet: sheetNumber(props?.foglio),
  };
  const annex = annexOf(props?.allegato);
  if (annex) parcel.annex = annex;
  parcel.parcel = text(props?.particella).trim();
  // only water and roads are told apart; any other value is an ordinary parcel
  parcel.kind = props?.kind === 'water' || props?.kind === 'road' ? props.kind : 'parcel';
  if (props?.cadastre) parcel.cadastre = props.cadastre;
  return parcel;
}

/**
 * The title of a parcel of the land registers of Trento and Bolzano, where a building parcel
 * is written with a dot before its number.
 * @param {string} number
 * @returns {string}
 */
export function provincialParcelTitle(number) {
  const value = text(number).trim();
  return value.startsWith('.') ? `Particella edificiale ${value}` : `Particella fondiaria ${value}`;
}

const ROMAN = /^(?=[ivx]{2,}$)x{0,3}(?:ix|iv|v?i{0,3})$/;
const KEEPS_APOSTROPHE = new Set(["de'", "ne'", "ca'", "po'", "vo'"]);
const ACCENTED = { a: 'à', e: 'è', i: 'ì', o: 'ò', u: 'ù' };
const PARTICLES = new Set(['a', 'ad', 'al', 'alla', 'alle', 'allo', 'ai', 'agli', 'all', 'con', 'da', 'dal', 'dalla',
  'dalle', 'dai', 'dall', 'de', 'dei', 'degli', 'del', 'della', 'delle', 'dello', 'dell', 'di', 'd', 'e', 'ed', 'in',
  'ne', 'nel', 'nella', 'nelle', 'nello', 'nei', 'nell', 'per', 'su', 'sul', 'sulla', 'sulle', 'sullo', 'sull', 'sui',
  'il', 'lo', 'la', 'le', 'li', 'gli']);

const capital = (piece) => piece.charAt(0).toUpperCase() + piece.slice(1);

/**
 * A municipality's name, written in capitals by the services, as a sentence writes it:
 * "REGGIO NELL'EMILIA" gives "Reggio nell'Emilia", "CANTU'" gives "Cantù".
 * @param {string} name
 * @returns {string}
 */
export function placeName(name) {
  const words = text(name).trim().toLowerCase().split(/\s+/).filter(Boolean);
  return words.map((word, index) => {
    if (ROMAN.test(word)) return word.toUpperCase();
    let spelled = word;
    if (!KEEPS_APOSTROPHE.has(word)) {
      spelled = word.replace(/([aeiou])'$/, (_, vowel) => ACCENTED[vowel]);
    }
    const pieces = spelled.split(/(?<=['-])/);
    return pieces.map((piece, i) => {
      if (i === 0 && index > 0 && PARTICLES.has(piece.replace(/'$/, ''))) return piece;
      return capital(piece);
    }).join('');
  }).join(' ');
}

/**
 * The provincial office of a province given by its two letters or by its name.
 * @param {{ value: string, code: string, name: string }[]} offices
 * @param {string} province
 * @returns {{ value: string, code: string, name: string }|null}
 */
export function findOffice(offices, province) {
  if (text(province).trim() === '') return null;
  return (offices || []).find((office) => same(office?.code, province) || same(office?.name, province)) ?? null;
}

/**
 * The municipality of a list of the portal with a cadastral code.
 * @param {{ value: string, code: string, name: string, hasSections: boolean }[]} municipalities
 * @param {string} code
 * @returns {{ value: string, code: string, name: string, hasSections: boolean }|null}
 */
export function findMunicipality(municipalities, code) {
  if (text(code).trim() === '') return null;
  return (municipalities || []).find((m) => same(m?.code, code)) ?? null;
}

/**
 * The map library's filter that picks the features of one parcel.
 * @param {{ ref?: string, comune?: string, section?: string, sheet?: string, annex?: string, parcel?: string }|null} target
 * @returns {Array}
 */
export function parcelFilter(target) {
  if (!target || (!target.ref && !target.comune)) return ['==', ['get', 'ref'], ''];
  if (target.ref) return ['==', ['get', 'ref'], target.ref];
  const sheet = Number(text(target.sheet).trim());
  const all = [
    'all',
    ['==', ['get', 'comune'], target.comune],
    // -2 never equals a sheet, not even a foglio that is no number (-1)
    ['==', ['to-number', ['get', 'foglio'], -1], text(target.sheet).trim() !== '' && Number.isFinite(sheet) ? sheet : -2],
    ['==', ['to-string', ['get', 'particella']], text(target.parcel)],
  ];
  if (target.section) all.push(['==', ['get', 'sezione'], target.section]);
  if (target.annex) all.push(['==', ['get', 'allegato'], target.annex]);
  return all;
}

/**
 * Of the features found for a municipality, sheet and number, the ref to show: the one on the
 * sheet itself rather than on an annex.
 * @param {Array<{ properties?: Object }|Object>} features
 * @returns {string|null}
 */
export function chosenRef(features) {
  if (!features?.length) return null;
  const props = (feature) => feature?.properties ?? feature;
  const onSheet = features.find((feature) => annexOf(props(feature)?.allegato) === '');
  return props(onSheet ?? features[0])?.ref ?? null;
}

function union(boxes) {
  if (!boxes.length) return null;
  return [
    Math.min(...boxes.map((b) => b[0])),
    Math.min(...boxes.map((b) => b[1])),
    Math.max(...boxes.map((b) => b[2])),
    Math.max(...boxes.map((b) => b[3])),
  ];
}

/**
 * The box of a target's sheet in a municipality of the map; without an annex asked for, the
 * sheet and all its annexes together.
 * @param {{ sheets?: { foglio: string, sezione?: string, allegato?: string, bounds: Box }[] }} municipality
 * @param {{ sheet: string, section?: string, annex?: string }} target
 * @returns {Box|null}
 */
export function sheetBounds(municipality, target) {
  const sheet = sheetNumber(target?.sheet);
  const sheets = (municipality?.sheets || []).filter((s) => sheetNumber(s?.foglio) === sheet
    && (!target?.section || same(s?.sezione, target.section))
    && (!target?.annex || annexOf(s?.allegato) === text(target.annex).trim().toUpperCase())
    && Array.isArray(s?.bounds));
  return union(sheets.map((s) => s.bounds));
}

function ringArea(ring) {
  if (!Array.isArray(ring) || ring.length < 3) return 0;
  const [x0, y0] = ring[0];
  let sum = 0;
  for (let i = 0; i < ring.length; i++) {
    const [xa, ya] = ring[i];
    const [xb, yb] = ring[(i + 1) % ring.length];
    sum += (xa - x0) * (yb - y0) - (xb - x0) * (ya - y0);
  }
  return (Math.abs(sum) / 2) * Math.cos((y0 * Math.PI) / 180) * METRES_PER_DEGREE * METRES_PER_DEGREE;
}

function polygonArea(rings) {
  if (!Array.isArray(rings) || !rings.length) return 0;
  const holes = rings.slice(1).reduce((sum, ring) => sum + ringArea(ring), 0);
  return Math.max(0, ringArea(rings[0]) - holes);
}

function polygonsOf(geometry) {
  if (geometry?.type === 'Polygon') return [geometry.coordinates || []];
  if (geometry?.type === 'MultiPolygon') return geometry.coordinates || [];
  return [];
}

/**
 * Square metres of a polygon or multipolygon of the size of a parcel.
 * @param {{ type: string, coordinates: any }|null|undefined} geometry
 * @returns {number}
 */
export function geometryArea(geometry) {
  return polygonsOf(geometry).reduce((sum, rings) => sum + polygonArea(rings), 0);
}

/**
 * The box of a Web Mercator tile.
 * @param {{ z: number, x: number, y: number }} tile
 * @returns {Box}
 */
export function tileBounds({ z, x, y }) {
  const n = 2 ** z;
  const lon = (tx) => (tx / n) * 360 - 180;
  const lat = (ty) => (Math.atan(Math.sinh(Math.PI * (1 - (2 * ty) / n))) * 180) / Math.PI;
  return [lon(x), lat(y + 1), lon(x + 1), lat(y)];
}

// One side of a box at a time: which points are inside, and where an edge crosses the limit.
function clipSide(ring, inside, cross) {
  const out = [];
  for (let i = 0; i < ring.length; i++) {
    const current = ring[i];
    const previous = ring[(i + ring.length - 1) % ring.length];
    const isIn = inside(current);
    if (isIn !== inside(previous)) out.push(cross(previous, current));
    if (isIn) out.push(current);
  }
  return out;
}

function clipRing(ring, [west, south, east, north]) {
  const atX = (limit) => (a, b) => [limit, a[1] + ((limit - a[0]) * (b[1] - a[1])) / (b[0] - a[0])];
  const atY = (limit) => (a, b) => [a[0] + ((limit - a[1]) * (b[0] - a[0])) / (b[1] - a[1]), limit];
  let points = ring || [];
  points = clipSide(points, (p) => p[0] >= west, atX(west));
  points = clipSide(points, (p) => p[0] <= east, atX(east));
  points = clipSide(points, (p) => p[1] >= south, atY(south));
  points = clipSide(points, (p) => p[1] <= north, atY(north));
  return points;
}

/**
 * Square metres of a parcel handed over in pieces. Each tile repeats a strip of its
 * neighbours, so a piece counts only for what lies inside its own tile, and only pieces of
 * the deepest zoom count.
 * @param {Piece[]} pieces
 * @returns {number}
 */
export function piecesArea(pieces) {
  const list = pieces || [];
  const tiled = list.filter((piece) => piece?.tile);
  if (!tiled.length) return list.reduce((best, piece) => Math.max(best, geometryArea(piece?.geometry)), 0);
  const deepest = Math.max(...tiled.map((piece) => piece.tile.z));
  let sum = 0;
  for (const piece of tiled) {
    if (piece.tile.z !== deepest) continue;
    const box = tileBounds(piece.tile);
    for (const rings of polygonsOf(piece.geometry)) {
      sum += polygonArea(rings.map((ring) => clipRing(ring, box)));
    }
  }
  return sum;
}

/**
 * The box around the outlines of all pieces; null without points.
 * @param {Piece[]} pieces
 * @returns {Box|null}
 */
export function piecesBounds(pieces) {
  let box = null;
  for (const piece of pieces || []) {
    for (const rings of polygonsOf(piece?.geometry)) {
      for (const [x, y] of rings[0] || []) {
        if (!box) box = [x, y, x, y];
        else box = [Math.min(box[0], x), Math.min(box[1], y), Math.max(box[2], x), Math.max(box[3], y)];
      }
    }
  }
  return box;
}

/**
 * An area as shown: "1,29 ha" from 10,000 m², else "348 m²" rounded to three digits.
 * @param {number} squareMetres
 * @returns {string}
 */
export function formatArea(squareMetres) {
  if (typeof squareMetres !== 'number' || !Number.isFinite(squareMetres) || squareMetres <= 0) return '';
  if (squareMetres >= 10000) return `${(squareMetres / 10000).toFixed(2).replace('.', ',')} ha`;
  const rounded = Math.round(Number(squareMetres.toPrecision(3)));
  return `${String(rounded).replace(/\B(?=(\d{3})+$)/g, '.')} m²`;
}

const SHARES = [0.5, 0.3, 0.7, 0.15, 0.85];

/**
 * A point surely inside the parcel: the middle of the widest stretch across it on a few lines
 * of latitude, holes left out.
 * @param {Piece[]} pieces
 * @returns {[number, number]|null}
 */
export function insidePoint(pieces) {
  let best = null;
  for (const piece of pieces || []) {
    for (const rings of polygonsOf(piece?.geometry)) {
      const outline = rings[0] || [];
      if (outline.length < 3) continue;
      const lats = outline.map((p) => p[1]);
      const south = Math.min(...lats);
      const north = Math.max(...lats);
      for (const share of SHARES) {
        const lat = south + (north - south) * share;
        const xs = [];
        for (const ring of rings) {
          for (let i = 0; i < ring.length; i++) {
            const a = ring[i];
            const b = ring[(i + 1) % ring.length];
            if ((a[1] > lat) !== (b[1] > lat)) xs.push(a[0] + ((lat - a[1]) * (b[0] - a[0])) / (b[1] - a[1]));
          }
        }
        xs.sort((p, q) => p - q);
        for (let i = 0; i + 1 < xs.length; i += 2) {
          const width = xs[i + 1] - xs[i];
          if (!best || width > best.width) best = { width, point: [(xs[i] + xs[i + 1]) / 2, lat] };
        }
      }
    }
  }
  return best ? best.point : null;
}

/**
 * A municipality's name as people write it, from the list's raw form ("Aglie`" gives "Agliè",
 * "Sant`angelo Lodigiano" gives "Sant’Angelo Lodigiano"): the place name rule, with the
 * typographic apostrophe.
 * @param {string} name
 * @returns {string}
 */
export function writtenName(name) {
  return placeName(text(name).replace(/[`´]/g, "'")).replace(/'/g, '’');
}

/**
 * The box of all the sheets of a municipality of the map, or null when it has none.
 * @param {{ sheets?: { bounds: Box }[] }|null} municipality
 * @returns {Box|null}
 */
export function municipalityBounds(municipality) {
  const boxes = (municipality?.sheets || []).map((s) => s?.bounds)
    .filter((b) => Array.isArray(b) && b.length === 4 && b.every(Number.isFinite));
  return union(boxes);
}

// The national cadastral reference of the agency's public map: the municipality's code, the
// section ("_" for none), the sheet in four digits, the annex and the development (each "0"
// for none), a dot and the parcel: "G273_003800.1060", "A074A0012B0.45".
const REFERENCE = /\b([A-Z]\d{3})([A-Z_])(\d{4})([A-Z0-9])([A-Z0-9])\.([A-Za-z0-9/.]+?)(?=[\s<"',;|]|$)/;

/**
 * The parcel that an answer of the agency's map names (GetFeatureInfo, in any text format),
 * or null when it names none.
 * @param {string} answer
 */
export function parcelOfReference(answer) {
  const found = REFERENCE.exec(text(answer));
  if (!found) return null;
  const [whole, comune, section, sheet, annex, , number] = found;
  const parcel = parcelOf({ comune, sezione: section, foglio: sheet, allegato: annex, particella: number, kind: 'parcel' });
  parcel.ref = whole;
  return parcel;
}
