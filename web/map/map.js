// The map of the cadastral parcels over the street map, drawn by MapLibre GL JS: touching a
// parcel, going to a parcel, a sheet or a place, the buildings on a parcel, tilting and north.
// The library (over a megabyte, with its worker) is loaded only when the first map is made.

import { ADDRESS_CREDIT, CADASTRE_WMS, ServiceError, cadastreUrl, serviceJson } from './services.js';
import { loadComuni } from './query.js';
import { keep } from './reach.js';
import { buildingsOn } from './buildings.js';
import { SAMPLES, SAMPLE_SIDE, ENOUGH, drawnSide, specks, movedFar } from './density.js';
import { parcelOf, parcelFilter, chosenRef, sheetBounds, piecesArea, piecesBounds, insidePoint, parcelOfReference } from './parcels.js';
import {
  ITALY, MIN_ZOOM, MAX_ZOOM, PARCEL_ZOOM, BUILDING_ZOOM, CADASTRE_CREDIT, INFO_BOX, PARCEL_FILL_OPACITY, PARCEL_LINE_OPACITY,
  coloursOf, plainGround, cadastreLayers, buildingLayer, wmsTiles, wmsInfoUrl, overlaps, validBox,
} from './layers.js';
import { stage, themeNow, askAreas, askedFor } from './asking.js';
import { addTilt, keepCreditsFolded } from './controls.js';

export {
  ITALY, MIN_ZOOM, MAX_ZOOM, PARCEL_ZOOM, BUILDING_ZOOM, COLOURS, coloursOf, cadastreLayers, buildingLayer, wmsTiles, wmsInfoUrl, mercator,
} from './layers.js';
export { prepareMap } from './asking.js';

/** Waiting for the map to settle never hangs a caller for ever. */
const IDLE_LIMIT = 20000;
/** The pauses before the covered areas are asked again after a failure: growing, to a ceiling. */
export const RETRY_PAUSES = Object.freeze([3000, 6000, 12000, 24000, 48000, 60000]);
const WMS_INFO_TIME = 10000;

const UI_WORDS = {
  'NavigationControl.ZoomIn': 'Avvicina',
  'NavigationControl.ZoomOut': 'Allontana',
  'AttributionControl.ToggleAttribution': 'Fonti dei dati',
};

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
  // Whether the parcels in view are specks (drawn as the sheets alone), where that was measured,
  // and whether it is to be measured again when the map next rests.
  let speckled = false;
  let measured = null;
  let measureDue = true;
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
    onHint(speckled || covered.some((area) => zoom < area.minzoom && (!area.bounds || overlaps(area.bounds, seen))));
  }

  // ---- parcels too small to draw: measured when the map rests, never while it moves

  /** Samples a few squares of the view; the fill layers stay queryable at opacity 0. */
  function measureParcels() {
    measureDue = false;
    const layers = fillLayers.filter((layer) => map.getLayer(layer));
    const width = canvas.clientWidth;
    const height = canvas.clientHeight;
    const center = map.getCenter();
    // The size is kept: reading it while the map moves would lay the page out on every frame.
    measured = { zoom: map.getZoom(), center: [center.lng, center.lat], width, height };
    const sides = [];
    const half = SAMPLE_SIDE / 2;
    for (const [fx, fy] of layers.length ? SAMPLES : []) {
      const [x, y] = [width * fx, height * fy];
      for (const feature of map.queryRenderedFeatures([[x - half, y - half], [x + half, y + half]], { layers })) {
        sides.push(drawnSide(feature.geometry, (point) => map.project(point)));
      }
      if (sides.length >= ENOUGH) break;
    }
    const now = specks(sides);
    if (now === speckled) return;
    speckled = now;
    for (const { source, wms } of covered) {
      if (wms || !map.getLayer(`${source}-fill`)) continue;
      map.setPaintProperty(`${source}-fill`, 'fill-opacity', now ? 0 : PARCEL_FILL_OPACITY);
      map.setPaintProperty(`${source}-line`, 'line-opacity', now ? 0 : PARCEL_LINE_OPACITY);
    }
    hint();
  }
  map.on('moveend', () => {
    if (measureDue || !measured) return;
    const at = map.project(measured.center);
    const { width, height } = measured;
    measureDue = movedFar({ zoom: measured.zoom, x: at.x, y: at.y }, { zoom: map.getZoom(), x: width / 2, y: height / 2 }, width);
  });
  // New parcel tiles may hold smaller parcels than those measured.
  map.on('sourcedata', (event) => {
    if (event.tile && typeof event.sourceId === 'string' && event.sourceId.startsWith('cadastre-')) measureDue = true;
  });
  map.on('idle', () => {
    if (measureDue) measureParcels();
  });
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
  if (buildingSources.length) removers.push(addTilt(map, buildingSources));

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
