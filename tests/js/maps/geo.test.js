'use strict';
// The demo geo service: the key on every request, the street map that can be switched off,
// the search of places and the address nearest a point.

const test = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const { createMapServices } = require('../../../tools/agency/maps/index.js');
const { createSample } = require('../../../tools/agency/sample.js');
const { decodeTile, tileOf } = require('./mvt-reader.js');

const KEY = 'Zolvira_demo_key_0123456789abcdefgh';
const maps = createMapServices({ sample: createSample(), geoKey: `${KEY}X` });
let server;
let base;

test.before(async () => {
  server = http.createServer(maps.handlers.geo);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${server.address().port}`;
});
test.after(() => new Promise((resolve) => server.close(resolve)));

const key = `${KEY}X`;

async function get(pathname, params = {}, withKey = true) {
  const url = new URL(base + pathname);
  for (const [k, v] of Object.entries(params)) url.searchParams.set(k, v);
  if (withKey) url.searchParams.set('key', key);
  const res = await fetch(url);
  const type = res.headers.get('content-type') || '';
  const body = type.startsWith('application/json') ? await res.json() : Buffer.from(await res.arrayBuffer());
  return { status: res.status, body, headers: res.headers };
}

test('the key is made for the run unless given, and must be 36 letters, digits or underscores', () => {
  assert.equal(key.length, 36);
  const made = createMapServices({ sample: createSample() }).geoKey;
  assert.match(made, /^[A-Za-z0-9_]{36}$/);
  assert.notEqual(made, createMapServices({ sample: createSample() }).geoKey);
  for (const bad of ['demo-key', 'short', `${key}Y`, `${KEY}-`]) assert.throws(() => createMapServices({ geoKey: bad }), /36/);
});

test('a request without the key is refused with 401, with a wrong key with 403', async () => {
  const paths = ['/v1/addresses?q=milano', '/v1/addresses/near?lon=9.2&lat=45.48', '/v1/basemap/styles/light.json', '/v1/basemap/tiles/5/17/11.pbf', '/v1/basemap/fonts/Noto%20Sans%20Regular/0-255.pbf'];
  const keys = [
    { suffix: '', status: 401, code: 'KEY_MISSING' },
    { suffix: 'key=', status: 401, code: 'KEY_MISSING' },
    { suffix: `key=${KEY}Y`, status: 403, code: 'KEY_REFUSED' },
    { suffix: `key=${KEY}`, status: 403, code: 'KEY_REFUSED' },
    { suffix: `key=${key}${key}`, status: 403, code: 'KEY_REFUSED' },
  ];
  for (const p of paths) {
    for (const k of keys) {
      const url = `${base}${p}${k.suffix ? (p.includes('?') ? '&' : '?') + k.suffix : ''}`;
      const res = await fetch(url);
      assert.equal(res.status, k.status, url);
      assert.equal(res.headers.get('access-control-allow-origin'), '*', 'the page can read the refusal');
      assert.equal((await res.json()).error.code, k.code);
    }
    const ok = await fetch(`${base}${p}${p.includes('?') ? '&' : '?'}key=${key}`);
    assert.equal(ok.status, 200, p);
    await ok.arrayBuffer();
  }
});

test('the street map styles name their tiles and glyphs on the service, with the key', async () => {
  for (const theme of ['light', 'dark']) {
    const { status, body } = await get(`/v1/basemap/styles/${theme}.json`);
    assert.equal(status, 200);
    assert.equal(body.version, 8);
    assert.deepEqual(body.sources.streets.tiles, [`${base}/v1/basemap/tiles/{z}/{x}/{y}.pbf?key=${key}`]);
    assert.equal(body.glyphs, `${base}/v1/basemap/fonts/{fontstack}/{range}.pbf?key=${key}`);
    for (const layer of body.layers) if (layer.source) assert.ok(body.sources[layer.source], layer.id);
  }
  // The land of a tile over Milano, and the glyphs of its labels.
  const t = tileOf([9.19, 45.46], 8);
  const { body: tile } = await get(`/v1/basemap/tiles/${t.z}/${t.x}/${t.y}.pbf`);
  const layers = decodeTile(tile);
  assert.ok(layers.land.features.length >= 1);
  assert.ok(layers.places.features.some((f) => f.properties.name === 'Milano' && f.type === 1));
  const glyphs = await get('/v1/basemap/fonts/Noto%20Sans%20Medium/0-255.pbf');
  assert.equal(glyphs.status, 200);
  assert.ok(glyphs.body.includes(Buffer.from('Noto Sans Medium')) && glyphs.body.includes(Buffer.from('0-255')));
  assert.equal((await get('/v1/basemap/fonts/Noto%20Sans%20Medium/0-100.pbf')).status, 404);
});

test('with the street map switched off its styles and tiles answer 404, and come back when on', async () => {
  try {
    maps.setBasemap(false);
    assert.equal(maps.basemap, false);
    for (const p of ['/v1/basemap/styles/light.json', '/v1/basemap/styles/dark.json', '/v1/basemap/tiles/5/17/11.pbf']) {
      const { status, body } = await get(p);
      assert.equal(status, 404, p);
      assert.equal(body.error.code, 'NOT_FOUND');
    }
    // The addresses still answer.
    assert.equal((await get('/v1/addresses', { q: 'milano' })).status, 200);
  } finally {
    maps.setBasemap(true);
  }
  assert.equal((await get('/v1/basemap/styles/light.json')).status, 200);
  const off = createMapServices({ sample: createSample(), basemap: false });
  const s = http.createServer(off.handlers.geo);
  await new Promise((resolve) => s.listen(0, '127.0.0.1', resolve));
  try {
    const res = await fetch(`http://127.0.0.1:${s.address().port}/v1/basemap/styles/light.json?key=${off.geoKey}`);
    assert.equal(res.status, 404);
    await res.arrayBuffer();
  } finally {
    await new Promise((resolve) => s.close(resolve));
  }
});

