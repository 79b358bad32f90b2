'use strict';
// The demo cadastral-map service: its lists of areas, its municipalities, and its vector
// tiles read back with a decoder of our own.

const test = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const path = require('node:path');
const { createMapServices, checkSample } = require('../../../tools/agency/maps/index.js');
const { createSample } = require('../../../tools/agency/sample.js');
const { decodeTile, toGeometry, tileOf, ringArea } = require('./mvt-reader.js');

const sample = createSample();
const maps = createMapServices({ sample });
let server;
let base;
let parcels;

test.before(async () => {
  server = http.createServer(maps.handlers.map);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${server.address().port}`;
  parcels = await import(path.join(__dirname, '..', '..', '..', 'web', 'map', 'parcels.js'));
});
test.after(() => new Promise((resolve) => server.close(resolve)));

async function get(pathname) {
  const res = await fetch(base + pathname);
  const type = res.headers.get('content-type') || '';
  const body = type.startsWith('application/json') ? await res.json() : Buffer.from(await res.arrayBuffer());
  return { status: res.status, body, headers: res.headers };
}

async function tile(kind, area, { z, x, y }) {
  const res = await get(`/v1/tiles/${kind}/${area}/${z}/${x}/${y}.pbf`);
  assert.equal(res.status, 200);
  assert.equal(res.headers.get('content-type'), 'application/x-protobuf');
  return decodeTile(res.body);
}

/** Every tile of zoom z over a box, decoded, with its address. */
async function tilesOver(kind, area, box, z) {
  const a = tileOf([box[0], box[3]], z);
  const b = tileOf([box[2], box[1]], z);
  const out = [];
  for (let x = a.x; x <= b.x; x += 1) {
    for (let y = a.y; y <= b.y; y += 1) out.push({ tile: { z, x, y }, layers: await tile(kind, area, { z, x, y }) });
  }
  return out;
}

function piecesOf(tiles, pick) {
  const pieces = [];
  for (const { tile: t, layers } of tiles) {
    for (const f of layers.parcels?.features || []) if (pick(f.properties)) pieces.push({ geometry: toGeometry(f, t), tile: t, properties: f.properties, rings: f.rings });
  }
  return pieces;
}

const sheetBox = async (code, foglio, allegato = '0') => {
  const { body } = await get(`/v1/comuni/${code}`);
  return body.sheets.find((s) => s.foglio === foglio && s.allegato === allegato).bounds;
};

test('the covered areas name one absolute tile template each, with bounds and zooms', async () => {
  const { status, body, headers } = await get('/v1/areas');
  assert.equal(status, 200);
  assert.equal(headers.get('access-control-allow-origin'), '*');
  assert.deepEqual(body.areas.map((a) => a.id), ['italia', 'trento']);
  for (const area of body.areas) {
    assert.deepEqual(area.tiles, [`${base}/v1/tiles/cadastre/${area.id}/{z}/{x}/{y}.pbf`]);
    assert.equal(area.minzoom, 13);
    assert.equal(area.maxzoom, 17);
    assert.equal(area.bounds.length, 4);
    assert.ok(area.bounds[0] < area.bounds[2] && area.bounds[1] < area.bounds[3]);
    assert.equal(typeof area.attribution, 'string');
  }
  assert.equal(typeof body.attribution, 'string');
  const milano = await sheetBox('F205', '0261');
  const italia = body.areas[0].bounds;
  assert.ok(italia[0] <= milano[0] && italia[1] <= milano[1] && italia[2] >= milano[2] && italia[3] >= milano[3]);
});

test('the building areas start at zoom 15', async () => {
  const { status, body } = await get('/v1/buildings');
  assert.equal(status, 200);
  assert.ok(body.areas.length >= 1);
  for (const area of body.areas) {
    assert.deepEqual(area.tiles, [`${base}/v1/tiles/buildings/${area.id}/{z}/{x}/{y}.pbf`]);
    assert.equal(area.minzoom, 15);
  }
  assert.equal(typeof body.attribution, 'string');
});

test('origins given by the server replace the socket’s own address in tile templates', async () => {
  const other = createMapServices({ sample });
  other.setOrigins({ map: 'https://127.0.0.1:41005/' });
  const s = http.createServer(other.handlers.map);
  await new Promise((resolve) => s.listen(0, '127.0.0.1', resolve));
  try {
    const res = await fetch(`http://127.0.0.1:${s.address().port}/v1/areas`, { headers: { Host: 'evil.example' } });
    const body = await res.json();
    assert.equal(body.areas[0].tiles[0], 'https://127.0.0.1:41005/v1/tiles/cadastre/italia/{z}/{x}/{y}.pbf');
  } finally {
    await new Promise((resolve) => s.close(resolve));
  }
});

