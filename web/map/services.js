// The two outside services the map talks to, both run by the application's maker: the geo
// service (street map, address search; every request carries the application's key) and the
// cadastral-map service (parcel, sheet and building tiles, municipalities; no key).
// Their addresses and the key are settings of the build: the page is handed them once at start
// (`takeSettings`), before the map is first made. Without the maker's cadastral-map service the
// map draws the agency's own public map service (WMS); without a geo key the street map is a
// keyless public style when one is set, else the plain ground, and addresses are not asked.

export const ADDRESS_CREDIT = 'Indirizzi: Istat, Agenzia delle Entrate, GeoNames, alcune regioni e comuni, CC BY 4.0';

const pageOrigin = (() => {
  const origin = globalThis.location?.origin;
  return typeof origin === 'string' && /^https?:\/\//.test(origin) ? origin : 'http://127.0.0.1';
})();

/**
 * Until the settings are handed over: the demo services that a development server mounts
 * beside the pages ("/demo-map", "/demo-geo"), with the demo key.
 */
export const DEMO_SERVICES = Object.freeze({
  mapService: `${pageOrigin}/demo-map`,
  geoService: `${pageOrigin}/demo-geo`,
  geoKey: 'zolvira_demo_key_0000000000000000000',
});

/** A failure of a service or of its settings, with a code like every failure. */
export class ServiceError extends Error {
  /** @param {string} code @param {string} message @param {number} [status] */
  constructor(code, message, status) {
    super(message);
    this.name = 'ServiceError';
    this.code = code;
    if (status !== undefined) this.status = status;
  }
}

export let GEO_SERVICE = '';
export let CADASTRE_SERVICE = '';
export let GEO_KEY = '';
/** The address search of the geo service ("/v1/addresses"); `places` hands it on. */
export let ADDRESSES_SERVICE = '';
const NO_WMS = Object.freeze({
  url: '', layers: '', queryLayers: '', infoFormat: '', attribution: 'Cartografia catastale © Agenzia delle Entrate, CC BY 4.0',
});
/**
 * The agency's public cadastral map (OGC WMS 1.3.0, keyless) as the shell hands it
 * (`cadastreWms`: the address, the layers drawn, the layer asked which parcel is at a touched
 * point, the format of that answer). Its published values are settings of the build, kept in
 * the shell's settings only; drawn only when no cadastral-map service is set.
 */
export let CADASTRE_WMS = NO_WMS;
/** A keyless public street map style (an address), drawn when there is no geo key; '' for none. */
export let STREET_STYLE = '';

/** Whether the geo service can be asked: its address and a key are set. */
export const geoOn = () => Boolean(GEO_SERVICE && GEO_KEY);

function baseAddress(value, name) {
  let url;
  try {
    url = new URL(String(value ?? '').trim());
  } catch {
    throw new ServiceError('BAD_SETTINGS', `${name}: not an address`);
  }
  if (url.protocol !== 'https:' && url.protocol !== 'http:') throw new ServiceError('BAD_SETTINGS', `${name}: not http(s)`);
  if (url.search || url.hash || url.username || url.password) throw new ServiceError('BAD_SETTINGS', `${name}: a base address only`);
  return url.href.replace(/\/+$/, '');
}

/**
 * Sets the addresses of the two services and the geo key (the keys of the shell's settings
 * file); a missing one keeps its value. Fails with `BAD_SETTINGS` and changes nothing when a
 * value is unusable.
 * @param {{mapService?: string, geoService?: string, geoKey?: string}} settings
 */
export function configureServices(settings = {}) {
  const geo = settings.geoService == null ? GEO_SERVICE : baseAddress(settings.geoService, 'geoService');
  const cadastre = settings.mapService == null ? CADASTRE_SERVICE : baseAddress(settings.mapService, 'mapService');
  const key = settings.geoKey == null ? GEO_KEY : String(settings.geoKey);
  // An empty key is no key: the geo service is left alone, the parcels are still drawn.
  if (key !== '' && !/^[A-Za-z0-9_-]{1,128}$/.test(key)) throw new ServiceError('BAD_SETTINGS', 'geoKey: letters, digits and underscores only');
  GEO_SERVICE = geo;
  CADASTRE_SERVICE = cadastre;
  GEO_KEY = key;
  ADDRESSES_SERVICE = `${GEO_SERVICE}/v1/addresses`;
}

