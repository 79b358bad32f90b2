'use strict';
// A small reader of Mapbox Vector Tiles for the tests: layers, features with their
// properties and id, and polygon geometry back in longitude and latitude.

function reader(buf) {
  let pos = 0;
  const varint = () => {
    let result = 0;
    let shift = 1;
    for (;;) {
      const b = buf[pos++];
      result += (b & 0x7f) * shift;
      if (b < 0x80) return result;
      shift *= 128;
    }
  };
  return {
    get done() { return pos >= buf.length; },
    field() { const tag = varint(); return { num: Math.floor(tag / 8), wire: tag % 8 }; },
    varint,
    bytes() { const n = varint(); const out = buf.subarray(pos, pos + n); pos += n; return out; },
    double() { const v = buf.readDoubleLE(pos); pos += 8; return v; },
    float() { const v = buf.readFloatLE(pos); pos += 4; return v; },
    skip(wire) {
      if (wire === 0) varint();
      else if (wire === 1) pos += 8;
      else if (wire === 2) pos += varint();
      else if (wire === 5) pos += 4;
      else throw new Error(`mvt: wire type ${wire}`);
    },
  };
}

function packed(buf) {
  const r = reader(buf);
  const out = [];
  while (!r.done) out.push(r.varint());
  return out;
}

function value(buf) {
  const r = reader(buf);
  let v;
  while (!r.done) {
    const { num, wire } = r.field();
    if (num === 1) v = r.bytes().toString('utf8');
    else if (num === 2) v = r.float();
    else if (num === 3) v = r.double();
    else if (num === 4 || num === 5) v = r.varint();
    else if (num === 6) { const n = r.varint(); v = n % 2 ? -(n + 1) / 2 : n / 2; }
    else if (num === 7) v = r.varint() === 1;
    else r.skip(wire);
  }
  return v;
}

const unzig = (n) => (n % 2 ? -(n + 1) / 2 : n / 2);

/** Rings of a geometry in tile coordinates. */
function rings(commands) {
  const out = [];
  let x = 0;
  let y = 0;
  let ring = null;
  let i = 0;
  while (i < commands.length) {
    const id = commands[i] & 7;
    const count = commands[i] >> 3;
    i += 1;
    for (let k = 0; k < count; k += 1) {
      if (id === 7) { if (ring) out.push(ring); ring = null; continue; }
      x += unzig(commands[i]);
      y += unzig(commands[i + 1]);
      i += 2;
      if (id === 1) { if (ring) out.push(ring); ring = [[x, y]]; } else ring.push([x, y]);
    }
  }
  if (ring) out.push(ring);
  return out;
}

/**
 * @param {Buffer} buf
 * @returns {Object<string, {extent: number, version: number, features: Array<{id?: number, type: number, properties: Object, rings: Array}>}>}
 */
function decodeTile(buf) {
  const tile = {};
  const r = reader(buf);
  while (!r.done) {
    const { num, wire } = r.field();
    if (num !== 3) { r.skip(wire); continue; }
    const lr = reader(r.bytes());
    const layer = { name: '', extent: 4096, version: 1, keys: [], values: [], raw: [] };
    while (!lr.done) {
      const f = lr.field();
      if (f.num === 1) layer.name = lr.bytes().toString('utf8');
      else if (f.num === 2) layer.raw.push(lr.bytes());
      else if (f.num === 3) layer.keys.push(lr.bytes().toString('utf8'));
      else if (f.num === 4) layer.values.push(value(lr.bytes()));
      else if (f.num === 5) layer.extent = lr.varint();
      else if (f.num === 15) layer.version = lr.varint();
      else lr.skip(f.wire);
    }
    const features = layer.raw.map((bytes) => {
      const fr = reader(bytes);
      const feature = { properties: {}, type: 0, rings: [] };
      while (!fr.done) {
        const f = fr.field();
        if (f.num === 1) feature.id = fr.varint();
        else if (f.num === 2) {
          const tags = packed(fr.bytes());
          for (let k = 0; k < tags.length; k += 2) feature.properties[layer.keys[tags[k]]] = layer.values[tags[k + 1]];
        } else if (f.num === 3) feature.type = fr.varint();
        else if (f.num === 4) feature.rings = rings(packed(fr.bytes()));
        else fr.skip(f.wire);
      }
      return feature;
    });
    tile[layer.name] = { extent: layer.extent, version: layer.version, features };
  }
  return tile;
}

/** Twice the signed area of a ring in tile coordinates (y down): positive for an outline. */
function ringArea(ring) {
  let s = 0;
  for (let k = 0; k < ring.length; k += 1) {
    const a = ring[k];
    const b = ring[(k + 1) % ring.length];
    s += a[0] * b[1] - b[0] * a[1];
  }
  return s;
}

/** A polygon feature as GeoJSON in degrees: outlines start polygons, holes follow them. */
function toGeometry(feature, { z, x, y }, extent = 4096) {
  const n = 2 ** z;
  const lonLat = ([px, py]) => {
    const lon = ((x + px / extent) / n) * 360 - 180;
    const lat = (Math.atan(Math.sinh(Math.PI * (1 - (2 * (y + py / extent)) / n))) * 180) / Math.PI;
    return [lon, lat];
  };
  const polygons = [];
  for (const ring of feature.rings) {
    const area = ringArea(ring);
    if (area > 0) polygons.push([ring.map(lonLat)]);
    else if (area < 0 && polygons.length) polygons[polygons.length - 1].push(ring.map(lonLat));
  }
  return polygons.length === 1 ? { type: 'Polygon', coordinates: polygons[0] } : { type: 'MultiPolygon', coordinates: polygons };
}

/** The tile of zoom z that holds a point. */
function tileOf([lon, lat], z) {
  const n = 2 ** z;
  const s = Math.sin((lat * Math.PI) / 180);
  return { z, x: Math.floor(((lon + 180) / 360) * n), y: Math.floor((0.5 - Math.log((1 + s) / (1 - s)) / (4 * Math.PI)) * n) };
}

module.exports = { decodeTile, toGeometry, tileOf, ringArea };