test('a municipality of the map tells its name, province and sheets with their boxes', async () => {
  const cases = [
    { code: 'F205', name: 'MILANO', province: 'MI', sheets: ['_0100/0', '_0145/0', '_0145/A', '_0261/0'] },
    { code: 'f205', name: 'MILANO', province: 'MI' },
    { code: 'L736', name: 'VENEZIA', province: 'VE', sheets: ['A0012/0', 'B0008/0', 'B0040/0'] },
    { code: 'A001', name: 'ABANO TERME', province: 'PD', sheets: ['_0005/0'] },
    { code: 'T398', name: 'POVO', province: 'TN', municipality: 'TRENTO' },
  ];
  for (const c of cases) {
    const { status, body } = await get(`/v1/comuni/${encodeURIComponent(c.code)}`);
    assert.equal(status, 200, c.code);
    assert.equal(body.name, c.name);
    assert.equal(body.province, c.province);
    assert.equal(body.municipality, c.municipality);
    if (c.sheets) assert.deepEqual(body.sheets.map((s) => `${s.sezione}${s.foglio}/${s.allegato}`).sort(), c.sheets);
    for (const s of body.sheets) {
      assert.equal(s.bounds.length, 4);
      assert.ok(s.bounds[0] < s.bounds[2] && s.bounds[1] < s.bounds[3]);
    }
  }
  // The box of sheet 145 without an annex frames the sheet and its annex together.
  const { body } = await get('/v1/comuni/F205');
  const box = parcels.sheetBounds(body, { sheet: '145', section: '', annex: '' });
  const annex = parcels.sheetBounds(body, { sheet: '145', section: '', annex: 'A' });
  assert.ok(box[2] >= annex[2] && box[0] < annex[0]);
});

test('municipalities and addresses the map does not have answer 404 with an error record', async () => {
  for (const p of ['/v1/comuni/H501X', '/v1/comuni/Z999', '/v1/comuni/%E0%A4%A', '/v1/nothing', '/v1/tiles/cadastre/nowhere/14/1/1.pbf',
    '/v1/tiles/cadastre/italia/23/0/0.pbf', '/v1/tiles/cadastre/italia/2/4/0.pbf', '/v1/tiles/cadastre/italia/x/1/1.pbf']) {
    const { status, body } = await get(p);
    assert.equal(status, 404, p);
    assert.equal(body.error.code, 'NOT_FOUND');
    assert.equal(typeof body.error.message, 'string');
  }
  const res = await fetch(`${base}/v1/areas`, { method: 'POST' });
  assert.equal(res.status, 405);
});

test('parcel 92 of sheet 261 of Milano carries exactly the parcel properties, in every tile', async () => {
  const box = await sheetBox('F205', '0261');
  const tiles = await tilesOver('cadastre', 'italia', box, 16);
  const pieces = piecesOf(tiles, (p) => p.comune === 'F205' && p.particella === '92');
  assert.ok(pieces.length >= 1);
  for (const piece of pieces) {
    assert.deepEqual(piece.properties, { ref: 'F205._.0261.0.92', comune: 'F205', sezione: '_', foglio: '0261', allegato: '0', particella: '92' });
  }
  const mapParcel = parcels.parcelOf(pieces[0].properties);
  assert.deepEqual(mapParcel, { ref: 'F205._.0261.0.92', comune: 'F205', section: '', sheet: '261', parcel: '92', kind: 'parcel' });
  // Outline and courtyard: one positive ring, then a negative one (the enclave of parcel 93).
  const whole = pieces.find((p) => p.rings.length === 2);
  assert.ok(whole, 'a piece with its hole');
  assert.ok(ringArea(whole.rings[0]) > 0 && ringArea(whole.rings[1]) < 0);
  // The area measured from the tiles is the area of the parcel laid out.
  const laid = maps.layout.parcels.find((p) => p.props.ref === 'F205._.0261.0.92');
  const closed = (ring) => [...ring, ring[0]];
  const expected = parcels.geometryArea({ type: 'Polygon', coordinates: laid.rings.map(closed) });
  const measured = parcels.piecesArea(pieces.map((p) => ({ geometry: p.geometry, tile: p.tile })));
  assert.ok(expected > 3000, `parcel 92 is ${expected} m²`);
  assert.ok(Math.abs(measured - expected) / expected < 0.01, `${measured} m² from the tiles, ${expected} m² laid out`);
  // A point inside it is not in its courtyard.
  const inside = parcels.insidePoint(pieces.map((p) => ({ geometry: p.geometry, tile: p.tile })));
  const enclave = maps.layout.parcels.find((p) => p.props.ref === 'F205._.0261.0.93');
  const [w, s, e, n] = enclave.box;
  assert.ok(!(inside[0] > w && inside[0] < e && inside[1] > s && inside[1] < n));
});

