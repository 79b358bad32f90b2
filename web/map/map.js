// The map of the cadastral parcels over the street map, drawn by MapLibre GL JS: touching a
// parcel, going to a parcel, a sheet or a place, the buildings on a parcel, tilting and north.
// The library (over a megabyte, with its worker) is loaded only when the first map is made.

import {
  ADDRESS_CREDIT, CADASTRE_SERVICE, CADASTRE_WMS, STREET_STYLE, ServiceError, cadastreUrl, geoOn, geoUrl, serviceJson,
} from './services.js';
import { loadComuni } from './query.js';
import { keep } from './reach.js';
import { buildingsOn } from './buildings.js';
import { parcelOf, parcelFilter, chosenRef, sheetBounds, piecesArea, piecesBounds, insidePoint, parcelOfReference } from './parcels.js';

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
const TILT = 55;
const TILT_ZOOM = 15.5;
const FLAT_OPACITY = 0.35;
const TILTED_OPACITY = 0.85;
const NARROW = 700;
const CADASTRE_CREDIT = 'Cartografia catastale © Agenzia delle Entrate, CC BY 4.0';
const DARK_HALO = 'rgba(30, 31, 34, 0.7)';
/** Waiting for the map to settle never hangs a caller for ever. */
const IDLE_LIMIT = 20000;
/** The pauses before the covered areas are asked again after a failure: growing, to a ceiling. */
export const RETRY_PAUSES = Object.freeze([3000, 6000, 12000, 24000, 48000, 60000]);
/** The agency's map answers a touch within this many pixels of it. */
const INFO_BOX = 101;
const WMS_INFO_TIME = 10000;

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

const UI_WORDS = {
  'NavigationControl.ZoomIn': 'Avvicina',
  'NavigationControl.ZoomOut': 'Allontana',
  'AttributionControl.ToggleAttribution': 'Fonti dei dati',
};

let library = null;

/**
 * The map library, loaded once and told where its worker is; a failed load is tried again.
 * Its worker is started at once, while the style is still on its way, and kept for the maps
 * made after this one (the map is made again between light and dark).
 */
function loadLibrary() {
  library ??= import(new URL('../vendor/maplibre-gl.mjs', import.meta.url).href).then((lib) => {
    lib.setWorkerUrl(new URL('../vendor/maplibre-gl-worker.mjs', import.meta.url).href);
    lib.prewarm();
    return lib;
  });
  library.catch(() => { library = null; });
  return library;
}

/** Where the making of a map has come, for the bench's timeline; nothing reads it here. */
const stage = (name) => globalThis.performance?.mark?.(`map:${name}`);

/** The colours of a theme with the caller's palette over them. */
export function coloursOf(theme, palette) {
  return { ...COLOURS[theme], ...(palette?.[theme] ?? {}) };
}

const plainGround = (colours) => ({
  version: 8,
  sources: {},
  layers: [{ id: 'ground', type: 'background', paint: { 'background-color': colours.ground } }],
});

/**
 * The street map's style, or null when there is none (the map is then on the plain ground):
 * the geo service's with the key, else a keyless public style when one is set. `keyless` says
 * that the geo service could not be asked (no key, or a key it refuses).
 */
async function streetMap(theme) {
  const path = `/v1/basemap/styles/${theme}.json`;
  let keyless = !geoOn();
  if (!keyless) {
    try {
      const style = await serviceJson(geoUrl(path), path);
      if (style && typeof style === 'object' && style.version === 8) return { style, keyless };
      console.warn('street map: not a style');
    } catch (error) {
      console.warn('street map not available', error?.message ?? error);
      keyless = error?.status === 401 || error?.status === 403;
    }
  }
  if (keyless && STREET_STYLE) {
    try {
      const style = await serviceJson(STREET_STYLE, 'street map style');
      if (style && typeof style === 'object' && style.version === 8) return { style, keyless };
    } catch (error) {
      console.warn('public street map not available', error?.message ?? error);
    }
  }
  return { style: null, keyless };
}