test('the search of places answers GeoJSON points with the properties the page reads', async () => {
  const { status, body } = await get('/v1/addresses', { q: 'Via dei Gelsi 4 Milano' });
  assert.equal(status, 200);
  assert.equal(body.type, 'FeatureCollection');
  const numbers = body.features.map((f) => f.properties.housenumber);
  assert.ok(numbers.includes('4'));
  assert.ok(!numbers.includes('40') && !numbers.includes('14'), 'a number is a whole word');
  const house = body.features.find((f) => f.properties.housenumber === '4');
  assert.equal(house.geometry.type, 'Point');
  assert.equal(house.geometry.coordinates.length, 2);
  assert.deepEqual(
    { street: house.properties.street, city: house.properties.city, countrycode: house.properties.countrycode, postcode: house.properties.postcode },
    { street: 'Via dei Gelsi', city: 'Milano', countrycode: 'IT', postcode: '20131' },
  );
  const town = (await get('/v1/addresses', { q: 'abano' })).body.features.find((f) => f.properties.type === 'city');
  assert.equal(town.properties.name, 'Abano Terme');
  const [w, n, e, s] = town.properties.extent;
  assert.ok(w < e && s < n, 'extent is west, north, east, south');
  const approximate = (await get('/v1/addresses', { q: 'gelsi 101' })).body.features[0];
  assert.equal(approximate.properties.precision, 'street');
  const abroad = (await get('/v1/addresses', { q: 'via milano' })).body.features;
  assert.ok(abroad.some((f) => f.properties.countrycode === 'CH'));
  const accents = (await get('/v1/addresses', { q: 'ABANÒ' })).body.features;
  assert.ok(accents.some((f) => f.properties.name === 'Abano Terme'), 'accents and case are folded');
  assert.deepEqual((await get('/v1/addresses', { q: 'qwertyuiop' })).body.features, []);
});