test('a parcel cut by a tile border is in both tiles with the same ref and counts once', async () => {
  const box = await sheetBox('F205', '0261');
  const tiles = await tilesOver('cadastre', 'italia', box, 17);
  const byRef = new Map();
  for (const piece of piecesOf(tiles, () => true)) {
    if (!byRef.has(piece.properties.ref)) byRef.set(piece.properties.ref, []);
    byRef.get(piece.properties.ref).push(piece);
  }
  const split = [...byRef.values()].filter((list) => new Set(list.map((p) => `${p.tile.x}/${p.tile.y}`)).size > 1 && !list[0].properties.kind);
  assert.ok(split.length >= 1, 'some parcel crosses a tile border at zoom 17');
  // Each tile repeats a strip of its neighbours: the pieces reach past the tile's edge.
  const past = split.flat().some((p) => p.rings.flat().some(([x, y]) => x < 0 || y < 0 || x > 4096 || y > 4096));
  assert.ok(past, 'pieces reach into the strip of the neighbouring tiles');
  for (const list of split) {
    const ref = list[0].properties.ref;
    const laid = maps.layout.parcels.find((p) => p.props.ref === ref);
    const expected = parcels.geometryArea({ type: 'Polygon', coordinates: laid.rings.map((r) => [...r, r[0]]) });
    const measured = parcels.piecesArea(list.map((p) => ({ geometry: p.geometry, tile: p.tile })));
    assert.ok(Math.abs(measured - expected) / expected < 0.01, `${ref}: ${measured} vs ${expected}`);
  }
});

test('roads and water are parcels of their kind; the sheets layer outlines the sheet', async () => {
  const cases = [
    { code: 'F205', foglio: '0261', kinds: ['road'] },
    { code: 'G224', foglio: '0087', kinds: ['road', 'water'] },
    { code: 'L736', foglio: '0012', kinds: ['road', 'water'] },
  ];
  for (const c of cases) {
    const box = await sheetBox(c.code, c.foglio);
    const tiles = await tilesOver('cadastre', 'italia', box, 15);
    const kinds = new Set(piecesOf(tiles, (p) => p.comune === c.code && p.foglio === c.foglio && p.kind).map((p) => p.properties.kind));
    assert.deepEqual([...kinds].sort(), c.kinds, c.code);
    const sheets = tiles.flatMap((t) => t.layers.sheets?.features || []).filter((f) => f.properties.comune === c.code && f.properties.foglio === c.foglio);
    assert.ok(sheets.length >= 1);
    assert.equal(sheets[0].type, 3);
    assert.ok(['0', 'A'].includes(sheets[0].properties.allegato));
  }
});

test('below zoom 13 a tile holds the sheets but no parcels', async () => {
  const box = await sheetBox('F205', '0261');
  const [t] = await tilesOver('cadastre', 'italia', [box[0], box[1], box[0], box[1]], 12);
  assert.ok(t.layers.sheets.features.length >= 1);
  assert.equal(t.layers.parcels, undefined);
  const empty = await get('/v1/tiles/cadastre/italia/14/0/0.pbf');
  assert.equal(empty.status, 200);
  assert.equal(empty.body.length, 0);
});

