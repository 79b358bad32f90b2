'use strict';
// The cadastral-map service: the covered areas, the building areas, a record for each
// municipality, and the vector tiles of parcels, sheets and buildings.

const { tileBox, tilePolygon, encodeTile, BUFFER, EXTENT } = require('./mvt.js');
const { send, json, fail, handler, tileAddress, tileCache, PROTOBUF } = require('./wire.js');

const PARCEL_ZOOM = 13;
const MAX_ZOOM = 17;
const BUILDING_MIN_ZOOM = 15;
const CADASTRE_CREDIT = 'Cartografia catastale dimostrativa, dati fittizi';
const AREA_CREDITS = {
  italia: CADASTRE_CREDIT,
  trento: 'Catasto fondiario dimostrativo della Provincia autonoma di Trento, dati fittizi',
};
const BUILDING_CREDIT = 'Edifici dimostrativi, dati fittizi';
const AREA_MARGIN = 0.005;

const overlaps = (a, b) => a[0] <= b[2] && a[2] >= b[0] && a[1] <= b[3] && a[3] >= b[1];

/** The box of a tile grown by the strip of its neighbours that it repeats. */
function bufferedBox(z, x, y) {
  const [w, s, e, n] = tileBox(z, x, y);
  const gx = ((e - w) * BUFFER) / EXTENT;
  const gy = ((n - s) * BUFFER) / EXTENT;
  return [w - gx, s - gy, e + gx, n + gy];
}

function polygonFeatures(items, z, x, y, withId) {
  const box = bufferedBox(z, x, y);
  const out = [];
  for (const item of items) {
    if (!overlaps(item.box, box)) continue;
    const rings = tilePolygon(item.rings, z, x, y);
    if (!rings.length) continue;
    out.push({ type: 'Polygon', shape: [rings], properties: item.props, ...(withId ? { id: item.props.id } : {}) });
  }
  return out;
}

/**
 * @param {{ layout: ReturnType<import('./layout.js').buildLayout>, origin: (req) => string }} options
 */
function createCadastreService({ layout, origin }) {
  const areaIds = [...new Set(layout.parcels.map((p) => p.area))];
  const boxOfArea = (items, id) => {
    let box = null;
    for (const item of items) {
      if (item.area !== id) continue;
      box = box ? [Math.min(box[0], item.box[0]), Math.min(box[1], item.box[1]), Math.max(box[2], item.box[2]), Math.max(box[3], item.box[3])] : item.box.slice();
    }
    return box && [box[0] - AREA_MARGIN, box[1] - AREA_MARGIN, box[2] + AREA_MARGIN, box[3] + AREA_MARGIN].map((v) => Math.round(v * 1e5) / 1e5);
  };
  const byArea = (items) => Object.fromEntries(areaIds.map((id) => [id, items.filter((i) => i.area === id)]));
  const parcels = byArea(layout.parcels);
  const sheets = byArea(layout.sheets);
  const buildings = byArea(layout.buildings);
  const bounds = Object.fromEntries(areaIds.map((id) => [id, boxOfArea(layout.parcels, id)]));
  const cached = tileCache();

  function cadastreTile(area, z, x, y) {
    return cached(`c/${area}/${z}/${x}/${y}`, () => encodeTile([
      { name: 'parcels', features: z >= PARCEL_ZOOM ? polygonFeatures(parcels[area], z, x, y, false) : [] },
      { name: 'sheets', features: polygonFeatures(sheets[area], z, x, y, false) },
    ]));
  }

  function buildingTile(area, z, x, y) {
    return cached(`b/${area}/${z}/${x}/${y}`, () => encodeTile([
      { name: 'buildings', features: polygonFeatures(buildings[area], z, x, y, true) },
    ]));
  }

  function areasAnswer(req) {
    const base = origin(req);
    return {
      areas: areaIds.map((id) => ({
        id,
        tiles: [`${base}/v1/tiles/cadastre/${id}/{z}/{x}/{y}.pbf`],
        bounds: bounds[id],
        minzoom: PARCEL_ZOOM,
        maxzoom: MAX_ZOOM,
        attribution: AREA_CREDITS[id] || CADASTRE_CREDIT,
      })),
      attribution: CADASTRE_CREDIT,
    };
  }

  function buildingsAnswer(req) {
    const base = origin(req);
    return {
      areas: areaIds.filter((id) => buildings[id].length).map((id) => ({
        id,
        tiles: [`${base}/v1/tiles/buildings/${id}/{z}/{x}/{y}.pbf`],
        bounds: bounds[id],
        minzoom: BUILDING_MIN_ZOOM,
        maxzoom: MAX_ZOOM,
      })),
      attribution: BUILDING_CREDIT,
    };
  }

  function comuneAnswer(raw) {
    let code;
    try {
      code = decodeURIComponent(raw).trim().toUpperCase();
    } catch {
      return null;
    }
    const town = layout.towns[code];
    if (!town) return null;
    return {
      code: town.code,
      name: town.name,
      province: town.province,
      ...(town.municipality ? { municipality: town.municipality } : {}),
      sheets: town.sheets.map((s) => ({ foglio: s.foglio, sezione: s.sezione, allegato: s.allegato, bounds: s.bounds })),
    };
  }

  const route = (req, res, url) => {
    const path = url.pathname;
    if (path === '/v1/areas') return json(req, res, 200, areasAnswer(req));
    if (path === '/v1/buildings') return json(req, res, 200, buildingsAnswer(req));
    const comune = /^\/v1\/comuni\/([^/]+)$/.exec(path);
    if (comune) {
      const answer = comuneAnswer(comune[1]);
      return answer ? json(req, res, 200, answer) : fail(req, res, 404, 'NOT_FOUND', 'map: municipality not on the map');
    }
    const tile = /^\/v1\/tiles\/(cadastre|buildings)\/([a-z0-9-]+)\/(\d+)\/(\d+)\/(\d+)\.pbf$/.exec(path);
    if (tile) {
      const [, kind, area] = tile;
      const at = tileAddress(tile[3], tile[4], tile[5]);
      if (!at || !parcels[area]) return fail(req, res, 404, 'NOT_FOUND', 'map: no such tile');
      const body = kind === 'cadastre' ? cadastreTile(area, at.z, at.x, at.y) : buildingTile(area, at.z, at.x, at.y);
      return send(req, res, 200, PROTOBUF, body, { 'Cache-Control': 'max-age=300' });
    }
    return fail(req, res, 404, 'NOT_FOUND', 'map: no such address');
  };

  return { handler: handler('map', route), cadastreTile, buildingTile, bounds, areaIds };
}

module.exports = { createCadastreService, PARCEL_ZOOM, MAX_ZOOM, BUILDING_MIN_ZOOM, CADASTRE_CREDIT };
