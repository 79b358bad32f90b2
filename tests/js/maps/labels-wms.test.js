'use strict';
// The demo cadastral-map service's label points (one per parcel and per sheet, whatever the
// tiles cut), its first parcel, its stand-in for the agency's WMS, and the simulator's fault
// switches reaching the two map services.

const test = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const path = require('node:path');
const zlib = require('node:zlib');
const { createMapServices } = require('../../../tools/agency/maps/index.js');
const { labelPoint } = require('../../../tools/agency/maps/cadastre.js');
const { reference } = require('../../../tools/agency/maps/wms.js');
const { decodeTile, tileOf } = require('./mvt-reader.js');
const { startAgency } = require('../helpers/agency.js');

const maps = createMapServices();
let server;
let base;

test.before(async () => {
  server = http.createServer(maps.handlers.map);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${server.address().port}`;
});
test.after(() => new Promise((resolve) => server.close(resolve)));

const get = async (pathname) => {
  const res = await fetch(base + pathname);
  return { status: res.status, type: res.headers.get('content-type'), body: Buffer.from(await res.arrayBuffer()) };
};

const inRing = ([x, y], ring) => {
  let inside = false;
  for (let i = 0, j = ring.length - 1; i < ring.length; j = i, i += 1) {
    const [xi, yi] = ring[i];
    const [xj, yj] = ring[j];
    if ((yi > y) !== (yj > y) && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
};
const inside = (point, rings) => inRing(point, rings[0]) && !rings.slice(1).some((hole) => inRing(point, hole));

/** The label points of every tile of zoom z over a box, in degrees, with their properties. */
async function labelsOver(box, z, layer) {
  const a = tileOf([box[0], box[3]], z);
  const b = tileOf([box[2], box[1]], z);
  const out = [];
  for (let x = a.x; x <= b.x; x += 1) {
    for (let y = a.y; y <= b.y; y += 1) {
      const { body } = await get(`/v1/tiles/cadastre/italia/${z}/${x}/${y}.pbf`);
      const tile = decodeTile(body);
      for (const f of tile[layer]?.features ?? []) {
        const [px, py] = f.rings[0][0];
        const n = 2 ** z;
        const lon = ((x + px / 4096) / n) * 360 - 180;
        const lat = (Math.atan(Math.sinh(Math.PI * (1 - (2 * (y + py / 4096)) / n))) * 180) / Math.PI;
        out.push({ point: [lon, lat], properties: f.properties, type: f.type });
      }
    }
  }
  return out;
}

const milano261 = maps.layout.parcels.filter((p) => p.props.comune === 'F205' && p.props.foglio === '0261');
const boxOf = (items) => items.reduce((b, i) => [Math.min(b[0], i.box[0]), Math.min(b[1], i.box[1]), Math.max(b[2], i.box[2]), Math.max(b[3], i.box[3])], [Infinity, Infinity, -Infinity, -Infinity]);

test('each parcel has one label point across all the tiles it is cut into, inside it, at three zooms', async () => {
  const labelled = milano261.filter((p) => !p.props.kind);
  for (const z of [15, 16, 17]) {
    const labels = await labelsOver(boxOf(milano261), z, 'parcel-labels');
    for (const parcel of labelled) {
      const mine = labels.filter((l) => l.properties.ref === parcel.props.ref);
      assert.equal(mine.length, 1, `${parcel.props.particella} at zoom ${z}`);
      assert.equal(mine[0].type, 1, 'a point');
      // The tiles round the point to their grid: inside the outline or on its edge.
      const [lon, lat] = mine[0].point;
      const near = [[0, 0], [1e-5, 0], [-1e-5, 0], [0, 1e-5], [0, -1e-5]].some(([dx, dy]) => inside([lon + dx, lat + dy], parcel.rings));
      assert.ok(near, `the label of ${parcel.props.particella} is inside it`);
    }
    assert.ok(!labels.some((l) => l.properties.kind === 'road' || l.properties.kind === 'water'), 'roads and water have no number');
  }
});

test('the parcel that encloses another has its label outside the hole', () => {
  const holed = maps.layout.parcels.find((p) => p.rings.length > 1);
  assert.ok(holed, 'the demo has a parcel with a hole');
  assert.ok(inside(labelPoint(holed.rings), holed.rings));
});

test('each sheet has one label point at zooms 13 and 14', async () => {
  const sheets = maps.layout.sheets.filter((s) => s.props.comune === 'F205');
  for (const z of [13, 14]) {
    const labels = await labelsOver(boxOf(sheets), z, 'sheet-labels');
    for (const sheet of sheets) {
      const mine = labels.filter((l) => l.properties.foglio === sheet.props.foglio && l.properties.allegato === sheet.props.allegato);
      assert.equal(mine.length, 1, `sheet ${sheet.props.foglio}/${sheet.props.allegato} at zoom ${z}`);
    }
  }
});

test('the areas name the first sample parcel for a first map', async () => {
  const { body } = await get('/v1/areas');
  assert.deepEqual(JSON.parse(body).start, { comune: 'F205', section: '', sheet: '261', parcel: '92' });
});

const EARTH = 6378137;
const merc = ([lon, lat]) => [EARTH * (lon * Math.PI) / 180, EARTH * Math.log(Math.tan(Math.PI / 4 + (lat * Math.PI) / 360))];
const wms = (params) => `/wms?${new URLSearchParams({ SERVICE: 'WMS', VERSION: '1.3.0', CRS: 'EPSG:3857', STYLES: '', ...params })}`;

test('the demo WMS draws the outlines into a PNG and names the parcel at a point', async () => {
  const p92 = milano261.find((p) => p.props.particella === '92');
  const [x, y] = merc(labelPoint(p92.rings));
  const bbox = [x - 50, y - 50, x + 50, y + 50].join(',');
  const map = await get(wms({ REQUEST: 'GetMap', LAYERS: 'CP.CadastralParcel', FORMAT: 'image/png', WIDTH: '256', HEIGHT: '256', BBOX: bbox }));
  assert.equal(map.status, 200);
  assert.equal(map.type, 'image/png');
  assert.deepEqual([...map.body.subarray(0, 8)], [137, 80, 78, 71, 13, 10, 26, 10]);
  // Some pixels drawn, most left transparent.
  const idat = map.body.subarray(map.body.indexOf('IDAT') + 4, map.body.lastIndexOf('IEND') - 8);
  const rows = zlib.inflateSync(idat);
  let drawn = 0;
  for (let i = 0; i < rows.length; i += 1) if ((i % (256 * 4 + 1)) % 4 === 0 && i % (256 * 4 + 1) !== 0 && rows[i] > 0) drawn += 1;
  assert.ok(drawn > 50 && drawn < 256 * 256 / 4, `drawn pixels: ${drawn}`);

  const info = (point) => get(wms({ REQUEST: 'GetFeatureInfo', LAYERS: 'CP.CadastralParcel', QUERY_LAYERS: 'CP.CadastralParcel', INFO_FORMAT: 'application/vnd.ogc.gml', WIDTH: '101', HEIGHT: '101', I: '50', J: '50', BBOX: point }));
  const named = await info(bbox);
  assert.equal(named.status, 200);
  assert.match(named.body.toString(), /<NATIONALCADASTRALREFERENCE>F205_026100\.92<\/NATIONALCADASTRALREFERENCE>/);
  assert.equal(reference(p92.props), 'F205_026100.92');
  const sea = merc([12.8, 43.9]);
  const none = await info([sea[0] - 50, sea[1] - 50, sea[0] + 50, sea[1] + 50].join(','));
  assert.doesNotMatch(none.body.toString(), /NATIONALCADASTRALREFERENCE/);
  for (const bad of [{ REQUEST: 'GetMap', WIDTH: '256', HEIGHT: '256', BBOX: '1,2,3' }, { REQUEST: 'GetMap', WIDTH: '99999', HEIGHT: '256', BBOX: bbox }, { REQUEST: 'GetCapabilitiesX' }]) {
    assert.equal((await get(wms(bad))).status, 400, JSON.stringify(bad));
  }
});

test('the fault switches fail, slow and drop reach the map services, only when asked for their role', async () => {
  const agency = await startAgency();
  try {
    const visitor = agency.visitor();
    const { mapService, geoService, geoKey } = agency.config;
    const areas = () => visitor.navigate(`${mapService}/v1/areas`);
    await agency.control('fail', { role: 'map', path: '/v1/areas', count: 1 });
    assert.equal((await areas()).status, 503);
    assert.equal((await areas()).status, 200, 'the next answer is whole again');

    // A fault asked for the portal's hosts never bites the map.
    await agency.control('fail', { count: 1 });
    assert.equal((await areas()).status, 200);
    await agency.control('fail', { off: true });

    await agency.control('slow', { role: 'geo', ms: 400, count: 1 });
    const started = Date.now();
    const style = await visitor.navigate(`${geoService}/v1/basemap/styles/light.json?key=${geoKey}`);
    assert.equal(style.status, 200);
    assert.ok(Date.now() - started >= 380, 'held');

    await agency.control('drop', { role: 'map', count: 1 });
    await assert.rejects(areas());
    assert.equal((await areas()).status, 200);
  } finally {
    await agency.stop();
  }
});
