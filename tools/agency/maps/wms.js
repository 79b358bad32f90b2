'use strict';
// The demo's own stand-in for the agency's public cadastral map (OGC WMS 1.3.0, keyless): GetMap
// draws the outlines of the parcels and sheets into a transparent PNG, GetFeatureInfo names the
// parcel at a point with its national cadastral reference, as the agency's map does.

const zlib = require('node:zlib');
const { send, fail } = require('./wire.js');

const EARTH = 6378137;
const MAX_SIZE = 1024;
const PARCEL_COLOUR = [31, 95, 168, 230];
const SHEET_COLOUR = [74, 78, 85, 255];

/** Web Mercator metres to degrees. */
const degrees = ([x, y]) => [(x / EARTH) * (180 / Math.PI), (2 * Math.atan(Math.exp(y / EARTH)) - Math.PI / 2) * (180 / Math.PI)];

function png(width, height, rgba) {
  const rows = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y += 1) rgba.copy(rows, y * (width * 4 + 1) + 1, y * width * 4, (y + 1) * width * 4);
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, 'ascii');
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(zlib.crc32(Buffer.concat([head.subarray(4), data])) >>> 0, 0);
    return Buffer.concat([head, data, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 6;
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

function drawLine(rgba, width, height, [x0, y0], [x1, y1], colour) {
  const steps = Math.ceil(Math.max(Math.abs(x1 - x0), Math.abs(y1 - y0)));
  for (let i = 0; i <= steps; i += 1) {
    const x = Math.round(x0 + ((x1 - x0) * i) / (steps || 1));
    const y = Math.round(y0 + ((y1 - y0) * i) / (steps || 1));
    if (x < 0 || y < 0 || x >= width || y >= height) continue;
    rgba.set(colour, (y * width + x) * 4);
  }
}

const inRing = ([x, y], ring) => {
  let inside = false;
  for (let i = 0, j = ring.length - 1; i < ring.length; j = i, i += 1) {
    const [xi, yi] = ring[i];
    const [xj, yj] = ring[j];
    if ((yi > y) !== (yj > y) && x < ((xj - xi) * (y - yi)) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
};
const inPolygon = (point, rings) => inRing(point, rings[0]) && !rings.slice(1).some((hole) => inRing(point, hole));

/** The agency's national cadastral reference of a parcel of the demo. */
function reference(props) {
  const sheet = String(props.foglio).padStart(4, '0').slice(-4);
  return `${props.comune}${props.sezione || '_'}${sheet}${props.allegato || '0'}0.${props.particella}`;
}

const escapeXml = (text) => String(text).replace(/[<>&"']/g, (c) => `&#${c.charCodeAt(0)};`);

/**
 * @param {{ layout: ReturnType<import('./layout.js').buildLayout> }} options
 */
function createWms({ layout }) {
  // The agency's map has the national cadastre only: the land register of Trento is not on it.
  const parcels = layout.parcels.filter((p) => !p.props.cadastre);
  const sheets = layout.sheets.filter((s) => !s.props.cadastre);

  function frame(params) {
    const box = String(params.get('BBOX') ?? '').split(',').map(Number);
    const width = Number(params.get('WIDTH'));
    const height = Number(params.get('HEIGHT'));
    if (box.length !== 4 || !box.every(Number.isFinite) || box[0] >= box[2] || box[1] >= box[3]) return null;
    if (!Number.isInteger(width) || !Number.isInteger(height) || width < 1 || height < 1 || width > MAX_SIZE || height > MAX_SIZE) return null;
    if ((params.get('CRS') ?? params.get('SRS')) !== 'EPSG:3857') return null;
    const [sw, ne] = [degrees([box[0], box[1]]), degrees([box[2], box[3]])];
    // Degrees to pixels: Web Mercator is linear in x, and in y for a box this small.
    const toPixel = ([lon, lat]) => {
      const y = EARTH * Math.log(Math.tan(Math.PI / 4 + (lat * Math.PI) / 360));
      return [((EARTH * (lon * Math.PI) / 180 - box[0]) / (box[2] - box[0])) * width, ((box[3] - y) / (box[3] - box[1])) * height];
    };
    return { box: [sw[0], sw[1], ne[0], ne[1]], width, height, toPixel, box3857: box };
  }

  const overlaps = (a, b) => a[0] <= b[2] && a[2] >= b[0] && a[1] <= b[3] && a[3] >= b[1];

  function getMap(req, res, params) {
    const view = frame(params);
    if (!view) return fail(req, res, 400, 'BAD_REQUEST', 'wms: BBOX, WIDTH, HEIGHT and CRS EPSG:3857 are needed');
    const rgba = Buffer.alloc(view.width * view.height * 4);
    const outline = (items, colour) => {
      for (const item of items) {
        if (!overlaps(item.box, view.box)) continue;
        for (const ring of item.rings) {
          const pixels = ring.map(view.toPixel);
          for (let i = 1; i < pixels.length; i += 1) drawLine(rgba, view.width, view.height, pixels[i - 1], pixels[i], colour);
        }
      }
    };
    outline(parcels, PARCEL_COLOUR);
    outline(sheets, SHEET_COLOUR);
    return send(req, res, 200, 'image/png', png(view.width, view.height, rgba), { 'Cache-Control': 'max-age=300' });
  }

  function getFeatureInfo(req, res, params) {
    const view = frame(params);
    const i = Number(params.get('I') ?? params.get('X'));
    const j = Number(params.get('J') ?? params.get('Y'));
    if (!view || !Number.isFinite(i) || !Number.isFinite(j)) return fail(req, res, 400, 'BAD_REQUEST', 'wms: BBOX, WIDTH, HEIGHT, CRS, I and J are needed');
    const x = view.box3857[0] + ((i + 0.5) / view.width) * (view.box3857[2] - view.box3857[0]);
    const y = view.box3857[3] - ((j + 0.5) / view.height) * (view.box3857[3] - view.box3857[1]);
    const point = degrees([x, y]);
    const found = parcels.find((p) => overlaps(p.box, [...point, ...point]) && p.props.kind !== 'road' && p.props.kind !== 'water' && inPolygon(point, p.rings));
    const members = found
      ? `<gml:featureMember><CP.CadastralParcel><NATIONALCADASTRALREFERENCE>${escapeXml(reference(found.props))}</NATIONALCADASTRALREFERENCE><LABEL>${escapeXml(found.props.particella)}</LABEL></CP.CadastralParcel></gml:featureMember>`
      : '';
    const body = `<?xml version="1.0" encoding="UTF-8"?>\n<msGMLOutput xmlns:gml="http://www.opengis.net/gml">${members}</msGMLOutput>\n`;
    return send(req, res, 200, 'application/vnd.ogc.gml; charset=utf-8', body, { 'Cache-Control': 'no-store' });
  }

  /** Parameter names are not case-sensitive in WMS. */
  function route(req, res, url) {
    const params = new Map([...url.searchParams].map(([k, v]) => [k.toUpperCase(), v]));
    const request = String(params.get('REQUEST') ?? '').toLowerCase();
    if (String(params.get('SERVICE') ?? 'WMS').toUpperCase() !== 'WMS') return fail(req, res, 400, 'BAD_REQUEST', 'wms: SERVICE=WMS');
    if (request === 'getmap') return getMap(req, res, params);
    if (request === 'getfeatureinfo') return getFeatureInfo(req, res, params);
    return fail(req, res, 400, 'BAD_REQUEST', 'wms: GetMap and GetFeatureInfo are served');
  }

  return { route, reference };
}

module.exports = { createWms, reference };
