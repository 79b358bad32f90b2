// The look of the map: its constants and colours, the layers of a covered area and of a building
// area, the plain ground, and the addresses of the agency's map service (WMS). Data only: nothing
// here touches the library or the page.

import { parcelFilter } from './parcels.js';

/** The view of a first map: the whole of Italy [west, south, east, north]. */
export const ITALY = Object.freeze([6.6, 36.6, 18.6, 47.1]);
export const MIN_ZOOM = 4;
export const MAX_ZOOM = 20;
/** The parcels are in the tiles from this zoom. */
export const PARCEL_ZOOM = 13;
/** Buildings are asked for only from this zoom: further out their tiles are heavy. */
export const BUILDING_ZOOM = 15;
/** A building without a known height stands this high when tilted: low, so it is no measure. */
const LOW_HEIGHT = 3;
export const FLAT_OPACITY = 0.35;
export const TILTED_OPACITY = 0.85;
export const CADASTRE_CREDIT = 'Cartografia catastale © Agenzia delle Entrate, CC BY 4.0';
const DARK_HALO = 'rgba(30, 31, 34, 0.7)';
/** The agency's map answers a touch within this many pixels of it. */
export const INFO_BOX = 101;

/** The map's own colours; a caller's palette replaces them key by key. */
export const COLOURS = Object.freeze({
  light: Object.freeze({
    parcel: '#1f5fa8', road: '#7d828a', water: '#2f8fcf', sheet: '#4a4e55', selected: '#c2410c', halo: '#ffffff',
    ground: '#f2f1ee', building: '#b3aca0', lowBuilding: '#dedad2', selectedBuilding: '#e8a06c',
  }),
  dark: Object.freeze({
    parcel: '#6aa9ef', road: '#9a9ea6', water: '#4aa3df', sheet: '#c9ccd2', selected: '#fb923c',
    ground: '#1e1f22', building: '#6b6f78', lowBuilding: '#43464d', selectedBuilding: '#b9703a',
  }),
});

/** The colours of a theme with the caller's palette over them. */
export function coloursOf(theme, palette) {
  return { ...COLOURS[theme], ...(palette?.[theme] ?? {}) };
}

export const plainGround = (colours) => ({
  version: 8,
  sources: {},
  layers: [{ id: 'ground', type: 'background', paint: { 'background-color': colours.ground } }],
});

const byKind = (water, road, other) => ['match', ['get', 'kind'], 'water', water, 'road', road, other];
const zoomed = (...stops) => ['interpolate', ['linear'], ['zoom'], ...stops];
export const PARCEL_FILL_OPACITY = byKind(0.35, 0.22, 0.04);
// Light from afar, where the town is what is looked at; firmer up close.
export const PARCEL_LINE_OPACITY = zoomed(13, 0.3, 15, 0.5, 17, 0.75);

/**
 * The layers of a covered area, in drawing order. The numbers and the sheets' names are drawn
 * at the label points of the tiles (one point per parcel and per sheet, in the one tile that
 * holds it), never at each piece of an outline cut by the tiles' borders. None is drawn below
 * the area's first zoom, so the credits name the area only when something of it is drawn.
 */