test('places near the view come first, and at most ten are given', async () => {
  const napoli = [14.2423, 40.8358];
  const near = await get('/v1/addresses', { q: 'via', lon: napoli[0], lat: napoli[1], zoom: 15 });
  assert.equal(near.body.features[0].properties.city, 'Napoli');
  assert.ok(near.body.features.length <= 10);
  const milano = await get('/v1/addresses', { q: 'via', lon: 9.19, lat: 45.46, zoom: 12 });
  assert.equal(milano.body.features[0].properties.city, 'Milano');
});

test('a search with too few characters or a bad point is a bad request', async () => {
  for (const params of [{}, { q: 'mi' }, { q: '  m  ' }, { q: 'milano', lon: 'x', lat: '45' }, { q: 'milano', lon: '9' }, { q: 'milano', lon: '200', lat: '45' }]) {
    const { status, body } = await get('/v1/addresses', params);
    assert.equal(status, 400, JSON.stringify(params));
    assert.equal(body.error.code, 'BAD_REQUEST');
  }
});

test('the nearest address is a house, a street when no house is near, or 404 when nothing is', async () => {
  const home = maps.layout.houses.find((h) => h.street === 'Via dei Gelsi' && h.housenumber === '4');
  const at = await get('/v1/addresses/near', { lon: home.point[0] + 0.0001, lat: home.point[1] });
  assert.equal(at.status, 200);
  assert.equal(at.body.type, 'Feature');
  assert.equal(at.body.properties.type, 'house');
  assert.equal(at.body.properties.housenumber, '4');
  assert.equal(at.body.properties.street, 'Via dei Gelsi');
  assert.equal(at.body.properties.city, 'Milano');
  assert.equal(at.body.properties.postcode, '20131');
  assert.ok(at.body.properties.distance > 5 && at.body.properties.distance < 10, `${at.body.properties.distance} m`);
  // In the middle of a field of Padova only the road is near.
  const field = maps.layout.parcels.find((p) => p.props.comune === 'G224' && p.props.particella === '142');
  const [w, s, e, n] = field.box;
  const street = await get('/v1/addresses/near', { lon: (w + e) / 2, lat: (s + n) / 2 });
  assert.equal(street.status, 200);
  assert.equal(street.body.properties.type, 'street');
  assert.equal(street.body.properties.street, 'Via dei Campi');
  assert.equal(street.body.properties.housenumber, undefined);
  const sea = await get('/v1/addresses/near', { lon: 12.0, lat: 43.9 });
  assert.equal(sea.status, 404);
  assert.equal(sea.body.error.code, 'NOT_FOUND');
  for (const params of [{}, { lon: '9.2' }, { lon: 'a', lat: 'b' }, { lon: '9.2', lat: '95' }]) {
    assert.equal((await get('/v1/addresses/near', params)).status, 400, JSON.stringify(params));
  }
});

test('the sample addresses of the portal are found where their parcels are', async () => {
  const cases = [
    { q: 'Via dei Gelsi 4 Milano', ref: 'F205._.0261.0.92' },
    { q: 'Via delle Terme 18 Abano', ref: 'A001._.0005.0.310' },
    { q: 'Dorsoduro 1240', ref: 'L736.A.0012.0.345' },
    { q: 'Via Piave 31 Mestre', ref: 'L736.B.0008.0.77' },
    { q: 'Via dei Mille 40 Napoli', ref: 'F839._.0005.0.210' },
    { q: 'Via dei Glicini 9 Roma', ref: 'H501._.1024.0.55' },
  ];
  for (const c of cases) {
    const [first] = (await get('/v1/addresses', { q: c.q })).body.features;
    assert.ok(first, c.q);
    const parcel = maps.layout.parcels.find((p) => p.props.ref === c.ref);
    const [w, s, e, n] = parcel.box;
    const [lon, lat] = first.geometry.coordinates;
    assert.ok(lon > w && lon < e && lat > s && lat < n, `${c.q} lies on ${c.ref}`);
  }
});
