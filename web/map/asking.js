// What a map asks before it can be made: the map library (loaded the first time, with its worker
// started at once), the street map's style and its first glyphs, the list of building areas and
// the covered areas. All are asked together, and a window that opens on the map asks them early.

import { CADASTRE_SERVICE, CADASTRE_WMS, STREET_STYLE, ServiceError, cadastreUrl, geoOn, geoUrl, serviceJson } from './services.js';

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
export const stage = (name) => globalThis.performance?.mark?.(`map:${name}`);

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

export const themeNow = () => (globalThis.matchMedia?.('(prefers-color-scheme: dark)').matches ? 'dark' : 'light');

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

export function askAreas() {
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

export function askedFor(theme) {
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
