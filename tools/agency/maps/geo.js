'use strict';
// The geo service of the demo: a small street map (styles, tiles of land, water, roads and
// towns, and glyphs for its labels), the search of addresses and the address nearest a point.
// Every request carries the application's key; the street map can be switched off, so that
// the map shows its plain ground.

const crypto = require('node:crypto');
const { tilePolygon, tilePoint, encodeTile, tileBox, BUFFER, EXTENT } = require('./mvt.js');
const { send, json, fail, handler, tileAddress, tileCache, PROTOBUF } = require('./wire.js');
const { glyphRange } = require('./glyphs.js');

const KEY_ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_';
const KEY_LENGTH = 36;
const MAX_PLACES = 10;
const NEAR_METRES = 500;
const BASEMAP_MAX_ZOOM = 14;
const METRES_PER_DEGREE = 111194.9;
const STREET_MAP_CREDIT = 'Mappa dimostrativa; coste e confini: Natural Earth';

/** A key for the run: 36 letters, digits and underscores. */
function makeKey() {
  let key = '';
  for (let i = 0; i < KEY_LENGTH; i += 1) key += KEY_ALPHABET[crypto.randomInt(KEY_ALPHABET.length)];
  return key;
}

/** Text folded for matching: no accents, lower case, words split by single blanks. */
function fold(text) {
  return String(text ?? '').normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase().replace(/[^a-z0-9]+/g, ' ').trim();
}

/** Metres between two points, on the plane around the first. */
function metres([lon1, lat1], [lon2, lat2]) {
  const k = Math.cos((lat1 * Math.PI) / 180);
  return Math.hypot((lon2 - lon1) * k, lat2 - lat1) * METRES_PER_DEGREE;
}

/** The point of a segment nearest to p. */
function nearestOnSegment(p, a, b) {
  const k = Math.cos((p[1] * Math.PI) / 180);
  const [ax, ay, bx, by, px, py] = [a[0] * k, a[1], b[0] * k, b[1], p[0] * k, p[1]];
  const dx = bx - ax;
  const dy = by - ay;
  const len = dx * dx + dy * dy;
  const t = len ? Math.max(0, Math.min(1, ((px - ax) * dx + (py - ay) * dy) / len)) : 0;
  return [(ax + t * dx) / k, ay + t * dy];
}

const extentOf = (box) => [box[0], box[3], box[2], box[1]]; // west, north, east, south
const pointFeature = (point, properties) => ({ type: 'Feature', geometry: { type: 'Point', coordinates: point }, properties });

