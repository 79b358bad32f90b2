'use strict';
// The cadastral-map service: the covered areas, the building areas, a record for each
// municipality, and the vector tiles of parcels, sheets and buildings.

const { tileBox, tilePolygon, tilePoint, encodeTile, BUFFER, EXTENT } = require('./mvt.js');
const { send, json, fail, handler, tileAddress, tileCache, PROTOBUF } = require('./wire.js');
const { createWms } = require('./wms.js');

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

/**
 * A point well inside a polygon (outer ring first, then its holes): the middle of the widest
 * stretch inside it along a few lines across it. One per feature, wherever its tiles cut it.
 */
function labelPoint(rings) {
  const [w, s, e, n] = rings[0].reduce((b, [lon, lat]) => [Math.min(b[0], lon), Math.min(b[1], lat), Math.max(b[2], lon), Math.max(b[3], lat)], [Infinity, Infinity, -Infinity, -Infinity]);
  let best = null;
  for (const share of [0.5, 0.35, 0.65, 0.2, 0.8]) {
    const lat = s + (n - s) * share;
    const crossings = [];
    for (const ring of rings) {
      for (let i = 0, j = ring.length - 1; i < ring.length; j = i, i += 1) {
        const [xi, yi] = ring[i];
        const [xj, yj] = ring[j];
        if ((yi > lat) !== (yj > lat)) crossings.push(xi + ((lat - yi) * (xj - xi)) / (yj - yi));
      }
    }
    crossings.sort((a, b) => a - b);
    for (let i = 0; i + 1 < crossings.length; i += 2) {
      const width = crossings[i + 1] - crossings[i];
      if (!best || width > best.width) best = { width, point: [(crossings[i] + crossings[i + 1]) / 2, lat] };
    }
  }
  return best ? best.point : [(w + e) / 2, (s + n) / 2];
}

const labelOf = (item) => {
  item.label ??= labelPoint(item.rings);
  return item.label;
};

/** The label points that fall in the tile itself (not in the strip it repeats of its neighbours). */
function pointFeatures(items, z, x, y) {
  const box = tileBox(z, x, y);
  const out = [];
  for (const item of items) {
    if (!(item.box[0] <= box[2] && item.box[2] >= box[0] && item.box[1] <= box[3] && item.box[3] >= box[1])) continue;
    const at = tilePoint(labelOf(item), z, x, y);
    if (!at || at[0] < 0 || at[1] < 0 || at[0] >= EXTENT || at[1] >= EXTENT) continue;
    out.push({ type: 'Point', shape: at, properties: item.props });
  }
  return out;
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
 * @param {{ layout: ReturnType<import('./layout.js').buildLayout>, origin: (req) => string,
 *   start?: {comune: string, section: string, sheet: string, parcel: string}|null }} options
 * `start`: the parcel a first map opens on (the demo's first sample property)
 */
function createCadastreService({ layout, origin, start = null }) {
  const wms = createWms({ layout });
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

  const labelled = (items) => items.filter((item) => item.props.kind !== 'road' && item.props.kind !== 'water');
  const parcelLabels = Object.fromEntries(areaIds.map((id) => [id, labelled(parcels[id])]));

  function cadastreTile(area, z, x, y) {
    return cached(`c/${area}/${z}/${x}/${y}`, () => encodeTile([
      { name: 'parcels', features: z >= PARCEL_ZOOM ? polygonFeatures(parcels[area], z, x, y, false) : [] },
      { name: 'sheets', features: polygonFeatures(sheets[area], z, x, y, false) },
      { name: 'parcel-labels', features: z >= PARCEL_ZOOM ? pointFeatures(parcelLabels[area], z, x, y) : [] },
      { name: 'sheet-labels', features: pointFeatures(sheets[area], z, x, y) },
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
      ...(start ? { start } : {}),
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
    if (path === '/wms') return wms.route(req, res, url);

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

module.exports = { createCadastreService, labelPoint, PARCEL_ZOOM, MAX_ZOOM, BUILDING_MIN_ZOOM, CADASTRE_CREDIT };
