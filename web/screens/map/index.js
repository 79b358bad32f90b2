// The map screen, the first place of the window: the map of the parcels filling the place, the
// hint to come closer, the card of the parcel chosen with its two ways to the portal, the places
// that the field at the top may mean while the map is shown, and the map opened on a unit of the
// results.

import { core, screens, state } from '../../frame/desktop.js';
import { el, notice, failed, removeToast, busy, WAIT_TIP } from '../../frame/kit.js';
import { sheetBounds, sheetNumber, municipalityBounds } from '../../map/parcels.js';
import { loadComuni, parseQuery, parcelChoices, sheetLabel } from '../../map/query.js';
import { placesUrl } from '../../map/places.js';
import { geoOn } from '../../map/services.js';
import { createKv } from '../../frame/platform.js';
import { card, cardOn, cardSays, renderParcel, isPlain, lowerFirst } from './card.js';
import { addressOf, askPlaces, writtenList } from './geo.js';

/** The application's own colours on the map: dark sage lines, the chosen parcel in sage, the pin in terracotta. */
export const PALETTE = Object.freeze({
  light: Object.freeze({
    parcel: '#3f5a3c', road: '#8a857a', water: '#7a8f86', sheet: '#5b574e', selected: '#3f5a3c', pin: '#b5532e',
    halo: '#faf7f0', ground: '#f3ebdd', building: '#b8ae9c', lowBuilding: '#e2dacb', selectedBuilding: '#c9a27a',
  }),
  dark: Object.freeze({
    parcel: '#a9c3a3', road: '#9a958a', water: '#7f9c92', sheet: '#d9d0bf', selected: '#a9c3a3', pin: '#e08a62',
    ground: '#1f2e22', building: '#5c6b5c', lowBuilding: '#3a4a3d', selectedBuilding: '#c99a6a',
  }),
});

const TEXT = Object.freeze({
  hint: 'Avvicina per vedere le particelle',
  firstHint: 'Scrivi un luogo, un indirizzo o una particella nel campo in alto',
  keyless: 'Mappa stradale e ricerca degli indirizzi non disponibili: le particelle restano sulla mappa.',
  notLoaded: 'La mappa delle particelle non è ancora caricata. Riprovo da solo tra poco.',
  mapFailed: 'Non riesco a mostrare la mappa.',
  areasFailed: 'Non riesco a caricare le particelle. Riprova tra poco.',
  seeking: 'Ricerca della particella sulla mappa',
  noMap: 'Mappa non disponibile per questo comune.',
  notFound: 'Particella non trovata sulla mappa.',
  signInForMap: 'Accedi per aprire la mappa.',
});

// ---- the place's elements

const view = document.getElementById('view-map');
const mapBox = el('div', { id: 'map', className: 'map' });
const hintLine = el('p', { id: 'map-hint', className: 'map-hint', role: 'status', hidden: true, textContent: TEXT.hint });
view?.append(mapBox, hintLine, card);

(function linkStyle() {
  const href = new URL('./map.css', import.meta.url).href;
  if ([...document.querySelectorAll('link[rel="stylesheet"]')].some((link) => link.href === href)) return;
  document.head.append(el('link', { rel: 'stylesheet', href }));
}());

// ---- the map

/** The map made, once it is made (for what must not wait for it); null otherwise. */
let mapNow = null;
cardOn(() => mapNow);
/** Where the map looked before it was made again, and the parcel to find on the new one. */
let lastView = null;
let again = null;
/** The old map being destroyed: a new one is never drawn into the element before it is gone. */
let destroying = Promise.resolve();
/** Raised each time the map is made again; searches on the old map are told through `replaced`. */
let generation = 0;
let onReplaced = [];
/** While the application itself goes to a parcel, a parcel chosen is not the user's touch. */
let appGoing = 0;
let notFoundToast = null;
let areasToast = null;
/** The quiet note that the street map and the addresses are off is told once. */
let keylessTold = false;

// ---- the first view: where the person left the map, kept on this device

