// The address search of the geo service: the address of a request and how its answers are
// read. Pure functions: the map screen sends the requests.

import { geoUrl } from './services.js';

export { ADDRESSES_SERVICE } from './services.js';

/** Within this many metres the nearest address is the parcel's own; farther it is only near. */
const NEAR_METRES = 60;

const text = (value) => (value == null ? '' : String(value).trim());
const words = (query) => text(query).replace(/\s+/g, ' ');

/** A coordinate rounded to three decimals (about a hundred metres), without trailing zeros. */
const rounded = (value) => String(Math.round(Number(value) * 1000) / 1000 + 0);

function lonLat(center) {
  if (Array.isArray(center)) return center;
  if (center && typeof center === 'object') return [center.lng ?? center.lon, center.lat];
  return null;
}

/**
 * The address of the search for the typed words, or null when they are fewer than three
 * characters. Nearby places come first: where the map looks is sent, rounded.
 * @param {string} query
 * @param {{center: [number, number], zoom: number}|null} [near]
 */
export function placesUrl(query, near) {
  const q = words(query);
  if (q.length < 3) return null;
  const params = new URLSearchParams({ q });
  const center = lonLat(near?.center);
  if (center && Number.isFinite(Number(center[0])) && Number.isFinite(Number(center[1]))) {
    params.append('lon', rounded(center[0]));
    params.append('lat', rounded(center[1]));
    if (Number.isFinite(Number(near.zoom))) params.append('zoom', String(Math.floor(Number(near.zoom))));
  }
  // geoUrl adds the key, last.
  return geoUrl(`/v1/addresses?${params}`);
}

function pointOf(feature) {
  const geometry = feature?.geometry;
  if (geometry?.type !== 'Point') return null;
  const [lon, lat] = geometry.coordinates ?? [];
  return Number.isFinite(lon) && Number.isFinite(lat) ? [lon, lat] : null;
}

function boundsOf(extent) {
  if (!Array.isArray(extent) || extent.length !== 4 || !extent.every(Number.isFinite)) return null;
  const [west, north, east, south] = extent;
  return [west, south, east, north];
}

/**
 * The places of an answer of the address search, in its order.
 * @param {{features?: Array<object>}} collection a GeoJSON feature collection
 * @returns {Array<{name: string, detail: string, center: [number, number], bounds: number[]|null}>}
 */
export function placesOf(collection) {
  const places = [];
  const seen = new Set();
  for (const feature of collection?.features ?? []) {
    const p = feature?.properties ?? {};
    const street = text(p.street);
    const number = text(p.housenumber);
    // What stands at a street number (a shop, a theatre) is shown as the address it is at.
    const name = street && number ? '' : text(p.name);
    const address = [street, number].filter(Boolean).join(' ');
    const title = name || address;
    const center = pointOf(feature);
    if (text(p.countrycode).toUpperCase() !== 'IT' || !title || !center) continue;
    const city = text(p.city);
    const postcode = text(p.postcode);
    const candidates = [
      [address, address],
      [text(p.locality), text(p.locality)],
      [city, city && postcode ? `${postcode} ${city}` : city],
      [text(p.county), text(p.county)],
      [text(p.state), text(p.state)],
    ];
    const parts = [];
    const taken = [];
    for (const [value, written] of candidates) {
      // A county or a locality named as its city is a repeat.
      if (!value || value === title || taken.includes(value)) continue;
      taken.push(value);
      parts.push(written);
      if (parts.length === 2) break;
    }
    let detail = parts.join(', ');
    if (number && (p.precision === 'street' || p.precision === 'city')) detail += ' · posizione approssimata';
    const key = `${title}\n${detail}`;
    if (seen.has(key)) continue;
    seen.add(key);
    places.push({ name: title, detail, center, bounds: boundsOf(p.extent) });
  }
  return places;
}

/**
 * The path, on the geo service, of the address nearest a point; the key is added by `geoUrl`.
 * @param {[number, number]} point longitude, latitude
 */
export function addressNearPath(point) {
  const [lon, lat] = point;
  // Five decimals (about a metre) are plenty to tell an address within sixty metres.
  const fixed = (value) => String(Math.round(Number(value) * 1e5) / 1e5 + 0);
  return `/v1/addresses/near?${new URLSearchParams({ lon: fixed(lon), lat: fixed(lat) })}`;
}

/**
 * The nearest address in one line ("Via dei Calzaiuoli 5, 50122 Firenze"), or the empty text
 * when there is none; an address only near the point says so.
 * @param {{properties?: object}} feature
 */
export function addressLine(feature) {
  const p = feature?.properties ?? {};
  const street = text(p.street);
  if (!street) return '';
  const number = text(p.housenumber);
  const city = text(p.city);
  const postcode = text(p.postcode);
  const locality = text(p.locality);
  const town = postcode && city ? `${postcode} ${city}` : city;
  const line = [number ? `${street} ${number}` : street, locality && locality !== city ? locality : '', town]
    .filter(Boolean).join(', ');
  const distance = Number(p.distance);
  const near = !number || p.type === 'street' || (Number.isFinite(distance) && distance > NEAR_METRES);
  return near ? `Vicino a ${line}` : line;
}