export function cadastreLayers(source, colours, { dark, fonts, minzoom = 0 }) {
  const id = (name) => `${source}-${name}`;
  const halo = dark ? { 'text-halo-color': DARK_HALO, 'text-halo-width': 1 } : { 'text-halo-color': colours.halo, 'text-halo-width': 1.5 };
  const layers = [
    {
      id: id('fill'), type: 'fill', source, 'source-layer': 'parcels',
      paint: {
        'fill-color': byKind(colours.water, colours.road, colours.parcel),
        'fill-opacity': PARCEL_FILL_OPACITY,
        // The outlines are the line layer's: the fill's own would draw every border twice.
        'fill-antialias': false,
      },
    },
    {
      id: id('line'), type: 'line', source, 'source-layer': 'parcels',
      paint: {
        'line-color': byKind(colours.water, colours.road, colours.parcel),
        'line-opacity': PARCEL_LINE_OPACITY,
        'line-width': zoomed(13, 0.3, 16, 0.7, 19, 1.4),
      },
    },
    {
      id: id('sheets'), type: 'line', source, 'source-layer': 'sheets',
      paint: {
        'line-color': colours.sheet,
        'line-opacity': zoomed(10, 0.25, 14, 0.45, 17, 0.7),
        'line-width': zoomed(10, 0.8, 16, 1.2),
        'line-dasharray': [4, 3],
      },
    },
    {
      id: id('selected-fill'), type: 'fill', source, 'source-layer': 'parcels', filter: parcelFilter(null),
      paint: { 'fill-color': colours.selected, 'fill-opacity': 0.28 },
    },
    {
      id: id('selected-line'), type: 'line', source, 'source-layer': 'parcels', filter: parcelFilter(null),
      paint: { 'line-color': colours.selected, 'line-width': 2.5 },
    },
  ];
  if (fonts) {
    const sheet = ['to-number', ['get', 'foglio'], -1];
    layers.push({
      id: id('sheet-names'), type: 'symbol', source, 'source-layer': 'sheet-labels', minzoom: Math.max(13, minzoom), maxzoom: 16.5,
      layout: {
        'text-field': ['concat', 'Fg. ', ['case', ['==', sheet, -1], ['to-string', ['get', 'foglio']], ['to-string', sheet]]],
        'text-font': ['Noto Sans Medium'],
        'text-size': 13,
      },
      paint: { 'text-color': colours.sheet, ...halo },
    }, {
      id: id('numbers'), type: 'symbol', source, 'source-layer': 'parcel-labels', minzoom: 16.5,
      filter: ['all', ['!=', ['get', 'kind'], 'road'], ['!=', ['get', 'kind'], 'water']],
      layout: { 'text-field': ['to-string', ['get', 'particella']], 'text-font': ['Noto Sans Regular'], 'text-size': 11 },
      paint: { 'text-color': colours.parcel, ...halo },
    });
  }
  if (minzoom > 0) for (const layer of layers) layer.minzoom = Math.max(layer.minzoom ?? 0, minzoom);
  return layers;
}

/** The agency's map as tiles of its WMS (Web Mercator, 256 pixels, transparent). */
export function wmsTiles(wms) {
  const url = new URL(wms.url);
  const query = new URLSearchParams({
    SERVICE: 'WMS', VERSION: '1.3.0', REQUEST: 'GetMap', LAYERS: wms.layers, STYLES: '',
    FORMAT: 'image/png', TRANSPARENT: 'TRUE', CRS: 'EPSG:3857', WIDTH: '256', HEIGHT: '256',
  });
  // The library puts the tile's box in place of its token; it must stay unescaped.
  return `${url.origin}${url.pathname}?${query}&BBOX={bbox-epsg-3857}`;
}

const EARTH = 6378137;
/** A point in Web Mercator metres. */
export const mercator = ([lng, lat]) => [EARTH * (lng * Math.PI) / 180, EARTH * Math.log(Math.tan(Math.PI / 4 + (lat * Math.PI) / 360))];

/**
 * The address that asks the agency's map which parcel is at a point: a box of INFO_BOX pixels
 * around it, the point in its middle.
 * @param {object} wms @param {[number, number]} sw @param {[number, number]} ne corners in degrees
 */
export function wmsInfoUrl(wms, sw, ne) {
  const [w, s] = mercator(sw);
  const [e, n] = mercator(ne);
  const half = String(Math.floor(INFO_BOX / 2));
  const query = new URLSearchParams({
    SERVICE: 'WMS', VERSION: '1.3.0', REQUEST: 'GetFeatureInfo', LAYERS: wms.queryLayers, QUERY_LAYERS: wms.queryLayers,
    STYLES: '', CRS: 'EPSG:3857', BBOX: [w, s, e, n].map((v) => v.toFixed(2)).join(','),
    WIDTH: String(INFO_BOX), HEIGHT: String(INFO_BOX), I: half, J: half, INFO_FORMAT: wms.infoFormat, FEATURE_COUNT: '1',
  });
  const url = new URL(wms.url);
  return `${url.origin}${url.pathname}?${query}`;
}

export const buildingHeight = (tilted) => (tilted
  ? ['case', ['==', ['typeof', ['get', 'height']], 'number'], ['get', 'height'], LOW_HEIGHT]
  : 0);

/** The layer of a building area: flat outlines seen from above until tilted. */
export function buildingLayer(source, colours) {
  return {
    id: `${source}-volume`, type: 'fill-extrusion', source, 'source-layer': 'buildings', minzoom: BUILDING_ZOOM,
    paint: {
      'fill-extrusion-color': ['case', ['boolean', ['feature-state', 'selected'], false], colours.selectedBuilding,
        ['has', 'height'], colours.building, colours.lowBuilding],
      'fill-extrusion-height': buildingHeight(false),
      'fill-extrusion-opacity': FLAT_OPACITY,
    },
  };
}

/** Whether two boxes overlap, strictly. */
export const overlaps = (a, b) => a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];

export const validBox = (box) => Array.isArray(box) && box.length === 4 && box.every(Number.isFinite);

