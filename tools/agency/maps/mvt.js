'use strict';
// Mapbox Vector Tiles (version 2) from features in longitude and latitude: the Web Mercator
// projection into one tile, the cut of each polygon to the tile and its strip of neighbours,
// and the protobuf encoding. Only polygons and points, which is all the demo services draw.

const EXTENT = 4096;
// Each tile repeats this much of its neighbours, so that outlines drawn across a tile
// border join without a seam.
const BUFFER = 64;

/** Tile coordinates (in units of the whole world, 0..1) of a longitude and latitude. */
function worldPoint(lon, lat) {
  const sin = Math.sin((Math.max(-85.0511, Math.min(85.0511, lat)) * Math.PI) / 180);
  return [(lon + 180) / 360, 0.5 - Math.log((1 + sin) / (1 - sin)) / (4 * Math.PI)];
}

/** The box [west, south, east, north] of a tile, as the map library reads it. */
function tileBox(z, x, y) {
  const n = 2 ** z;
  const lon = (i) => (i / n) * 360 - 180;
  const lat = (j) => (Math.atan(Math.sinh(Math.PI * (1 - (2 * j) / n))) * 180) / Math.PI;
  return [lon(x), lat(y + 1), lon(x + 1), lat(y)];
}

/** The tiles of zoom z that a box touches: {minX, maxX, minY, maxY}. */
function tileRange(box, z) {
  const n = 2 ** z;
  const [w, s, e, north] = box;
  const a = worldPoint(w, north);
  const b = worldPoint(e, s);
  const clamp = (v) => Math.max(0, Math.min(n - 1, Math.floor(v * n)));
  return { minX: clamp(a[0]), maxX: clamp(b[0]), minY: clamp(a[1]), maxY: clamp(b[1]) };
}

/** Sutherland–Hodgman cut of a closed ring (no repeated last point) to an axis-aligned box. */
function clipRing(ring, lo, hi) {
  let points = ring;
  const sides = [
    [0, lo, true], [0, hi, false], [1, lo, true], [1, hi, false],
  ];
  for (const [axis, limit, above] of sides) {
    if (!points.length) break;
    const inside = (p) => (above ? p[axis] >= limit : p[axis] <= limit);
    const out = [];
    for (let i = 0; i < points.length; i += 1) {
      const a = points[i];
      const b = points[(i + 1) % points.length];
      const ina = inside(a);
      const inb = inside(b);
      if (ina) out.push(a);
      if (ina !== inb) {
        const t = (limit - a[axis]) / (b[axis] - a[axis]);
        const p = [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t];
        p[axis] = limit;
        out.push(p);
      }
    }
    points = out;
  }
  return points;
}

/** Twice the signed area in tile coordinates (y down): positive for an outline. */
function signedArea(ring) {
  let sum = 0;
  for (let i = 0; i < ring.length; i += 1) {
    const a = ring[i];
    const b = ring[(i + 1) % ring.length];
    sum += a[0] * b[1] - b[0] * a[1];
  }
  return sum;
}

/**
 * The rings of a polygon in the integer coordinates of one tile, cut to the tile and its
 * buffer, with outlines turned positive and holes negative. Rings are given without the
 * closing point; a polygon whose outline falls outside gives nothing.
 * @param {Array<Array<[number, number]>>} rings longitude/latitude, first the outline
 * @returns {Array<Array<[number, number]>>}
 */
function tilePolygon(rings, z, x, y) {
  const n = 2 ** z;
  const out = [];
  for (const [index, ring] of rings.entries()) {
    const projected = ring.map(([lon, lat]) => {
      const [wx, wy] = worldPoint(lon, lat);
      return [(wx * n - x) * EXTENT, (wy * n - y) * EXTENT];
    });
    const cut = clipRing(projected, -BUFFER, EXTENT + BUFFER);
    const snapped = [];
    for (const p of cut) {
      const q = [Math.round(p[0]), Math.round(p[1])];
      const last = snapped[snapped.length - 1];
      if (!last || last[0] !== q[0] || last[1] !== q[1]) snapped.push(q);
    }
    while (snapped.length > 1 && snapped[0][0] === snapped[snapped.length - 1][0] && snapped[0][1] === snapped[snapped.length - 1][1]) snapped.pop();
    const area = snapped.length >= 3 ? signedArea(snapped) : 0;
    if (area === 0) {
      if (index === 0) return [];
      continue;
    }
    const wantPositive = index === 0;
    out.push(area > 0 === wantPositive ? snapped : snapped.reverse());
  }
  return out;
}