/** The entries of the search of places: towns, streets, addresses and a few named places. */
function placeEntries(layout) {
  const entries = [];
  const cities = new Map();
  for (const town of Object.values(layout.towns)) {
    const e = town.extra;
    const known = cities.get(e.city);
    if (known) {
      known.box = [Math.min(known.box[0], town.box[0]), Math.min(known.box[1], town.box[1]), Math.max(known.box[2], town.box[2]), Math.max(known.box[3], town.box[3])];
    } else {
      cities.set(e.city, { city: e.city, county: e.county, state: e.state, postcode: e.postcode, box: town.box.slice() });
    }
  }
  for (const c of cities.values()) {
    const pad = 0.01;
    const box = [c.box[0] - pad, c.box[1] - pad, c.box[2] + pad, c.box[3] + pad];
    entries.push({ rank: 0, point: [(box[0] + box[2]) / 2, (box[1] + box[3]) / 2], properties: { type: 'city', name: c.city, city: c.city, county: c.county, state: c.state, countrycode: 'IT', postcode: c.postcode, extent: extentOf(box) } });
  }
  const seenStreets = new Set();
  for (const s of layout.streets) {
    const key = `${s.city}|${s.street}`;
    if (seenStreets.has(key)) continue;
    seenStreets.add(key);
    const mid = [(s.line[0][0] + s.line[1][0]) / 2, (s.line[0][1] + s.line[1][1]) / 2];
    entries.push({ rank: 1, point: mid, properties: { type: 'street', street: s.street, locality: s.locality || undefined, city: s.city, county: s.county, state: s.state, countrycode: 'IT', postcode: s.postcode, extent: extentOf(s.box) } });
  }
  for (const h of layout.houses) {
    entries.push({ rank: 3, point: h.point, properties: { type: 'house', street: h.street, housenumber: h.housenumber, locality: h.locality || undefined, city: h.city, county: h.county, state: h.state, countrycode: 'IT', postcode: h.postcode } });
  }
  const gelsi = layout.streets.find((s) => s.street === 'Via dei Gelsi');
  const tigli = layout.streets.find((s) => s.street === 'Via dei Tigli');
  if (gelsi) {
    const [a, b] = gelsi.line;
    const milano = { city: 'Milano', county: 'Milano', state: 'Lombardia', countrycode: 'IT', postcode: gelsi.postcode };
    // A theatre at a street number: shown by the page as the address it stands at.
    entries.push({ rank: 2, point: [a[0] + (b[0] - a[0]) * 0.05, a[1]], properties: { type: 'poi', name: 'Teatro dei Gelsi', street: 'Via dei Gelsi', housenumber: '2', ...milano } });
    // A number the register places only along its street.
    entries.push({ rank: 3, point: [(a[0] + b[0]) / 2, a[1]], properties: { type: 'house', street: 'Via dei Gelsi', housenumber: '101', precision: 'street', ...milano } });
  }
  if (tigli) {
    const [a, b] = tigli.line;
    entries.push({ rank: 2, point: [(a[0] + b[0]) / 2, a[1] + 0.0008], properties: { type: 'poi', name: 'Giardino dei Tigli', street: 'Via dei Tigli', city: 'Milano', county: 'Milano', state: 'Lombardia', countrycode: 'IT', postcode: tigli.postcode } });
  }
  // An address abroad, which the page leaves out.
  entries.push({ rank: 3, point: [8.9511, 46.0037], properties: { type: 'house', street: 'Via Milano', housenumber: '5', city: 'Lugano', county: 'Lugano', state: 'Ticino', countrycode: 'CH', postcode: '6900' } });
  for (const e of entries) {
    for (const k of Object.keys(e.properties)) if (e.properties[k] === undefined) delete e.properties[k];
    const p = e.properties;
    e.words = fold([p.name, p.street, p.housenumber, p.locality, p.city, p.postcode].filter(Boolean).join(' ')).split(' ');
    e.own = fold([p.name, p.street, p.housenumber].filter(Boolean).join(' ')).split(' ');
  }
  return entries;
}

// A number must be a whole word ("4" is not "40"); other words may be begun.
const wordIn = (list, w) => (/^\d+$/.test(w) ? list.includes(w) : list.some((v) => v.startsWith(w)));
const matches = (entry, words) => words.every((w) => wordIn(entry.words, w));
// How many of the words the place's own name, street and number hold: "via milano" is
// first a street of that name, then the streets of Milano.
const relevance = (entry, words) => words.filter((w) => wordIn(entry.own, w)).length;

const number = (text) => (text === null || text.trim() === '' ? NaN : Number(text));

/**
 * @param {{ layout: Object, key: string, origin: (req) => string, basemap: () => boolean }} options
 */