const kv = createKv(() => globalThis.localStorage);
const VIEW_KEY = 'mapView';
const validView = (v) => Array.isArray(v?.center) && v.center.length === 2 && v.center.every(Number.isFinite) && Number.isFinite(v?.zoom);
let keptView = kv.get(VIEW_KEY, null);
if (!validView(keptView)) keptView = null;
let viewTimer = null;
function keepView(where) {
  keptView = { center: [Number(where.center[0].toFixed(5)), Number(where.center[1].toFixed(5))], zoom: Number(where.zoom.toFixed(2)) };
  // A pan is many moves: kept once it has rested a moment.
  clearTimeout(viewTimer);
  viewTimer = setTimeout(() => kv.set(VIEW_KEY, keptView), 500);
}

// The window opens on the map: what the map needs from the network and its library is asked
// now, while the other screens and the core start, and the map takes it when it is made.
if (state.view === 'map') {
  import('../../map/map.js').then(({ prepareMap }) => prepareMap(), (error) => console.warn('the map could not be prepared', error));
}

const replaced = (since) => new Promise((resolve) => {
  if (generation !== since) resolve(true);
  else onReplaced.push(resolve);
});

/** The demo's first view: its first sample parcel, framed, not chosen. */
async function startOnSample(map) {
  const start = await map.start?.();
  if (!start || mapNow !== map) return;
  const municipality = await map.place(start.comune).catch(() => null);
  const box = sheetBounds(municipality, start);
  if (box && mapNow === map) map.fit(box);
}

function open() {
  if (state.map) {
    // Back to the map: parcels that could not be had are asked again now.
    mapNow?.retry();
    return state.map;
  }

  const before = destroying;
  const making = (async () => {
    await before;
    const { createMap } = await import('../../map/map.js');
    const firstLaunch = !lastView && !keptView;
    let closer = false;
    // A first launch with nowhere to start: the hint to type a place, until the map is moved.
    const hintShown = () => {
      const first = firstLaunch && !moved;
      // Told after every move: the line is touched only when it changes.
      const words = first ? TEXT.firstHint : TEXT.hint;
      const hidden = !first && !closer;
      if (hintLine.textContent !== words) hintLine.textContent = words;
      if (hintLine.hidden !== hidden) hintLine.hidden = hidden;
    };
    let moved = false;
    let map = null;
    map = await createMap(mapBox, {
      palette: PALETTE,
      view: lastView ?? keptView ?? undefined,
      onSelect: (parcel) => chosen(parcel, map),
      onHint: (show) => {
        closer = show;
        hintShown();
      },
      onAreas: (drawn) => {
        if (drawn) {
          removeToast(areasToast);
          areasToast = null;
        } else if (state.map === making) {
          areasToast = notice(TEXT.areasFailed, 'error');
        }
      },
      onMove: (where) => {
        if (map) {
          moved = true;
          hintShown();
        }
        keepView(where);
      },
    });
    if (state.map !== making) {
      // Made again meanwhile: this one is already being replaced.
      return map;
    }
    mapNow = map;
    hintShown();
    if (map.keyless && !keylessTold) {
      keylessTold = true;
      notice(TEXT.keyless);
    }
    if (!map.covered && !areasToast) areasToast = notice(TEXT.areasFailed, 'error');
    const parcel = again;
    again = null;
    if (!parcel && firstLaunch && !appGoing && !moved) startOnSample(map);
    if (parcel) {
      appGoing += 1;
      map.focus(targetOf(parcel))
        .catch((error) => console.warn('the parcel chosen before is not on the new map', error))
        .finally(() => { appGoing -= 1; });
    }
    return map;
  })().catch((error) => {
    console.error('the map cannot be shown', error);
    if (state.map === making) state.map = null;
    notice(TEXT.mapFailed, 'error');
    return null;
  });
  state.map = making;
  return making;
}