// Protobuf writing: just what a vector tile needs.
class Writer {
  constructor() { this.bytes = []; }
  varint(v) {
    let n = v;
    while (n > 0x7f) {
      this.bytes.push((n % 128) | 0x80);
      n = Math.floor(n / 128);
    }
    this.bytes.push(n);
  }
  tag(field, wire) { this.varint(field * 8 + wire); }
  uint(field, v) { this.tag(field, 0); this.varint(v); }
  bytesField(field, buf) { this.tag(field, 2); this.varint(buf.length); for (const b of buf) this.bytes.push(b); }
  string(field, s) { this.bytesField(field, Buffer.from(String(s), 'utf8')); }
  double(field, v) { const b = Buffer.alloc(8); b.writeDoubleLE(v); this.tag(field, 1); for (const c of b) this.bytes.push(c); }
  packed(field, values) {
    const inner = new Writer();
    for (const v of values) inner.varint(v);
    this.bytesField(field, inner.bytes);
  }
  message(field, write) {
    const inner = new Writer();
    write(inner);
    this.bytesField(field, inner.bytes);
  }
  buffer() { return Buffer.from(this.bytes); }
}

const zigzag = (n) => (n >= 0 ? n * 2 : -n * 2 - 1);
const command = (id, count) => (id & 7) | (count << 3);

/** The geometry commands of polygons (each a list of rings) or of one point. */
function geometryCommands(type, shape) {
  const out = [];
  let cx = 0;
  let cy = 0;
  const move = (p) => {
    out.push(zigzag(p[0] - cx), zigzag(p[1] - cy));
    [cx, cy] = p;
  };
  if (type === 'Point') {
    out.push(command(1, 1));
    move(shape);
    return out;
  }
  for (const rings of shape) {
    for (const ring of rings) {
      out.push(command(1, 1));
      move(ring[0]);
      out.push(command(2, ring.length - 1));
      for (const p of ring.slice(1)) move(p);
      out.push(command(7, 1));
    }
  }
  return out;
}

function valueKey(v) {
  if (typeof v === 'boolean') return `b:${v}`;
  if (typeof v === 'number') return Number.isInteger(v) && v >= 0 ? `u:${v}` : `d:${v}`;
  return `s:${v}`;
}

function writeValue(w, v) {
  if (typeof v === 'boolean') w.uint(7, v ? 1 : 0);
  else if (typeof v === 'number' && Number.isInteger(v) && v >= 0) w.uint(5, v);
  else if (typeof v === 'number') w.double(3, v);
  else w.string(1, v);
}

/**
 * One layer of a tile.
 * @param {string} name
 * @param {Array<{id?: number, type: 'Polygon'|'Point', shape: any, properties: Object}>} features
 *   polygons as lists of rings in tile coordinates (see tilePolygon), a point as [x, y]
 */
function encodeLayer(w, name, features) {
  w.message(3, (layer) => {
    layer.uint(15, 2);
    layer.string(1, name);
    const keys = [];
    const keyIndex = new Map();
    const values = [];
    const valueIndex = new Map();
    for (const f of features) {
      const tags = [];
      for (const [k, v] of Object.entries(f.properties)) {
        if (v === undefined || v === null) continue;
        if (!keyIndex.has(k)) { keyIndex.set(k, keys.length); keys.push(k); }
        const vk = valueKey(v);
        if (!valueIndex.has(vk)) { valueIndex.set(vk, values.length); values.push(v); }
        tags.push(keyIndex.get(k), valueIndex.get(vk));
      }
      layer.message(2, (feature) => {
        if (Number.isInteger(f.id) && f.id >= 0) feature.uint(1, f.id);
        if (tags.length) feature.packed(2, tags);
        feature.uint(3, f.type === 'Point' ? 1 : 3);
        feature.packed(4, geometryCommands(f.type, f.shape));
      });
    }
    for (const k of keys) layer.string(3, k);
    for (const v of values) layer.message(4, (vw) => writeValue(vw, v));
    layer.uint(5, EXTENT);
  });
}

/**
 * A whole tile; layers without features are left out.
 * @param {Array<{name: string, features: Array}>} layers
 * @returns {Buffer}
 */
function encodeTile(layers) {
  const w = new Writer();
  for (const layer of layers) if (layer.features.length) encodeLayer(w, layer.name, layer.features);
  return w.buffer();
}

/** A point's integer coordinates in a tile, or null outside the tile and its buffer. */
function tilePoint([lon, lat], z, x, y) {
  const n = 2 ** z;
  const [wx, wy] = worldPoint(lon, lat);
  const p = [Math.round((wx * n - x) * EXTENT), Math.round((wy * n - y) * EXTENT)];
  return p[0] < -BUFFER || p[0] > EXTENT + BUFFER || p[1] < -BUFFER || p[1] > EXTENT + BUFFER ? null : p;
}

module.exports = { EXTENT, BUFFER, worldPoint, tileBox, tileRange, clipRing, tilePolygon, tilePoint, encodeTile };
