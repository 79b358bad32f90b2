// The map's settings taken one by one, the agency's WMS addresses, the names as people write
// them, and the parcel named by an answer of the agency's map.

import test from 'node:test';
import assert from 'node:assert/strict';
import * as services from '../../../web/map/services.js';
import { wmsTiles, wmsInfoUrl, mercator } from '../../../web/map/map.js';
import { writtenName, parcelOfReference, municipalityBounds } from '../../../web/map/parcels.js';

const { takeSettings } = services;
const AGENCY_WMS = {
  url: 'https://wms.agency.example.test/ows.php', layers: 'parcels,sheets', queryLayers: 'parcels', infoFormat: 'application/vnd.ogc.gml',
};

test('the settings are taken one by one: a missing or wrong geo key leaves the parcels', (t) => {
  const before = { mapService: services.CADASTRE_SERVICE, geoService: services.GEO_SERVICE, geoKey: services.GEO_KEY };
  t.after(() => takeSettings(before));
  const cases = [
    [{ mapService: 'https://map.example.test', geoService: 'https://geo.example.test', geoKey: '' }, 'https://map.example.test', false, 0],
    [{ mapService: 'https://map.example.test', geoService: 'https://geo.example.test', geoKey: 'bad key!' }, 'https://map.example.test', false, 1],
    [{ mapService: 'https://map.example.test', geoService: 'https://geo.example.test', geoKey: 'abc_123' }, 'https://map.example.test', true, 0],
    [{ mapService: '', geoService: 'https://geo.example.test', geoKey: 'abc_123' }, '', true, 0],
    [{ mapService: 'file:///etc', geoKey: 'abc_123' }, '', true, 1],
  ];
  for (const [settings, cadastre, geo, refused] of cases) {
    const errors = takeSettings(settings);
    assert.equal(errors.length, refused, JSON.stringify(settings));
    assert.ok(errors.every((e) => e.code === 'BAD_SETTINGS' && !e.message.includes('bad key')), 'a refusal names the setting, never its value');
    assert.equal(services.CADASTRE_SERVICE, cadastre, JSON.stringify(settings));
    assert.equal(services.geoOn(), geo, JSON.stringify(settings));
  }
});

test('the agency’s WMS is taken as handed, setting by setting', (t) => {
  assert.equal(services.CADASTRE_WMS.url, '', 'nothing until the shell hands it');
  assert.deepEqual(takeSettings({ cadastreWms: AGENCY_WMS }), []);
  assert.equal(services.CADASTRE_WMS.url, AGENCY_WMS.url);
  assert.deepEqual(takeSettings({ cadastreWms: { url: 'https://wms.example.test/ows', layers: 'a,b' } }), []);
  assert.deepEqual([services.CADASTRE_WMS.url, services.CADASTRE_WMS.layers, services.CADASTRE_WMS.queryLayers],
    ['https://wms.example.test/ows', 'a,b', AGENCY_WMS.queryLayers]);
  const refused = takeSettings({ cadastreWms: { layers: 'a&REQUEST=x' } });
  assert.equal(refused.length, 1);
  assert.equal(services.CADASTRE_WMS.layers, 'a,b', 'a refused value changes nothing');
});

test('the WMS tiles and the question of a touch are WMS 1.3.0 in Web Mercator', () => {
  const wms = { ...AGENCY_WMS, url: 'https://wms.example.test/ows.php' };
  const tiles = wmsTiles(wms);
  assert.ok(tiles.endsWith('&BBOX={bbox-epsg-3857}'), tiles);
  const params = new URL(tiles.replace('{bbox-epsg-3857}', '0,0,1,1')).searchParams;
  assert.deepEqual(['SERVICE', 'VERSION', 'REQUEST', 'CRS', 'TRANSPARENT', 'LAYERS'].map((k) => params.get(k)),
    ['WMS', '1.3.0', 'GetMap', 'EPSG:3857', 'TRUE', AGENCY_WMS.layers]);
  const info = new URL(wmsInfoUrl(wms, [9.2, 45.47], [9.21, 45.48])).searchParams;
  assert.equal(info.get('REQUEST'), 'GetFeatureInfo');
  assert.deepEqual([info.get('I'), info.get('J'), info.get('WIDTH')], ['50', '50', '101']);
  assert.equal(info.get('INFO_FORMAT'), AGENCY_WMS.infoFormat);
  const [w, s, e, n] = info.get('BBOX').split(',').map(Number);
  const [x, y] = mercator([9.2, 45.47]);
  assert.ok(Math.abs(w - x) < 0.01 && Math.abs(s - y) < 0.01 && e > w && n > s);
});

test('names are written as people write them', () => {
  const cases = [
    ['Aglie`', 'Agliè'], ['Sant`angelo Lodigiano', 'Sant’Angelo Lodigiano'], ['Cantu`', 'Cantù'],
    ["REGGIO NELL'EMILIA", 'Reggio nell’Emilia'], ['Milano', 'Milano'], ['MILANO', 'Milano'],
  ];
  for (const [raw, written] of cases) assert.equal(writtenName(raw), written, raw);
});

test('the parcel named by an answer of the agency’s map', () => {
  const cases = [
    ['<NATIONALCADASTRALREFERENCE>G273_003800.1060</NATIONALCADASTRALREFERENCE>', { comune: 'G273', section: '', sheet: '38', parcel: '1060' }],
    ['{"properties":{"nationalCadastralReference":"L736A0012B0.345"}}', { comune: 'L736', section: 'A', sheet: '12', annex: 'B', parcel: '345' }],
    ['<msGMLOutput></msGMLOutput>', null],
    ['', null],
  ];
  for (const [answer, expected] of cases) {
    const parcel = parcelOfReference(answer);
    if (!expected) {
      assert.equal(parcel, null, answer);
      continue;
    }
    for (const [key, value] of Object.entries(expected)) assert.equal(parcel[key], value, `${answer} ${key}`);
    assert.equal(parcel.kind, 'parcel');
  }
});

test('a municipality is framed on all its sheets', () => {
  assert.deepEqual(municipalityBounds({ sheets: [{ bounds: [1, 2, 3, 4] }, { bounds: [0, 3, 2, 5] }, { bounds: null }] }), [0, 2, 3, 5]);
  assert.equal(municipalityBounds({ sheets: [] }), null);
  assert.equal(municipalityBounds(null), null);
});