/** Light and dark: the map is made again, with the ordinary parcel chosen kept. */
function remake() {
  const old = state.map;
  if (!old) return;
  state.map = null;
  mapNow = null;
  generation += 1;
  const waiting = onReplaced;
  onReplaced = [];
  for (const tell of waiting) tell(true);
  if (state.parcel && !isPlain(state.parcel)) {
    state.parcel = null;
    renderParcel();
  }
  again = state.parcel;
  destroying = (async () => {
    const map = await old;
    if (map) {
      lastView = map.view();
      map.destroy();
    }
    mapBox.replaceChildren();
  })().catch((error) => console.error('the old map did not go away cleanly', error));
  if (state.view === 'map') open();
}

globalThis.matchMedia?.('(prefers-color-scheme: dark)').addEventListener('change', remake);

function targetOf(parcel) {
  return {
    kind: 'parcel', ref: parcel.ref, comune: parcel.comune, section: parcel.section ?? '', sheet: parcel.sheet,
    annex: parcel.annex ?? '', parcel: parcel.parcel,
  };
}

/**
 * Goes to a parcel on the map shown, as the application: when the map is made again meanwhile
 * the old one never answers, and the search starts again on the new one if the map is still shown.
 * @returns {Promise<{found?: boolean, error?: any, gone?: boolean}>}
 */
async function focusShown(target) {
  for (;;) {
    const since = generation;
    const map = await open();
    if (!map) return { gone: true };
    if (generation !== since) {
      // Made again while it was being opened: that map is already on its way out.
      if (state.view === 'map') continue;
      return { gone: true };
    }
    appGoing += 1;
    const outcome = await Promise.race([
      map.focus(target).then((found) => ({ found }), (error) => ({ error })),
      replaced(since).then(() => ({ replaced: true })),
    ]);
    appGoing -= 1;
    if (!outcome.replaced) return outcome;
    if (state.view !== 'map') return { gone: true };
  }
}

// ---- a parcel chosen

function chosen(parcel, map) {
  if (parcel && appGoing === 0) {
    // What was looked for before is no longer what is shown.
    screens.nav?.setField('');
    map?.show();
  }
  state.parcel = parcel;
  cardSays('');
  if (parcel && !isPlain(parcel)) parcel.address = '';
  let later = null;
  if (parcel && isPlain(parcel)) {
    const address = addressOf(parcel);
    if ('now' in address) parcel.address = address.now;
    else later = address.later;
  }
  renderParcel();
  if (!parcel) return;
  later?.then((line) => {
    if (state.parcel !== parcel) return;
    parcel.address = line;
    renderParcel();
  }, () => {
    if (state.parcel !== parcel) return;
    parcel.address = '';
    renderParcel();
  });
  map?.place(parcel.comune).then((municipality) => {
    if (state.parcel !== parcel) return;
    parcel.place = municipality;
    renderParcel();
  }, (error) => console.warn('municipality of the map not available', error?.message ?? error));
}

// ---- places for the words typed

async function findPlaces(text) {
  let comuni = [];
  try {
    comuni = writtenList(await loadComuni());
  } catch (error) {
    console.warn('list of municipalities not available', error?.message ?? error);
  }
  const query = parseQuery(text, comuni);
  const sheets = query.kind === 'comune'
    ? query.comuni.map((c) => ({ name: `${c.name} (${c.province})`, detail: '', target: { kind: 'comune', comune: c.code, name: c.name } }))
    : parcelChoices(query).map((choice) => ({ name: choice.label, detail: choice.detail, target: choice.target }));
  // The municipality of a sheet or parcel offered is asked now: choosing it then waits for less.
  if (mapNow && !mapNow.wms) {
    for (const code of new Set(sheets.slice(0, 3).map((place) => place.target.comune))) mapNow.place(code).catch(() => {});
  }
  const near = mapNow?.view() ?? lastView ?? null;
  const url = geoOn() ? placesUrl(text, near) : null;

  // Without a geo key no address is asked: with nothing else to offer, the field says so.
  if (!url) return { places: sheets, failed: !geoOn() && sheets.length === 0 && placesUrl(text) !== null };
  try {
    return { places: [...sheets, ...await askPlaces(url)], failed: false };
  } catch (error) {
    if (error?.code === 'DROPPED') return { places: sheets, failed: false };
    console.warn('address search not available', error?.message ?? error);
    return { places: sheets, failed: sheets.length === 0 };
  }
}

