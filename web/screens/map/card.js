// The card of the parcel chosen on the map: where it is, its address and size, the buildings on
// it, and its two ways to the portal ("Unità e rendite" and the visura of the map), with the
// reasons why one cannot be used now.

import { core, screens, state } from '../../frame/desktop.js';
import { el, icon, notice, failed, busy, because, tip, WAIT_TIP, BLOCKED_TIP } from '../../frame/kit.js';
import { SESSION_TEXT, dateOnly } from '../../frame/view.js';
import { propertyKey } from '../../core/listing.js';
import { jobKey } from '../../core/core.js';
import { latestVisura } from '../../core/history.js';
import { placeName, provincialParcelTitle, formatArea } from '../../map/parcels.js';
import { sheetLabel } from '../../map/query.js';
import { describeBuildings } from '../../map/buildings.js';

export const PROVINCIAL = Object.freeze({ TN: 'Provincia autonoma di Trento', BZ: 'Provincia autonoma di Bolzano' });

const TEXT = Object.freeze({
  digging: 'Scavo negli archivi…',
  needsAccess: 'Per le unità di questa particella serve l’accesso.',
  notOnline: 'Per questa provincia le unità non sono disponibili online.',
  complete: 'Scegli provincia e comune, poi cerca.',
  lookingUp: 'Cerco l’indirizzo…',
  units: 'Unità e rendite',
  visura: 'Visura della mappa',
  openVisura: 'Apri la visura della mappa',
});

export const lowerFirst = (text) => (text ? text[0].toLowerCase() + text.slice(1) : text);
export const isProvincial = (parcel) => parcel?.cadastre === 'TN' || parcel?.cadastre === 'BZ';
export const isPlain = (parcel) => parcel?.kind === 'parcel';

/** The map shown, once it is made; the screen says which. */
let shownMap = () => null;
/** Tells the card where the map shown is. */
export function cardOn(mapShown) {
  shownMap = mapShown;
}

let cardError = '';
/** The reason shown on the card for what failed on it; emptied when another parcel is chosen. */
export function cardSays(text) {
  cardError = text;
}

const view = document.getElementById('view-map');
const ui = {
  card: el('section', { id: 'parcel-card', className: 'parcel-card', 'aria-label': 'Particella', hidden: true }),
  close: el('button', { type: 'button', className: 'icon compact parcel-close', 'aria-label': 'Chiudi', 'data-tip': 'Chiudi' }, icon('close')),
  over: el('p', { id: 'parcel-over', className: 'parcel-over' }),
  title: el('h2', { id: 'parcel-title', className: 'parcel-title' }),
  detail: el('p', { id: 'parcel-detail', className: 'parcel-detail' }),
  note: el('p', { id: 'parcel-note', className: 'parcel-note', hidden: true }),
  error: el('p', { id: 'parcel-error', className: 'parcel-error', role: 'alert', hidden: true }),
  units: el('button', { id: 'parcel-units', type: 'button', className: 'compact', textContent: TEXT.units }),
  visura: el('button', { id: 'parcel-visura', type: 'button', className: 'compact' },
    el('span', { className: 'swap', dataset: { alt: TEXT.openVisura }, textContent: TEXT.visura })),
};
ui.card.append(
  el('div', { className: 'parcel-head' }, [ui.over, ui.close]),
  ui.title, ui.detail, ui.note, ui.error,
  el('div', { className: 'parcel-actions' }, [ui.units, ui.visura]),
);
/** The card, for the screen to put over the map. */
export const card = ui.card;

function municipalityText(parcel) {
  const place = parcel.place;
  if (isProvincial(parcel)) {
    if (!place) return '';
    const name = placeName(place.name);
    const within = place.municipality ? placeName(place.municipality) : '';
    return `C.C. ${name}${within && within !== name ? ` (${within})` : ''}`;
  }
  return place ? placeName(place.name) : parcel.comune ?? '';
}

function whichParcel(parcel) {
  if (isProvincial(parcel)) return provincialParcelTitle(parcel.parcel);
  if (isPlain(parcel)) return sheetLabel({ sheet: parcel.sheet, annex: parcel.annex ?? '', parcel: parcel.parcel }).replaceAll(', ', ' · ');
  return `Foglio ${parcel.sheet}`;
}

/** The property of the visura of the map of a parcel, once the map has told its province. */
function mapProperty(parcel) {
  const province = String(parcel?.place?.province ?? '').toUpperCase();
  if (!isPlain(parcel) || isProvincial(parcel) || !province || PROVINCIAL[province]) return null;
  return {
    registry: 'T',
    provinceCode: province,
    municipality: parcel.place.name,
    municipalityCode: parcel.comune,
    section: parcel.section ?? '',
    sheet: parcel.sheet,
    parcel: parcel.parcel,
    sub: '',
  };
}

const sameParcel = (a, b) => Boolean(a && b) && (a === b || (a.ref && a.ref === b.ref));
const noAnswer = () => (core.reachable() ? null : SESSION_TEXT[state.session] ?? SESSION_TEXT.unreachable);

function renderUnits(parcel) {
  const shown = isPlain(parcel) && !isProvincial(parcel);
  ui.units.hidden = !shown;
  if (!shown) return;
  const working = sameParcel(state.parcelBusy, parcel);
  busy(ui.units, working);
  because(ui.units, working ? false : noAnswer() ?? (core.portalBusy() ? WAIT_TIP : false));
}