const themeNow = () => (globalThis.matchMedia?.('(prefers-color-scheme: dark)').matches ? 'dark' : 'light');

/**
 * What a map needs before it can be made, asked at once and all together: none of them waits
 * for another. The building list counts as none when it fails; the areas' failure is kept to
 * be told when the map is made.
 */
function ask(theme) {
  stage('asked');
  const loading = loadLibrary();
  loading.then(() => stage('library'), () => {});
  const style = streetMap(theme);
  style.then((got) => {
    stage('style');
    if (got.style) warmGlyphs(got.style);
  });
  const wms = !CADASTRE_SERVICE && Boolean(CADASTRE_WMS.url);
  const buildings = !CADASTRE_SERVICE ? Promise.resolve(null) : serviceJson(cadastreUrl('/v1/buildings'), '/v1/buildings').catch((error) => {
    console.warn('building areas not available', error?.message ?? error);
    return null;
  });
  const areas = wms ? Promise.resolve({ list: null }) : askAreas();
  return { theme, loading, style, buildings, areas, wms };
}

function askAreas() {
  if (!CADASTRE_SERVICE) return Promise.resolve({ error: new ServiceError('BAD_SETTINGS', 'no cadastral map is set') });
  return serviceJson(cadastreUrl('/v1/areas'), '/v1/areas').then((list) => ({ list }), (error) => ({ error }));
}

let prepared = null;

/**
 * For a window that opens on the map: starts, before the map is made, what it will ask (the
 * library, the street map, the two lists). The next map of the same theme takes it, once; any
 * later map asks again.
 */
export function prepareMap() {
  prepared = ask(themeNow());
}

function askedFor(theme) {
  const taken = prepared?.theme === theme ? prepared : null;
  prepared = null;
  return taken ?? ask(theme);
}

/**
 * Asks, beside the library, the first range of glyphs (Latin-1: every name of the map's first
 * view) of each font that the street map's own labels name. The library asks for it only once
 * its worker has cut the first tile; by then the answer is in the HTTP cache and the labelled
 * tile is not held up by one more round trip. Only a head start: a failure is left to the
 * library's own request.
 */