/** A municipality framed: its sheets on the map, else where the geo service puts its name. */
async function goToMunicipality(map, target) {
  const municipality = await map.place(target.comune).catch(() => null);
  const box = municipalityBounds(municipality);
  if (box) {
    map.fit(box);
    return;
  }
  const url = geoOn() ? placesUrl(target.name ?? '', null) : null;
  const found = url ? await askPlaces(url).catch(() => []) : [];
  if (found[0]) map.show(found[0]);
  else notFoundToast = notice(TEXT.noMap, 'error');
}

/** The words for a sheet or parcel search that failed before the parcel could be looked for. */
function searchFailure(error) {
  if (error?.code === 'MAP_NOT_LOADED') return TEXT.notLoaded;
  // The municipality is not on the map (its record answers 404), or the map cannot be searched.
  return TEXT.noMap;
}

async function goToTarget(target) {
  removeToast(notFoundToast);
  notFoundToast = null;
  const map = await open();
  if (!map) return;
  map.clear();
  state.parcel = null;
  renderParcel();
  if (target.kind === 'comune') {
    await goToMunicipality(map, target);
    return;
  }
  const words = lowerFirst(sheetLabel(target));
  if (target.kind === 'parcel') {
    notice(TEXT.seeking, 'busy');
    const outcome = await focusShown(target);
    if (outcome.gone) {
      notice(null);
      return;
    }
    if (outcome.error) {
      console.warn('parcel not looked for on the map', outcome.error?.message ?? outcome.error);
      notFoundToast = notice(searchFailure(outcome.error), 'error');
    } else if (outcome.found) notice(null);
    else notFoundToast = notice(`Non trovo ${words} sulla mappa. Se il foglio ha degli allegati, aggiungi la lettera dopo il foglio (per esempio 145 A 12).`, 'error');
    return;
  }
  map.retry();
  const municipality = map.wms ? null : await map.place(target.comune).catch((error) => {
    console.warn('municipality of the map not available', error?.message ?? error);
    return null;
  });
  if (!municipality) {
    notFoundToast = notice(TEXT.noMap, 'error');
    return;
  }
  const box = sheetBounds(municipality, target);
  if (!box) notFoundToast = notice(`Sulla mappa non c’è il ${words}.`, 'error');
  else map.fit(box);
}

async function goToPlace(place) {
  screens.nav?.go({ view: 'map' });
  if (place?.target) {
    await goToTarget(place.target);
    return;
  }
  const map = await open();
  map?.show(place);
}

function forgetPlace() {
  if (mapNow) mapNow.show();
  else state.map?.then((map) => map?.show());
}

// ---- the map opened on a unit of the results

async function showProperty(p, button) {
  const result = state.result;
  if (result?.mode !== 'property') {
    // Only the reserved area tells where a unit found by subject is.
    if (core.portalBusy()) {
      notice(WAIT_TIP);
      return;
    }
    if (state.session !== 'ready') {
      notice(TEXT.signInForMap, 'session');
      return;
    }
  }
  let code;
  if (button) busy(button, true);
  try {
    code = await core.comuneCode(p, result);
  } catch (error) {
    failed(error);
    return;
  } finally {
    if (button) busy(button, false);
  }
  if (!code) {
    if (state.session === 'ready') notice(TEXT.noMap, 'error');
    return;
  }
  screens.nav?.go({ view: 'map', from: 'Risultati' });
  screens.nav?.setField('');
  forgetPlace();
  notice(TEXT.seeking, 'busy');
  const sheet = sheetNumber(String(p.sheet ?? '').split('/').pop());
  const target = { kind: 'parcel', comune: code, section: p.section ?? '', sheet, annex: '', parcel: sheetNumber(p.parcel) };
  const outcome = await focusShown(target);
  if (outcome.gone) notice(null);
  else if (outcome.error) notice(searchFailure(outcome.error), 'error');

  else if (outcome.found) notice(null);
  else notice(TEXT.notFound, 'error');
}

screens.map = { open, renderParcel, findPlaces, goToPlace, forgetPlace, showProperty };