test('every sample property of the portal is a parcel of the map at its sheet', async () => {
  const seen = new Set();
  for (const p of sample.properties) {
    const key = [p.municipalityCode, p.section, p.sheet, p.parcel].join('|');
    if (seen.has(key)) continue;
    seen.add(key);
    const { body } = await get(`/v1/comuni/${p.municipalityCode}`);
    const target = { kind: 'parcel', comune: p.municipalityCode, section: p.section, sheet: p.sheet, parcel: p.parcel, annex: '' };
    const box = parcels.sheetBounds(body, target);
    assert.ok(box, `${key}: the sheet is on the map`);
    assert.equal(body.province, p.provinceCode);
    const tiles = await tilesOver('cadastre', 'italia', box, 14);
    const found = piecesOf(tiles, (props) => props.comune === target.comune && Number(props.foglio) === Number(target.sheet)
      && String(props.particella) === target.parcel && (!target.section || props.sezione === target.section));
    assert.ok(found.length >= 1, `${key}: the parcel is on the map`);
  }
  assert.ok(seen.has('F205||261|92') && seen.has('F205||100|20') && seen.has('L736|A|12|345'));
});

test('Milano 100 20 and the same number on a sheet and on its annex are on the map', async () => {
  const box100 = await sheetBox('F205', '0100');
  const p20 = piecesOf(await tilesOver('cadastre', 'italia', box100, 15), (p) => p.comune === 'F205' && p.foglio === '0100' && p.particella === '20');
  assert.ok(p20.length >= 1);
  const box145 = await sheetBox('F205', '0145');
  const annex = await sheetBox('F205', '0145', 'A');
  const both = [Math.min(box145[0], annex[0]), Math.min(box145[1], annex[1]), Math.max(box145[2], annex[2]), Math.max(box145[3], annex[3])];
  const twelve = piecesOf(await tilesOver('cadastre', 'italia', both, 15), (p) => p.comune === 'F205' && p.foglio === '0145' && p.particella === '12');
  assert.deepEqual([...new Set(twelve.map((p) => p.properties.allegato))].sort(), ['0', 'A']);
  assert.equal(parcels.chosenRef(twelve.map((p) => ({ properties: p.properties })).reverse()), 'F205._.0145.0.12');
});

test('the parcels of Trento’s land register carry their cadastre and dotted numbers, without sheets', async () => {
  const { body } = await get('/v1/comuni/T398');
  const tiles = await tilesOver('cadastre', 'trento', body.sheets[0].bounds, 15);
  const found = piecesOf(tiles, (p) => p.comune === 'T398');
  const numbers = new Set(found.map((p) => p.properties.particella));
  assert.ok(numbers.has('.775') && numbers.has('295/1'));
  for (const p of found) assert.equal(p.properties.cadastre, 'TN');
  assert.equal(tiles.flatMap((t) => t.layers.sheets?.features || []).length, 0);
  const other = piecesOf(await tilesOver('cadastre', 'italia', body.sheets[0].bounds, 15), () => true);
  assert.equal(other.length, 0, 'the national area holds none of them');
});

test('buildings carry id, height, floors and estimated as far as they are known', async () => {
  const laid = maps.layout.parcels.find((p) => p.props.ref === 'F205._.0261.0.92');
  const tiles = await tilesOver('buildings', 'italia', laid.box, 16);
  const features = new Map();
  for (const t of tiles) {
    for (const f of t.layers.buildings?.features || []) {
      assert.equal(f.id, f.properties.id, 'the feature id is the building id');
      assert.equal(typeof f.properties.estimated, 'boolean');
      features.set(f.id, f.properties);
    }
  }
  const all = [...features.values()];
  assert.ok(all.some((p) => p.height === 24.5 && p.floors === 8 && p.estimated === false), 'a measured height');
  assert.ok(all.some((p) => p.height === undefined && p.floors === undefined && p.estimated === false), 'a building without height');
  assert.ok(all.some((p) => p.estimated === true && p.height === p.floors * 3), 'a height from the floors');
});

test('a sample property missing from the map is refused when the services are made', () => {
  const fake = { properties: [{ id: 'P1', municipality: 'MILANO', municipalityCode: 'F205', section: '', sheet: '261', parcel: '9999' }] };
  assert.throws(() => checkSample(fake, maps.layout), /P1/);
  assert.throws(() => createMapServices({ sample: fake }), /no parcel of the map/);
});