function createGeoService({ layout, key, origin, basemap }) {
  const entries = placeEntries(layout);
  const expected = Buffer.from(key, 'utf8');
  const cached = tileCache();
  let land = null;

  function keyAnswer(url) {
    const given = url.searchParams.get('key');
    if (given === null || given === '') return [401, 'KEY_MISSING', 'geo: the key is missing'];
    const bytes = Buffer.from(given, 'utf8');
    if (bytes.length !== expected.length || !crypto.timingSafeEqual(bytes, expected)) return [403, 'KEY_REFUSED', 'geo: the key is not accepted'];
    return null;
  }

  function search(url) {
    const q = (url.searchParams.get('q') || '').trim().replace(/\s+/g, ' ');
    if (q.length < 3) return [400, 'BAD_REQUEST', 'geo: q needs at least 3 characters'];
    const lonText = url.searchParams.get('lon');
    const latText = url.searchParams.get('lat');
    let near = null;
    if (lonText !== null || latText !== null) {
      const lon = number(lonText);
      const lat = number(latText);
      if (!(Math.abs(lon) <= 180 && Math.abs(lat) <= 90)) return [400, 'BAD_REQUEST', 'geo: lon and lat must be a point'];
      near = [lon, lat];
    }
    const words = fold(q).split(' ').filter(Boolean);
    const found = entries.filter((e) => words.length && matches(e, words));
    const ordered = found
      .map((e, index) => ({ e, index, own: relevance(e, words), d: near ? metres(near, e.point) : 0 }))
      .sort((a, b) => b.own - a.own || a.d - b.d || a.e.rank - b.e.rank || a.index - b.index)
      .slice(0, MAX_PLACES);
    return { type: 'FeatureCollection', features: ordered.map(({ e }) => pointFeature(e.point, { ...e.properties })) };
  }

  function nearest(url) {
    const lon = number(url.searchParams.get('lon'));
    const lat = number(url.searchParams.get('lat'));
    if (!(Math.abs(lon) <= 180 && Math.abs(lat) <= 90)) return [400, 'BAD_REQUEST', 'geo: lon and lat must be a point'];
    const p = [lon, lat];
    let best = null;
    for (const h of layout.houses) {
      const d = metres(p, h.point);
      if (!best || d < best.d) best = { d, point: h.point, properties: { type: 'house', street: h.street, housenumber: h.housenumber, locality: h.locality || undefined, city: h.city, postcode: h.postcode } };
    }
    for (const s of layout.streets) {
      const q = nearestOnSegment(p, s.line[0], s.line[1]);
      const d = metres(p, q);
      if (!best || d < best.d) best = { d, point: q, properties: { type: 'street', street: s.street, locality: s.locality || undefined, city: s.city, postcode: s.postcode } };
    }
    if (!best || best.d > NEAR_METRES) return [404, 'NOT_FOUND', 'geo: no address near this point'];
    const props = { ...best.properties, countrycode: 'IT', distance: Math.round(best.d * 10) / 10 };
    for (const k of Object.keys(props)) if (props[k] === undefined) delete props[k];
    return pointFeature(best.point.map((v) => Math.round(v * 1e6) / 1e6), props);
  }

  function style(theme, req) {
    const base = origin(req);
    const k = encodeURIComponent(key);
    const dark = theme === 'dark';
    const c = dark
      ? { sea: '#1b2733', land: '#26282c', water: '#20303d', road: '#3a3d43', text: '#c9ccd2', halo: 'rgba(30, 31, 34, 0.7)' }
      : { sea: '#cfe0ea', land: '#f2efe8', water: '#bcd6e6', road: '#ffffff', text: '#4a4e55', halo: '#ffffff' };
    return {
      version: 8,
      name: `Zolvira demo ${theme}`,
      sources: {
        streets: {
          type: 'vector',
          tiles: [`${base}/v1/basemap/tiles/{z}/{x}/{y}.pbf?key=${k}`],
          minzoom: 0,
          maxzoom: BASEMAP_MAX_ZOOM,
          attribution: STREET_MAP_CREDIT,
        },
      },
      glyphs: `${base}/v1/basemap/fonts/{fontstack}/{range}.pbf?key=${k}`,
      layers: [
        { id: 'sea', type: 'background', paint: { 'background-color': c.sea } },
        { id: 'land', type: 'fill', source: 'streets', 'source-layer': 'land', paint: { 'fill-color': c.land } },
        { id: 'water', type: 'fill', source: 'streets', 'source-layer': 'water', minzoom: 11, paint: { 'fill-color': c.water } },
        { id: 'roads', type: 'fill', source: 'streets', 'source-layer': 'roads', minzoom: 11, paint: { 'fill-color': c.road } },
        {
          id: 'towns', type: 'symbol', source: 'streets', 'source-layer': 'places', maxzoom: 13,
          layout: { 'text-field': ['get', 'name'], 'text-font': ['Noto Sans Regular'], 'text-size': 14 },
          paint: { 'text-color': c.text, 'text-halo-color': c.halo, 'text-halo-width': 1.5 },
        },
      ],
    };
  }

  function landPolygons() {
    if (land) return land;
    // Natural Earth's countries around Italy, for the land of the street map.
    const { feature } = require('topojson-client');
    const topology = require('world-atlas/countries-50m.json');
    const near = [3, 33, 22, 50];
    land = [];
    for (const f of feature(topology, topology.objects.countries).features) {
      const polygons = f.geometry ? (f.geometry.type === 'Polygon' ? [f.geometry.coordinates] : f.geometry.coordinates) : [];
      for (const rings of polygons) {
        const outline = rings[0];
        const box = [Math.min(...outline.map((p) => p[0])), Math.min(...outline.map((p) => p[1])), Math.max(...outline.map((p) => p[0])), Math.max(...outline.map((p) => p[1]))];
        if (box[0] > near[2] || box[2] < near[0] || box[1] > near[3] || box[3] < near[1]) continue;
        land.push({ rings: rings.map((r) => r.slice(0, -1)), box });
      }
    }
    return land;
  }

  function basemapTile(z, x, y) {
    return cached(`${z}/${x}/${y}`, () => {
      const [w, s, e, n] = tileBox(z, x, y);
      const gx = ((e - w) * BUFFER) / EXTENT;
      const gy = ((n - s) * BUFFER) / EXTENT;
      const box = [w - gx, s - gy, e + gx, n + gy];
      const hit = (b) => b[0] <= box[2] && b[2] >= box[0] && b[1] <= box[3] && b[3] >= box[1];
      const polygons = (items) => items.filter((i) => hit(i.box)).map((i) => tilePolygon(i.rings, z, x, y)).filter((r) => r.length).map((rings) => ({ type: 'Polygon', shape: [rings], properties: {} }));
      const towns = entries.filter((en) => en.properties.type === 'city')
        .map((en) => ({ p: tilePoint(en.point, z, x, y), name: en.properties.name }))
        .filter((t) => t.p)
        .map((t) => ({ type: 'Point', shape: t.p, properties: { name: t.name } }));
      return encodeTile([
        { name: 'land', features: polygons(landPolygons()) },
        { name: 'water', features: z >= 11 ? polygons(layout.parcels.filter((p) => p.props.kind === 'water')) : [] },
        { name: 'roads', features: z >= 11 ? polygons(layout.parcels.filter((p) => p.props.kind === 'road')) : [] },
        { name: 'places', features: towns },
      ]);
    });
  }

  const route = (req, res, url) => {
    const path = url.pathname;
    if (!path.startsWith('/v1/')) return fail(req, res, 404, 'NOT_FOUND', 'geo: no such address');
    const refused = keyAnswer(url);
    if (refused) return fail(req, res, ...refused);
    const answer = (value) => (Array.isArray(value) ? fail(req, res, ...value) : json(req, res, 200, value));
    if (path === '/v1/addresses') return answer(search(url));
    if (path === '/v1/addresses/near') return answer(nearest(url));
    const styleMatch = /^\/v1\/basemap\/styles\/(light|dark)\.json$/.exec(path);
    if (styleMatch) {
      if (!basemap()) return fail(req, res, 404, 'NOT_FOUND', 'geo: the street map is not available');
      return json(req, res, 200, style(styleMatch[1], req));
    }
    const tile = /^\/v1\/basemap\/tiles\/(\d+)\/(\d+)\/(\d+)\.pbf$/.exec(path);
    if (tile) {
      const at = tileAddress(tile[1], tile[2], tile[3], BASEMAP_MAX_ZOOM);
      if (!at || !basemap()) return fail(req, res, 404, 'NOT_FOUND', 'geo: no such tile');
      return send(req, res, 200, PROTOBUF, basemapTile(at.z, at.x, at.y), { 'Cache-Control': 'max-age=300' });
    }
    const font = /^\/v1\/basemap\/fonts\/([^/]+)\/(\d+)-(\d+)\.pbf$/.exec(path);
    if (font) {
      const start = Number(font[2]);
      if (start % 256 !== 0 || Number(font[3]) !== start + 255 || start > 65280 || !basemap()) return fail(req, res, 404, 'NOT_FOUND', 'geo: no such glyph range');
      let stack;
      try { stack = decodeURIComponent(font[1]); } catch { return fail(req, res, 404, 'NOT_FOUND', 'geo: no such font'); }
      return send(req, res, 200, PROTOBUF, glyphRange(stack, start), { 'Cache-Control': 'max-age=3600' });
    }
    return fail(req, res, 404, 'NOT_FOUND', 'geo: no such address');
  };

  return { handler: handler('geo', route), basemapTile, style };
}

module.exports = { createGeoService, makeKey, fold, KEY_LENGTH };
