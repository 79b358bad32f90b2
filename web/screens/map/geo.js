// What the map screen asks of the geo service: the address near a parcel chosen, kept while the
// application is open, and the places for the words typed, one request at a time.

import { serviceJson, geoOn, geoUrl } from '../../map/services.js';
import { placesOf, addressNearPath, addressLine } from '../../map/places.js';
import { writtenName } from '../../map/parcels.js';

export const ADDRESS_TIME = 10000;
export const PLACES_TIME = 15000;

const addresses = new Map();

function addressKey(parcel) {
  return parcel.ref || [parcel.comune, parcel.section, parcel.sheet, parcel.parcel].join('|');
}

function middle(box) {
  return Array.isArray(box) && box.length === 4 ? [(box[0] + box[2]) / 2, (box[1] + box[3]) / 2] : null;
}

async function fetchAddress(point) {
  try {
    return addressLine(await serviceJson(geoUrl(addressNearPath(point)), 'address', { timeout: ADDRESS_TIME }));
  } catch (error) {
    if (error?.status === 404) return '';
    throw error;
  }
}

/** The address of a parcel: asked once while the application is open; a failure is asked again. */
export function addressOf(parcel) {
  if (!geoOn()) return { now: '' };
  const key = addressKey(parcel);

  if (!addresses.has(key)) {
    const point = parcel.inside ?? middle(parcel.bounds);
    if (!point) return { now: '' };
    const asking = fetchAddress(point);
    addresses.set(key, { asking });
    asking.then((line) => addresses.set(key, { line }), (error) => {
      console.warn('address near the parcel not available', error?.message ?? error);
      addresses.delete(key);
    });
  }
  const kept = addresses.get(key);
  return 'line' in kept ? { now: kept.line } : { later: kept.asking };
}

let lastPlaces = null;
/** The request on its way, and the one waiting for it to end (at most one: newer words replace it). */
let sending = null;
let waiting = null;

const dropped = () => Object.assign(new Error('places: replaced by newer words'), { code: 'DROPPED' });

function sendPlaces(url) {
  const asking = lastPlaces?.url === url
    ? Promise.resolve(lastPlaces.places)
    : serviceJson(url, 'places', { timeout: PLACES_TIME }).then((answer) => {
      const places = placesOf(answer);
      lastPlaces = { url, places };
      return places;
    });
  sending = { url, asking };
  // The next request waits for this one to end, whatever its outcome; the caller hears of failures.
  asking.catch(() => {}).finally(() => {
    sending = null;
    const next = waiting;
    waiting = null;
    if (next) sendPlaces(next.url).asking.then(next.resolve, next.reject);
  });
  return sending;
}

/**
 * One request at a time, never the last one again: the service slows down, then turns away,
 * whoever opens many. A request still waiting to be sent is dropped (fails with `DROPPED`)
 * when newer words replace it, so the list answers the last thing typed.
 */
export function askPlaces(url) {
  if (!sending) return sendPlaces(url).asking;
  if (sending.url === url) return sending.asking;
  if (waiting?.url === url) return waiting.asking;
  waiting?.reject(dropped());
  const next = { url };
  next.asking = new Promise((resolve, reject) => Object.assign(next, { resolve, reject }));
  waiting = next;
  return next.asking;
}

const writtenLists = new WeakMap();
/** The list with its names as people write them; matching folds them as it folds the raw ones. */
export function writtenList(comuni) {
  if (!writtenLists.has(comuni)) writtenLists.set(comuni, comuni.map((c) => ({ ...c, name: writtenName(c.name) })));
  return writtenLists.get(comuni);
}

