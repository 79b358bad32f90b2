// The map of the cadastral parcels over the street map, drawn by MapLibre GL JS: touching a
// parcel, going to a parcel, a sheet or a place, the buildings on a parcel, tilting and north.
// The library (over a megabyte, with its worker) is loaded only when the first map is made.

import { ADDRESS_CREDIT, cadastreUrl, geoUrl, serviceJson } from './services.js';
import { keep } from './reach.js';
import { buildingsOn } from './buildings.js';
import { parcelOf, parcelFilter, chosenRef, sheetBounds, piecesArea, piecesBounds, insidePoint } from './parcels.js';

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

/** The street map's style, or null when there is none (the map is then on the plain ground). */
async function streetMap(theme) {
  const path = `/v1/basemap/styles/${theme}.json`;
  try {
    const style = await serviceJson(geoUrl(path), path);
    if (style && typeof style === 'object' && style.version === 8) return style;
    console.warn('street map: not a style');
  } catch (error) {
    console.warn('street map not available, plain ground', error?.message ?? error);
  }
  return null;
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
    if (got) warmGlyphs(got);
  });
  const buildings = serviceJson(cadastreUrl('/v1/buildings'), '/v1/buildings').catch((error) => {
    console.warn('building areas not available', error?.message ?? error);
    return null;
  });
  const areas = serviceJson(cadastreUrl('/v1/areas'), '/v1/areas').then((list) => ({ list }), (error) => ({ error }));
  return { theme, loading, style, buildings, areas };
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

/** The layers of a covered area, in drawing order. */
export function cadastreLayers(source, colours, { dark, fonts }) {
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
      id: id('sheet-names'), type: 'symbol', source, 'source-layer': 'sheets', minzoom: 13, maxzoom: 16.5,
      layout: {
        'text-field': ['concat', 'Fg. ', ['case', ['==', sheet, -1], ['to-string', ['get', 'foglio']], ['to-string', sheet]]],
        'text-font': ['Noto Sans Medium'],
        'text-size': 13,
      },
      paint: { 'text-color': colours.sheet, ...halo },
    }, {
      id: id('numbers'), type: 'symbol', source, 'source-layer': 'parcels', minzoom: 16.5,
      filter: ['all', ['!=', ['get', 'kind'], 'road'], ['!=', ['get', 'kind'], 'water']],
      layout: { 'text-field': ['to-string', ['get', 'particella']], 'text-font': ['Noto Sans Regular'], 'text-size': 11 },
      paint: { 'text-color': colours.parcel, ...halo },
    });
  }
  return layers;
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
 * @param {{onSelect?: Function, onHint?: Function, view?: {center: [number, number], zoom: number},
 *   palette?: {light?: object, dark?: object}}} [options]
 */