configureServices(DEMO_SERVICES);

function wmsSettings(value) {
  if (value == null) return CADASTRE_WMS;
  if (typeof value !== 'object') throw new ServiceError('BAD_SETTINGS', 'cadastreWms: an object');
  const wms = { ...CADASTRE_WMS };
  if (value.url != null) wms.url = baseAddress(value.url, 'cadastreWms.url');
  for (const name of ['layers', 'queryLayers', 'infoFormat', 'attribution']) {
    if (value[name] == null) continue;
    const text = String(value[name]).trim();
    // Layer names and formats go into a query: plain names only.
    if (name !== 'attribution' && !/^[A-Za-z0-9_.,:/+-]{1,200}$/.test(text)) throw new ServiceError('BAD_SETTINGS', `cadastreWms.${name}: not a name`);
    wms[name] = text;
  }
  return Object.freeze(wms);
}

/**
 * The map settings handed by the shell, taken one by one: an unusable value is told and left
 * out, and the rest still holds, so that a wrong geo key never takes the parcels away. An
 * empty `mapService` means none: the agency's WMS is drawn instead.
 * @param {{mapService?: string, geoService?: string, geoKey?: string, cadastreWms?: object, streetStyle?: string}} settings
 * @returns {ServiceError[]} what was refused (by name, never by value)
 */
export function takeSettings(settings = {}) {
  const refused = [];
  const attempt = (apply) => {
    try {
      apply();
    } catch (error) {
      refused.push(error);
    }
  };
  attempt(() => configureServices({ geoService: settings.geoService }));
  if (settings.mapService != null) {
    if (String(settings.mapService).trim() === '') CADASTRE_SERVICE = '';
    else attempt(() => configureServices({ mapService: settings.mapService }));
  }
  if (settings.geoKey != null) {
    try {
      configureServices({ geoKey: settings.geoKey });
    } catch (error) {
      GEO_KEY = '';
      refused.push(error);
    }
  }
  attempt(() => { CADASTRE_WMS = wmsSettings(settings.cadastreWms); });
  if (settings.streetStyle != null) {
    attempt(() => { STREET_STYLE = String(settings.streetStyle).trim() === '' ? '' : new URL(baseAddress(settings.streetStyle, 'streetStyle')).href; });
  }
  return refused;
}

/**
 * The full address of a path on the geo service, with the query parameter `key` set.
 * @param {string} path beginning with "/", possibly with its own query
 */
export function geoUrl(path) {
  const url = new URL(`${GEO_SERVICE}${path}`);
  url.searchParams.set('key', GEO_KEY);
  return url.href;
}

/** The full address of a path on the cadastral-map service. @param {string} path */
export function cadastreUrl(path) {
  return `${CADASTRE_SERVICE}${path}`;
}

/**
 * Asks a service for JSON, without cookies or referrer; a status that is not ok fails with
 * "{path}: {status}".
 * @param {string} url @param {string} path what the failure names
 * @param {{timeout?: number, fetch?: typeof fetch}} [options]
 */
export async function serviceJson(url, path, { timeout = 0, fetch: fetchImpl = globalThis.fetch } = {}) {
  const init = { credentials: 'omit', referrerPolicy: 'no-referrer' };
  if (timeout) init.signal = AbortSignal.timeout(timeout);
  let answer;
  try {
    answer = await fetchImpl(url, init);
  } catch (error) {
    const late = error?.name === 'TimeoutError';
    throw new ServiceError(late ? 'TIMEOUT' : 'NETWORK', `${path}: ${late ? 'timeout' : error?.message ?? 'network'}`);
  }
  if (!answer.ok) throw new ServiceError('SERVICE', `${path}: ${answer.status}`, answer.status);
  try {
    return await answer.json();
  } catch {
    throw new ServiceError('SERVICE', `${path}: not JSON`);
  }
}