function renderVisura(parcel) {
  const property = mapProperty(parcel);
  ui.visura.hidden = !property;
  if (!property) return null;
  const label = ui.visura.querySelector('.swap');
  const kept = latestVisura(state.history?.visure, propertyKey(property), 'map');
  if (kept) {
    label.dataset.show = 'alt';
    busy(ui.visura, false);
    because(ui.visura, false);
    tip(ui.visura, `Visura del ${dateOnly(kept.at)}`);
    return null;
  }
  delete label.dataset.show;
  if (ui.visura.dataset.tip?.startsWith('Visura del ')) tip(ui.visura, '');
  const job = state.jobs?.[jobKey(property, 'map')];
  const working = job?.state === 'loading' || job?.state === 'queued';
  busy(ui.visura, working);
  let reason = false;
  if (!working) {
    reason = noAnswer()
      ?? (state.session === 'ready' && core.blockedMessage() ? BLOCKED_TIP : null)
      ?? (core.portalBusy() ? WAIT_TIP : false);
  }
  because(ui.visura, reason);
  return job?.state === 'error' ? job.error : null;
}

export function renderParcel() {
  const parcel = state.parcel;
  ui.card.hidden = !parcel;
  view?.classList.toggle('card-open', Boolean(parcel));
  shownMap()?.addressCredit(Boolean(parcel?.address));
  if (!parcel) return;

  const plain = isPlain(parcel);
  const which = whichParcel(parcel);
  const asking = plain && parcel.address === undefined;
  let title = which;
  if (parcel.kind === 'road') title = 'Strada';
  else if (parcel.kind === 'water') title = 'Acqua';
  else if (asking) title = TEXT.lookingUp;
  else if (parcel.address) title = parcel.address;
  ui.title.textContent = title;
  ui.title.classList.toggle('muted', asking);
  const titleSaysIt = title === which;
  ui.over.textContent = [municipalityText(parcel), titleSaysIt ? '' : lowerFirst(which)].filter(Boolean).join(' · ');

  const area = parcel.area > 0 ? `circa ${formatArea(parcel.area).replace(/ /g, '\u00a0')}` : '';
  const built = plain ? describeBuildings(parcel.buildings) : '';
  const detail = [area, built ? `${built} (dalla mappa)` : ''].filter(Boolean).join(' · ');
  ui.detail.textContent = detail;
  ui.detail.hidden = !detail;

  const provincial = isProvincial(parcel) ? PROVINCIAL[parcel.cadastre] : '';
  ui.note.textContent = provincial
    ? `Qui il catasto è della ${provincial}: unità, rendite e proprietari si consultano sui suoi servizi.` : '';
  ui.note.hidden = !provincial;

  renderUnits(parcel);
  const visuraError = renderVisura(parcel);
  const error = cardError || visuraError || '';
  ui.error.textContent = error;
  ui.error.hidden = !error;
}

ui.close.addEventListener('click', () => {
  shownMap()?.clear();
  state.parcel = null;
  renderParcel();
});

// ---- the visura of the map

function access(run) {
  if (typeof screens.session?.access === 'function') return screens.session.access(run);
  return core.withAccess(run);
}

function openVisura(record) {
  const door = screens.search?.openVisura;
  if (typeof door !== 'function') {
    console.error('the viewer is not there to open the visura of the map');
    return;
  }
  door(record);
}

ui.visura.addEventListener('click', () => {
  const parcel = state.parcel;
  const property = mapProperty(parcel);
  if (!property) return;
  const kept = latestVisura(state.history?.visure, propertyKey(property), 'map');
  if (kept) {
    openVisura(kept);
    return;
  }
  access(async () => {
    cardError = '';
    const asked = core.requestVisura(property, 'map');
    renderParcel();
    const record = await asked;
    if (state.parcel === parcel) renderParcel();
    if (record && record !== 'cancelled') openVisura(record);
    return record;
  });
});

// ---- "Unità e rendite"

ui.units.addEventListener('click', async () => {
  const parcel = state.parcel;
  if (!parcel) return;
  state.parcelBusy = parcel;
  cardError = '';
  renderParcel();
  try {
    if (core.portalBusy()) return;
    const text = describeBuildings(parcel.buildings);
    state.built = text ? { comune: parcel.comune, sheet: parcel.sheet, parcel: parcel.parcel, text } : null;
    notice(TEXT.digging, 'busy');
    let place = parcel.place ?? null;
    const map = shownMap();
    if (!place && map) {
      place = await map.place(parcel.comune).catch((error) => {
        console.warn('municipality of the map not available', error?.message ?? error);
        return null;
      });
    }
    let answer;
    try {
      answer = await core.searchParcel({
        province: place?.province ?? '', comune: parcel.comune, section: parcel.section ?? '', sheet: parcel.sheet, parcel: parcel.parcel,
      });
    } catch (error) {
      failed(error);
      return;
    }
    notice(null);
    if (!answer) {
      if (core.state.failures?.property && state.view === 'map') screens.nav?.go({ view: 'search', mode: 'property', from: 'Mappa' });
      return;
    }
    if ('needsAccess' in answer) {
      if (state.parcel === parcel) cardError = answer.needsAccess ? TEXT.needsAccess : TEXT.notOnline;
      return;
    }
    if (answer.incomplete) {
      const known = answer.incomplete;
      screens.nav?.go({ view: 'search', mode: 'property', from: 'Mappa' });
      screens.search?.fillForm({
        mode: 'property',
        query: { office: known.office ?? '', municipality: '', registry: 'F', section: '', sheet: known.sheet ?? parcel.sheet, parcel: known.parcel ?? parcel.parcel, sub: '' },
      });
      screens.search?.formMessage('property-message', TEXT.complete);
      return;
    }
    if (answer.result) {
      if (state.view !== 'map') return;
      screens.nav?.go({ view: 'search', mode: 'property', from: 'Mappa' });
      screens.nav?.setField('');
      screens.search?.fillForm({ mode: 'property', query: answer.result.query });
    }
  } finally {
    state.parcelBusy = null;
    renderParcel();
  }
});