function warmGlyphs(style) {
  if (typeof style.glyphs !== 'string' || !/^https?:\/\//.test(style.glyphs)) return;
  const stacks = new Set();
  for (const layer of style.layers ?? []) {
    const font = layer?.type === 'symbol' ? layer.layout?.['text-font'] : null;
    if (Array.isArray(font) && font.length && font.every((name) => typeof name === 'string')) stacks.add(font.join(','));
  }
  for (const stack of stacks) {
    // Written as the library writes it, so that its request finds this answer in the cache.
    const url = style.glyphs.replace('{fontstack}', stack).replace('{range}', '0-255');
    fetch(url, { referrerPolicy: 'no-referrer' }).then((answer) => answer.arrayBuffer()).catch(() => {});
  }
}

const byKind = (water, road, other) => ['match', ['get', 'kind'], 'water', water, 'road', road, other];
const zoomed = (...stops) => ['interpolate', ['linear'], ['zoom'], ...stops];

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
        'fill-opacity': byKind(0.35, 0.22, 0.04),
      },
    },
    {
      // Light from afar, where the town is what is looked at; firmer up close.
      id: id('line'), type: 'line', source, 'source-layer': 'parcels',
      paint: {
        'line-color': byKind(colours.water, colours.road, colours.parcel),
        'line-opacity': zoomed(13, 0.3, 15, 0.5, 17, 0.75),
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

const buildingHeight = (tilted) => (tilted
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
const overlaps = (a, b) => a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];

const validBox = (box) => Array.isArray(box) && box.length === 4 && box.every(Number.isFinite);

function arrow() {
  const ns = 'http://www.w3.org/2000/svg';
  const svg = document.createElementNS(ns, 'svg');
  for (const [k, v] of Object.entries({ viewBox: '0 0 24 24', width: '18', height: '18', 'aria-hidden': 'true', class: 'map-north-arrow' })) svg.setAttribute(k, v);
  const up = document.createElementNS(ns, 'path');
  up.setAttribute('d', 'M12 3 L17 12 H7 Z');
  up.setAttribute('fill', 'currentColor');
  const down = document.createElementNS(ns, 'path');
  down.setAttribute('d', 'M12 21 L17 12 H7 Z');
  down.setAttribute('fill', 'currentColor');
  down.setAttribute('opacity', '0.35');
  svg.append(up, down);
  return svg;
}

/**
 * Makes a map in `container`; resolves once it has loaded.
 * @param {HTMLElement} container
 * `onAreas` hears whether the parcels are drawn (false when their areas could not be had, true
 * once they are, also after a retry); `onMove` hears where the map looks after each move.
 * @param {{onSelect?: Function, onHint?: Function, onAreas?: Function, onMove?: Function,
 *   view?: {center: [number, number], zoom: number}, bounds?: number[],
 *   palette?: {light?: object, dark?: object}}} [options]
 */
export async function createMap(container, {
  onSelect = () => {}, onHint = () => {}, onAreas = () => {}, onMove = () => {}, view = null, bounds = null, palette = null,
} = {}) {
  const theme = themeNow();
  const dark = theme === 'dark';
  const colours = coloursOf(theme, palette);
  const asked = askedFor(theme);
  let chosenNow = null;
  const select = (parcel) => {
    chosenNow = parcel?.ref ?? null;
    onSelect(parcel);
  };
  const [lib, street] = await Promise.all([asked.loading, asked.style]);
  const style = street.style ?? plainGround(colours);
  const fonts = Boolean(style.glyphs);

  const camera = view?.center ? { center: view.center, zoom: view.zoom } : { bounds: validBox(bounds) ? bounds : ITALY };
  const map = new lib.Map({
    container,
    style,
    ...camera,
    minZoom: MIN_ZOOM,
    maxZoom: MAX_ZOOM,
    dragRotate: false,
    pitchWithRotate: false,
    touchPitch: false,
    attributionControl: false,
    maplibreLogo: false,
    locale: UI_WORDS,
    transformConstrain: (lngLat, zoom) => {
      const z = Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, zoom));
      const [lng, lat] = keep([lngLat.lng, lngLat.lat], z);
      return { center: new lib.LngLat(lng, lat), zoom: z };
    },
  });
  stage('made');
  // The street map's style is taken on the next frame; the areas go in as soon as it is and
  // their lists are here, so that the first frames draw them all and the map loads once.
  const styled = new Promise((resolve) => map.once('style.load', resolve));
  const loaded = new Promise((resolve) => map.once('load', resolve));
  map.touchZoomRotate.disableRotation();
  map.keyboard.disableRotation();

  const credits = new lib.AttributionControl({ compact: true });
  map.addControl(credits, 'bottom-right');
  const foldCredits = keepCreditsFolded(container);
  map.addControl(new lib.NavigationControl({ showCompass: false }), 'bottom-right');

  // The credits' links would take the whole application to another site.
  const stopLinks = (event) => {
    if (event.target instanceof Element && event.target.closest('a')) {
      event.preventDefault();
      event.stopPropagation();
    }
  };
  container.addEventListener('click', stopLinks, true);

  // Tiles that fail are the library's to retry; they are told, not fatal.
  map.on('error', (event) => console.warn('map:', event?.error?.message ?? event?.error ?? event));

  await styled;
  stage('styled');
  const buildingInfo = await asked.buildings;
  const buildingAreas = buildingInfo?.areas?.filter((area) => area?.id != null && area.tiles) ?? [];
  const buildingSources = [];
  for (const area of buildingAreas) {
    const source = `buildings-${area.id}`;
    map.addSource(source, {
      type: 'vector',
      tiles: Array.isArray(area.tiles) ? area.tiles : [area.tiles],
      ...(validBox(area.bounds) ? { bounds: area.bounds } : {}),
      minzoom: Math.max(BUILDING_ZOOM, area.minzoom ?? BUILDING_ZOOM),
      maxzoom: Math.max(BUILDING_ZOOM, area.maxzoom ?? BUILDING_ZOOM),
      promoteId: 'id',
      ...(buildingInfo.attribution ? { attribution: buildingInfo.attribution } : {}),
    });
    // Added first: under the parcels, which stay readable and can be touched through them.
    map.addLayer(buildingLayer(source, colours));
    buildingSources.push(source);
  }

  const covered = [];
  const fillLayers = [];
  const canvas = map.getCanvas();
  const pointer = () => { canvas.style.cursor = 'pointer'; };
  const plain = () => { canvas.style.cursor = ''; };

  function addAreas(list) {
    for (const area of list?.areas ?? []) {
      if (area?.id == null || !area.tiles) continue;
      const source = `cadastre-${area.id}`;
      if (map.getSource(source)) continue;
      const minzoom = Number.isFinite(area.minzoom) ? area.minzoom : PARCEL_ZOOM;
      map.addSource(source, {
        type: 'vector',
        tiles: Array.isArray(area.tiles) ? area.tiles : [area.tiles],
        ...(validBox(area.bounds) ? { bounds: area.bounds } : {}),
        minzoom,
        ...(Number.isFinite(area.maxzoom) ? { maxzoom: area.maxzoom } : {}),
        attribution: area.attribution ?? list.attribution ?? CADASTRE_CREDIT,
      });
      const layers = cadastreLayers(source, colours, { dark, fonts, minzoom });
      for (const layer of layers) map.addLayer(layer);
      covered.push({ source, layers: layers.map((layer) => layer.id), bounds: validBox(area.bounds) ? area.bounds : null, minzoom });
      fillLayers.push(`${source}-fill`);
      map.on('mouseenter', `${source}-fill`, pointer);
      map.on('mouseleave', `${source}-fill`, plain);
    }
  }

  function addAgencyMap() {
    const source = 'agency-wms';
    map.addSource(source, {
      type: 'raster', tiles: [wmsTiles(CADASTRE_WMS)], tileSize: 256, minzoom: PARCEL_ZOOM, maxzoom: MAX_ZOOM,
      bounds: ITALY, attribution: CADASTRE_WMS.attribution,
    });
    map.addLayer({ id: `${source}-raster`, type: 'raster', source, minzoom: PARCEL_ZOOM, paint: { 'raster-opacity': dark ? 0.8 : 1 } });
    covered.push({ source, layers: [`${source}-raster`], bounds: ITALY, minzoom: PARCEL_ZOOM, wms: true });
  }

  let areasFailed = false;
  let retries = 0;
  let retryTimer = null;
  let retrying = null;
  let gone = false;
  let startAt = null;

  function tryAreas(result) {
    if (result.error) {
      console.error('cadastral areas not available', result.error?.message ?? result.error);
      return false;
    }
    try {
      addAreas(result.list);
      if (result.list?.start && typeof result.list.start === 'object') startAt = result.list.start;
    } catch (failure) {
      console.error('cadastral areas not available', failure);
      return false;
    }
    return true;
  }

  if (asked.wms) addAgencyMap();
  else areasFailed = !tryAreas(await asked.areas);

  /** Asks the areas again now, one request at a time; resolves true once the parcels are drawn. */
  function retryAreas() {
    if (!areasFailed || gone) return Promise.resolve(!areasFailed);
    clearTimeout(retryTimer);
    retryTimer = null;
    retrying ??= askAreas().then((result) => {
      retrying = null;
      if (gone) return false;
      if (tryAreas(result)) {
        areasFailed = false;
        retries = 0;
        globalThis.removeEventListener?.('online', retryNow);
        hint();
        shownOnScreen();
        onAreas(true);
        return true;
      }
      later();
      return false;
    });
    return retrying;
  }
  function retryNow() { retryAreas(); }
  /** The next try by itself, after a pause that grows with each failure, to a ceiling. */
  function later() {
    if (gone || retryTimer) return;
    const pause = RETRY_PAUSES[Math.min(retries, RETRY_PAUSES.length - 1)];
    retries += 1;
    retryTimer = setTimeout(() => {
      retryTimer = null;
      retryAreas();
    }, pause);
  }
  if (areasFailed) {
    later();
    globalThis.addEventListener?.('online', retryNow);
  }
  stage('areas');
  await loaded;
  stage('loaded');

  // ---- the credits name only what is on screen: an area out of sight is not drawn

  function shownOnScreen() {
    const b = map.getBounds();
    const seen = [b.getWest(), b.getSouth(), b.getEast(), b.getNorth()];
    for (const area of covered) {
      const visibility = !area.bounds || overlaps(area.bounds, seen) ? 'visible' : 'none';
      for (const layer of area.layers) {
        if (map.getLayer(layer) && map.getLayoutProperty(layer, 'visibility') !== visibility) map.setLayoutProperty(layer, 'visibility', visibility);
      }
    }
  }
  // The addresses' credit, while an address of the geo service is on screen (a pin or the card).
  let addressShown = false;
  let pinnedAddress = false;
  let cardAddress = false;
  map.addSource('addresses', { type: 'geojson', data: { type: 'FeatureCollection', features: [] }, attribution: ADDRESS_CREDIT });
  map.addLayer({ id: 'addresses', type: 'circle', source: 'addresses', layout: { visibility: 'none' }, paint: { 'circle-radius': 0 } });
  function creditAddresses() {
    const on = pinnedAddress || cardAddress;
    if (on === addressShown) return;
    addressShown = on;
    map.setLayoutProperty('addresses', 'visibility', on ? 'visible' : 'none');
  }
  /** Whether the card shows an address of the geo service. */
  function addressCredit(on) {
    cardAddress = Boolean(on);
    creditAddresses();
  }
  shownOnScreen();
  map.on('moveend', shownOnScreen);
  const viewNow = () => {
    const center = map.getCenter();
    return { center: [center.lng, center.lat], zoom: map.getZoom() };
  };
  map.on('moveend', () => onMove(viewNow()));
  onAreas(!areasFailed);

  // ---- the hint to come closer

  function hint() {
    const b = map.getBounds();
    const seen = [b.getWest(), b.getSouth(), b.getEast(), b.getNorth()];
    const zoom = map.getZoom();
    onHint(covered.some((area) => zoom < area.minzoom && (!area.bounds || overlaps(area.bounds, seen))));
  }
  hint();
  map.on('moveend', hint);

  // ---- reading and marking parcels

  let lit = [];

  function buildingsDrawnOn(pieces, box) {
    if (!buildingSources.length || !box) return [];
    const corners = [[box[0], box[1]], [box[0], box[3]], [box[2], box[1]], [box[2], box[3]]].map((c) => map.project(c));
    const xs = corners.map((p) => p.x);
    const ys = corners.map((p) => p.y);
    const layers = buildingSources.map((source) => `${source}-volume`).filter((layer) => map.getLayer(layer));
    if (!layers.length) return [];
    const drawn = map.queryRenderedFeatures([[Math.min(...xs), Math.min(...ys)], [Math.max(...xs), Math.max(...ys)]], { layers });
    const sourceOf = new Map();
    for (const feature of drawn) {
      const id = feature.properties?.id ?? feature.id;
      if (!sourceOf.has(id)) sourceOf.set(id, feature.source);
    }
    return buildingsOn(pieces, drawn).map((building) => ({ ...building, source: sourceOf.get(building.id) }));
  }

  function readParcel(target) {
    const filter = parcelFilter(target);
    const features = covered.filter((area) => !area.wms)
      .flatMap(({ source }) => map.querySourceFeatures(source, { sourceLayer: 'parcels', filter }));
    const ref = chosenRef(features);
    const kept = features.filter((feature) => feature.properties?.ref === ref);
    if (!kept.length) return null;
    const pieces = [];
    const seen = new Set();
    for (const feature of kept) {
      const tile = Number.isInteger(feature._z) ? { z: feature._z, x: feature._x, y: feature._y } : null;
      const geometry = feature.geometry;
      // The same tile can be handed more than once (wrapped copies, buckets); count it once.
      const key = `${tile ? `${tile.z}/${tile.x}/${tile.y}` : '-'}|${JSON.stringify(geometry?.coordinates)}`;
      if (seen.has(key)) continue;
      seen.add(key);
      pieces.push({ geometry, tile });
    }
    const bounds = piecesBounds(pieces);
    return {
      ...parcelOf(kept[0].properties),
      area: piecesArea(pieces),
      bounds,
      inside: insidePoint(pieces),
      buildings: buildingsDrawnOn(pieces, bounds),
    };
  }

  function mark(target, buildings = []) {
    const filter = parcelFilter(target);
    if (!target) markTouch(null);
    for (const { source, wms } of covered) {
      if (wms) continue;
      map.setFilter(`${source}-selected-fill`, filter);
      map.setFilter(`${source}-selected-line`, filter);
    }
    for (const { source, id } of lit) {
      if (source && map.getSource(source)) map.removeFeatureState({ source, sourceLayer: 'buildings', id }, 'selected');
    }
    lit = buildings.filter((b) => b.source).map(({ source, id }) => ({ source, id }));
    for (const { source, id } of lit) map.setFeatureState({ source, sourceLayer: 'buildings', id }, { selected: true });
  }

  // ---- the agency's map: which parcel is at a point is asked of its WMS

  let touchMark = null;
  async function askAgency(lngLat, point) {
    const half = Math.floor(INFO_BOX / 2);
    const sw = map.unproject([point.x - half, point.y + half]);
    const ne = map.unproject([point.x + half, point.y - half]);
    const url = wmsInfoUrl(CADASTRE_WMS, [sw.lng, sw.lat], [ne.lng, ne.lat]);
    const answer = await fetch(url, { credentials: 'omit', referrerPolicy: 'no-referrer', signal: AbortSignal.timeout(WMS_INFO_TIME) });
    if (!answer.ok) throw new ServiceError('SERVICE', `wms info: ${answer.status}`, answer.status);
    const parcel = parcelOfReference(await answer.text());
    return parcel && { ...parcel, area: 0, bounds: null, inside: [lngLat.lng, lngLat.lat], buildings: [] };
  }
  function markTouch(lngLat) {
    touchMark?.remove();
    touchMark = lngLat ? new lib.Marker({ color: colours.selected, scale: 0.6 }).setLngLat(lngLat).addTo(map) : null;
  }

  let touches = 0;
  map.on('click', (event) => {
    if (asked.wms) {
      if (map.getZoom() < PARCEL_ZOOM) return;
      touches += 1;
      const mine = touches;
      askAgency(event.lngLat, event.point).then((parcel) => {
        if (mine !== touches) return;
        markTouch(parcel ? event.lngLat : null);
        select(parcel);
      }, (error) => {
        if (mine !== touches) return;
        console.warn('the agency’s map does not say which parcel is here', error?.message ?? error);
        markTouch(null);
        select(null);
      });
      return;
    }
    const touched = fillLayers.length ? map.queryRenderedFeatures(event.point, { layers: fillLayers }) : [];
    let parcel = null;
    if (touched.length) {
      const ref = touched[0].properties?.ref;
      parcel = (ref ? readParcel({ ref }) : null)
        ?? { ...parcelOf(touched[0].properties), area: 0, bounds: null, inside: null, buildings: [] };
    }
    mark(parcel?.ref ? { ref: parcel.ref } : null, parcel?.buildings ?? []);
    select(parcel);
  });


  /**
   * Resolves once the parcels' tiles of the view are in (the street map's own tiles and labels
   * are not waited for: the parcel is read from the parcels' tiles alone).
   */
  function parcelsIn() {
    const sources = covered.filter((area) => !area.wms).map((area) => area.source);
    return new Promise((resolve) => {
      const ready = () => sources.every((source) => map.isSourceLoaded(source));
      const limit = setTimeout(done, IDLE_LIMIT);
      // Only a frame drawn after the move has asked for the tiles of the new view.
      let drawn = false;
      function check() {
        if (drawn && ready()) done();
      }
      function rendered() {
        drawn = true;
        check();
      }
      function done() {
        clearTimeout(limit);
        map.off('sourcedata', check);
        map.off('render', rendered);
        map.off('idle', done);
        resolve();
      }
      map.on('sourcedata', check);
      map.on('render', rendered);
      map.once('idle', done);
      map.triggerRepaint();
    });

  }

  // ---- places of the map's municipalities

  const places = new Map();

  /** Without the maker's service the built-in list names the municipality; it has no sheets. */
  async function listed(key) {
    const comune = (await loadComuni()).find((c) => c.code === key);
    return comune ? { code: comune.code, name: comune.name, province: comune.province, sheets: [] } : null;
  }

  function place(code) {
    const key = String(code ?? '').trim().toUpperCase();
    if (!places.has(key)) {
      const path = `/v1/comuni/${encodeURIComponent(key)}`;
      const asking = asked.wms ? listed(key) : serviceJson(cadastreUrl(path), path);
      places.set(key, asking);
      // A failure is never kept: the next call asks again.
      asking.catch(() => { if (places.get(key) === asking) places.delete(key); });
    }
    return places.get(key);
  }

  // ---- the pin of a place found

  let pin = null;
  function unpin() {
    pin?.remove();
    pin = null;
    pinnedAddress = false;
    creditAddresses();
  }

  function show(found) {
    unpin();
    if (!found?.center) return;
    pinnedAddress = true;
    creditAddresses();

    pin = new lib.Marker({ color: colours.pin ?? colours.selected }).setLngLat(found.center).addTo(map);
    if (validBox(found.bounds)) map.fitBounds(found.bounds, { padding: 40, maxZoom: 17, animate: false });
    else map.jumpTo({ center: found.center, zoom: 17 });
  }

  function fit(bounds) {
    unpin();
    if (validBox(bounds)) map.fitBounds(bounds, { padding: 40, animate: false });
  }

  /** Fails with `MAP_NOT_LOADED` while the parcels' areas are missing (after asking them again). */
  async function focus(target) {
    if (areasFailed && !(await retryAreas())) throw new ServiceError('MAP_NOT_LOADED', 'map: the parcels are not loaded');
    if (asked.wms) throw new ServiceError('MAP_NO_SEARCH', 'map: the agency’s map cannot be searched');
    const municipality = await place(target?.comune);
    const box = sheetBounds(municipality, target);
    if (!box) return false;
    mark(target);
    const frame = map.cameraForBounds(box, { padding: 40 });
    map.jumpTo({ center: frame?.center ?? [(box[0] + box[2]) / 2, (box[1] + box[3]) / 2], zoom: Math.max(frame?.zoom ?? 0, 14) });
    await parcelsIn();
    const first = readParcel(target);
    if (!first) {
      mark(null);
      return false;
    }
    // Chosen at once from the sheet's view; up close the outline is the detailed one, and the
    // area and the buildings are measured again on it when its tiles are in.
    map.fitBounds(first.bounds, { padding: 90, maxZoom: 18, animate: false });
    mark({ ref: first.ref });
    select(first);
    await parcelsIn();
    const parcel = readParcel({ ...target, ref: first.ref });
    if (parcel && chosenNow === first.ref) {
      mark({ ref: parcel.ref }, parcel.buildings);
      select(parcel);
    }
    return true;
  }

  // ---- tilting and north, only with buildings

  const removers = [];
  if (buildingSources.length) {
    let tilted = false;
    const group = document.createElement('div');
    group.className = 'maplibregl-ctrl maplibregl-ctrl-group map-tilt';
    const north = document.createElement('button');
    north.type = 'button';
    north.className = 'map-north';
    north.setAttribute('aria-label', 'Nord in alto');
    north.dataset.tip = 'Nord in alto';
    const needle = arrow();
    north.append(needle);
    const tilt = document.createElement('button');
    tilt.type = 'button';
    tilt.className = 'map-3d';
    tilt.textContent = '3D';
    tilt.setAttribute('aria-label', 'Vista 3D');
    tilt.dataset.tip = 'Vista 3D';
    tilt.setAttribute('aria-pressed', 'false');
    group.append(north, tilt);

    const bearingShown = () => {
      const bearing = map.getBearing();
      north.hidden = Math.abs(bearing) < 0.5;
      needle.style.transform = `rotate(${-bearing}deg)`;
    };
    bearingShown();
    map.on('rotate', bearingShown);

    north.addEventListener('click', () => map.easeTo({ bearing: 0 }));
    tilt.addEventListener('click', () => {
      tilted = !tilted;
      tilt.setAttribute('aria-pressed', String(tilted));
      for (const source of buildingSources) {
        map.setPaintProperty(`${source}-volume`, 'fill-extrusion-height', buildingHeight(tilted));
        map.setPaintProperty(`${source}-volume`, 'fill-extrusion-opacity', tilted ? TILTED_OPACITY : FLAT_OPACITY);
      }
      if (tilted) {
        map.dragRotate.enable();
        map.touchZoomRotate.enableRotation();
        const zoom = map.getZoom();
        map.easeTo({ pitch: TILT, bearing: map.getBearing(), ...(zoom >= PARCEL_ZOOM && zoom < TILT_ZOOM ? { zoom: TILT_ZOOM } : {}) });
      } else {
        map.dragRotate.disable();
        map.touchZoomRotate.disableRotation();
        map.easeTo({ pitch: 0, bearing: 0 });
      }
    });
    const narrow = (globalThis.innerWidth ?? Infinity) <= NARROW;
    const control = { onAdd: () => group, onRemove: () => group.remove() };
    map.addControl(control, narrow ? 'top-right' : 'bottom-right');
    removers.push(() => map.off('rotate', bearingShown));
  }

  return {
    get covered() { return !areasFailed; },
    /** Drawn from the agency's WMS: parcels can be touched, not looked for. */
    wms: asked.wms,
    /** The street map and the address search are off: no geo key, or one refused. */
    keyless: street.keyless,
    retry: retryAreas,
    /** Where the map's service says a first map opens (the demo's first sample parcel), or null. */
    start: () => startAt,

    addressCredit,
    destroy() {
      gone = true;
      clearTimeout(retryTimer);
      globalThis.removeEventListener?.('online', retryNow);
      touchMark?.remove();
      for (const remove of removers) remove();

      foldCredits.disconnect();
      container.removeEventListener('click', stopLinks, true);
      unpin();
      map.remove();
    },
    place,
    clear: () => mark(null),
    view: viewNow,
    show,
    fit,
    focus,
    /** The library's map, for the screen's tests and the bench only. */
    get library() { return map; },
  };
}

/**
 * Keeps the credits folded behind their button until the user presses it: the library
 * unfolds them by itself while the map loads, and each time it does so unasked they are folded
 * again.
 */
function keepCreditsFolded(container) {
  let wanted = false;
  const box = () => container.querySelector('.maplibregl-ctrl-attrib');
  const shown = (element) => element.classList.contains('maplibregl-compact-show');
  const fold = (element) => {
    element.classList.remove('maplibregl-compact-show');
    element.removeAttribute('open');
  };
  const watch = new MutationObserver(() => {
    const element = box();
    if (!element) return;
    if (shown(element) && !wanted) fold(element);
    else if (!shown(element)) wanted = false;
  });
  watch.observe(container, { subtree: true, attributes: true, attributeFilter: ['class', 'open'], childList: true });
  // In the capture phase, before the library's own toggle on the same press.
  const pressed = (event) => {
    const element = event.target instanceof Element && event.target.closest('.maplibregl-ctrl-attrib-button')?.parentElement;
    if (element) wanted = !shown(element);
  };
  container.addEventListener('click', pressed, true);
  const first = box();
  if (first) fold(first);
  return { disconnect: () => { watch.disconnect(); container.removeEventListener('click', pressed, true); } };
}