export async function createMap(container, { onSelect = () => {}, onHint = () => {}, view = null, palette = null } = {}) {
  const theme = themeNow();
  const dark = theme === 'dark';
  const colours = coloursOf(theme, palette);
  const asked = askedFor(theme);
  const [lib, street] = await Promise.all([asked.loading, asked.style]);
  const style = street ?? plainGround(colours);
  const fonts = Boolean(style.glyphs);

  const camera = view?.center ? { center: view.center, zoom: view.zoom } : { bounds: ITALY };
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

  const credits = new lib.AttributionControl({ compact: true, customAttribution: ADDRESS_CREDIT });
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
  const { list, error: areasError } = await asked.areas;
  if (areasError) console.error('cadastral areas not available', areasError);
  try {
    for (const area of list?.areas ?? []) {
      if (area?.id == null || !area.tiles) continue;
      const source = `cadastre-${area.id}`;
      map.addSource(source, {
        type: 'vector',
        tiles: Array.isArray(area.tiles) ? area.tiles : [area.tiles],
        ...(validBox(area.bounds) ? { bounds: area.bounds } : {}),
        ...(Number.isFinite(area.minzoom) ? { minzoom: area.minzoom } : {}),
        ...(Number.isFinite(area.maxzoom) ? { maxzoom: area.maxzoom } : {}),
        attribution: area.attribution ?? list.attribution ?? CADASTRE_CREDIT,
      });
      for (const layer of cadastreLayers(source, colours, { dark, fonts })) map.addLayer(layer);
      covered.push({ source, bounds: validBox(area.bounds) ? area.bounds : null, minzoom: area.minzoom ?? PARCEL_ZOOM });
    }
  } catch (error) {
    console.error('cadastral areas not available', error);
  }
  stage('areas');
  await loaded;
  stage('loaded');
  const fillLayers = covered.map(({ source }) => `${source}-fill`);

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
    const features = covered.flatMap(({ source }) => map.querySourceFeatures(source, { sourceLayer: 'parcels', filter }));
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
    for (const { source } of covered) {
      map.setFilter(`${source}-selected-fill`, filter);
      map.setFilter(`${source}-selected-line`, filter);
    }
    for (const { source, id } of lit) {
      if (source && map.getSource(source)) map.removeFeatureState({ source, sourceLayer: 'buildings', id }, 'selected');
    }
    lit = buildings.filter((b) => b.source).map(({ source, id }) => ({ source, id }));
    for (const { source, id } of lit) map.setFeatureState({ source, sourceLayer: 'buildings', id }, { selected: true });
  }

  const canvas = map.getCanvas();
  map.on('click', (event) => {
    const touched = fillLayers.length ? map.queryRenderedFeatures(event.point, { layers: fillLayers }) : [];
    let parcel = null;
    if (touched.length) {
      const ref = touched[0].properties?.ref;
      parcel = (ref ? readParcel({ ref }) : null)
        ?? { ...parcelOf(touched[0].properties), area: 0, bounds: null, inside: null, buildings: [] };
    }
    mark(parcel?.ref ? { ref: parcel.ref } : null, parcel?.buildings ?? []);
    onSelect(parcel);
  });
  for (const layer of fillLayers) {
    map.on('mouseenter', layer, () => { canvas.style.cursor = 'pointer'; });
    map.on('mouseleave', layer, () => { canvas.style.cursor = ''; });
  }

  function settled() {
    return new Promise((resolve) => {
      const limit = setTimeout(done, IDLE_LIMIT);
      function done() {
        clearTimeout(limit);
        map.off('idle', done);
        resolve();
      }
      map.once('idle', done);
      // A camera that did not change would draw nothing and never say it is idle.
      map.triggerRepaint();
    });
  }

  // ---- places of the map's municipalities

  const places = new Map();

  function place(code) {
    const key = String(code ?? '').trim().toUpperCase();
    if (!places.has(key)) {
      const path = `/v1/comuni/${encodeURIComponent(key)}`;
      const asking = serviceJson(cadastreUrl(path), path);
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
  }

  function show(found) {
    unpin();
    if (!found?.center) return;
    pin = new lib.Marker({ color: colours.pin ?? colours.selected }).setLngLat(found.center).addTo(map);
    if (validBox(found.bounds)) map.fitBounds(found.bounds, { padding: 40, maxZoom: 17, animate: false });
    else map.jumpTo({ center: found.center, zoom: 17 });
  }

  function fit(bounds) {
    unpin();
    if (validBox(bounds)) map.fitBounds(bounds, { padding: 40, animate: false });
  }

  async function focus(target) {
    const municipality = await place(target?.comune);
    const box = sheetBounds(municipality, target);
    if (!box) return false;
    mark(target);
    const frame = map.cameraForBounds(box, { padding: 40 });
    map.jumpTo({ center: frame?.center ?? [(box[0] + box[2]) / 2, (box[1] + box[3]) / 2], zoom: Math.max(frame?.zoom ?? 0, 14) });
    await settled();
    const first = readParcel(target);
    if (!first) {
      mark(null);
      return false;
    }
    map.fitBounds(first.bounds, { padding: 90, maxZoom: 18, animate: false });
    await settled();
    // Up close the outline is the detailed one, and the area is measured on it.
    const parcel = readParcel({ ...target, ref: first.ref }) ?? first;
    mark({ ref: parcel.ref }, parcel.buildings);
    onSelect(parcel);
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
    covered: covered.length > 0,
    destroy() {
      for (const remove of removers) remove();
      foldCredits.disconnect();
      container.removeEventListener('click', stopLinks, true);
      unpin();
      map.remove();
    },
    place,
    clear: () => mark(null),
    view() {
      const center = map.getCenter();
      return { center: [center.lng, center.lat], zoom: map.getZoom() };
    },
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
