// The archive: what the application keeps on this computer. The visure downloaded, with a
// panel showing the first page of the one chosen, and apart the searches made with their
// results; a field filters both as the user types.

import { core, screens, state } from '../frame/desktop.js';
import { readPdfPage } from '../frame/platform.js';
import { $, busy, confirmAction, el, icon, notice, tip, words } from '../frame/kit.js';
import { NOTHING_HERE, ruspoSays } from '../frame/ruspo.js';
import { KIND_NAME } from '../core/core.js';
import { archiveFilter, archiveView } from '../frame/view.js';
import { saveVisura, showVisura } from './viewer.js';

const TEXT = {
  note: 'Ricerche e visure restano su questo Mac, anche senza connessione.',
  storeFailed: 'Non riesco a salvare l’archivio.',
  exported: 'Ho copiato i PDF in una nuova cartella dentro Download.',
  exportFailed: 'Non riesco a copiare i PDF nella cartella Download.',
  cleared: 'Visure eliminate',
  noPreview: 'Anteprima non disponibile',
};

/** The width, in points, at which the first page is drawn for the panel. */
const PREVIEW_WIDTH = 420;

const pagesText = (n) => (n === 1 ? '1 pagina' : `${n} pagine`);

/** What the archive remembers while the window is open; nothing of it is stored. */
const look = { show: '', query: '', chosen: null, drawn: null };
/** Counts the first pages asked, so that a late one never draws over a newer choice. */
let reading = 0;

/** Links this screen's style sheet once (the page's own sheet holds only the frame and the kit). */
function linkStyle(name) {
  const href = new URL(`./${name}`, import.meta.url).href;
  if ([...document.querySelectorAll('link[rel="stylesheet"]')].some((link) => link.href === href)) return;
  document.head.append(el('link', { rel: 'stylesheet', href }));
}
linkStyle('archive.css');

// ---- the place's elements, built once

const place = $('view-archive');
const exportButton = el('button', { id: 'archive-export', type: 'button' }, [icon('download'), el('span', { textContent: 'Esporta PDF' })]);
const clearButton = el('button', { id: 'archive-clear', className: 'danger', type: 'button' }, [icon('trash'), el('span', { textContent: 'Elimina tutte le visure' })]);
const countOf = () => el('span', { className: 'archive-count' });
const visureCount = countOf();
const searchesCount = countOf();
const showVisure = el('button', { id: 'archive-show-visure', type: 'button', dataset: { show: 'visure' } },
  [el('span', { textContent: 'Visure e documenti' }), visureCount]);
const showSearches = el('button', { id: 'archive-show-searches', type: 'button', dataset: { show: 'searches' } },
  [el('span', { textContent: 'Ricerche' }), searchesCount]);
const find = el('input', {
  id: 'archive-find', type: 'search', placeholder: 'Cerca nell’archivio', 'aria-label': 'Cerca nell’archivio',
  autocomplete: 'off', spellcheck: false, autocapitalize: 'off', maxLength: 120,
});
const findClear = tip(el('button', { id: 'archive-find-clear', className: 'icon compact', type: 'button', 'aria-label': 'Cancella la ricerca', hidden: true }, icon('close')),
  'Cancella la ricerca');
const visureList = el('ul', { id: 'archive-visure', className: 'archive-list', 'aria-label': 'Visure' });
const searchesList = el('ul', { id: 'archive-searches', className: 'archive-list', 'aria-label': 'Ricerche' });
const listEmpty = el('div', { className: 'archive-list-empty' });
const main = el('div', { id: 'archive-main', className: 'archive-main' }, [visureList, searchesList, listEmpty]);

const panelTitle = el('h2', { className: 'visura-panel-title' });
const panelOwners = el('p', { className: 'visura-panel-owners' });
const panelMeta = el('p', { className: 'visura-panel-meta' });
const picture = el('div', { className: 'visura-picture', role: 'img', 'aria-label': 'Prima pagina della visura', dataset: { state: 'loading' } });
const openButton = el('button', { id: 'visura-open', className: 'primary', type: 'button', textContent: 'Apri la visura' });
const saveButton = el('button', { id: 'visura-save', type: 'button', textContent: 'Salva…' });
const deleteButton = el('button', { id: 'visura-delete', className: 'quiet danger', type: 'button', textContent: 'Elimina' });
const panel = el('aside', { id: 'visura-panel', className: 'visura-panel', 'aria-label': 'Visura scelta', hidden: true }, [
  panelTitle, panelOwners, panelMeta,
  // The actions above the picture stay in sight however tall the page is.
  el('div', { className: 'visura-panel-actions' }, [openButton, saveButton, deleteButton]),
  picture,
]);

const content = el('div', { id: 'archive-content', className: 'archive-content' }, [
  el('div', { className: 'archive-head' }, [
    el('p', { className: 'archive-note', textContent: words(TEXT.note) }),
    el('div', { className: 'archive-actions' }, [exportButton, clearButton]),
  ]),
  el('div', { className: 'archive-bar' }, [
    el('div', { className: 'archive-show', role: 'group', 'aria-labelledby': 'archive-show-title' }, [
      el('span', { id: 'archive-show-title', className: 'archive-show-title', textContent: 'Mostra' }),
      el('div', { className: 'segmented' }, [showVisure, showSearches]),
    ]),
    el('div', { className: 'archive-find' }, [icon('search'), find, findClear]),
  ]),
  el('div', { className: 'archive-body' }, [main, panel]),
]);
const empty = el('div', { id: 'archive-empty', className: 'archive-empty', hidden: true });
place.replaceChildren(content, empty);

// ---- drawing

const recordOf = (id) => state.history.visure.find((record) => record.id === id) ?? null;
const kindWords = (record, view) => (record?.kind === 'map' ? 'della mappa' : view.kind);
const ownerNames = (owners) => (owners ?? []).map((owner) => owner.name).filter(Boolean).join(', ');

function emptyList(kind, anyOfKind) {
  const typed = look.query.trim();
  if (anyOfKind) {
    return ruspoSays({
      pose: 'empty',
      line: NOTHING_HERE,
      detail: kind === 'visure' ? `Nessuna visura con «${typed}».` : `Nessuna ricerca con «${typed}».`,
    });
  }
  return kind === 'visure'
    ? ruspoSays({ pose: 'empty', line: 'Qui non ci sono ancora visure', detail: 'Le visure che richiedi vengono salvate qui, per riaprirle senza chiederle di nuovo.' })
    : ruspoSays({ pose: 'empty', line: 'Qui non ci sono ancora ricerche', detail: 'Qui ritrovi le ricerche fatte, con i risultati di allora.' });
}

function searchRow(view) {
  const entry = state.history.searches[view.index];
  const remove = tip(el('button', {
    className: 'icon archive-remove', type: 'button', 'aria-label': 'Elimina ricerca',
    onclick: () => deleteSearch(remove, entry),
  }, icon('trash')), 'Elimina ricerca');
  return el('li', { className: 'archive-row' }, [
    el('button', {
      className: 'archive-item', type: 'button',
      onclick: () => screens.search?.openSaved?.(entry, 'Archivio'),
    }, [
      icon(view.mode === 'property' ? 'grid' : 'person'),
      el('span', { className: 'archive-item-words' }, [
        el('strong', { className: 'archive-item-title', textContent: view.title }),
        el('span', { className: 'archive-item-detail', textContent: view.detail }),
      ]),
    ]),
    remove,
  ]);
}

function visuraRow(view) {
  const record = recordOf(view.id);
  const owners = ownerNames(view.owners);
  const detail = `Visura ${kindWords(record, view)} del ${view.when}${owners ? ` · ${owners}` : ''}`;
  return el('li', { className: 'archive-row' }, [
    el('button', {
      className: 'archive-item', type: 'button', dataset: { id: view.id },
      // Choosing redraws only the marks and the panel: the row keeps the keyboard and the
      // second click of a double click lands on the same row.
      onclick: () => {
        look.chosen = view.id;
        markChosen();
        renderPanel(true);
      },
      ondblclick: () => { if (record) showVisura(record); },
    }, [
      icon('document'),
      el('span', { className: 'archive-item-words' }, [
        el('strong', { className: 'archive-item-title', textContent: view.label }),
        el('span', { className: 'archive-item-detail', textContent: detail }),
      ]),
    ]),
  ]);
}

/** Draws the whole archive from the history kept by the core. */
export function render() {
  const history = state.history;
  const visureKept = history.visure.length;
  const searchesKept = history.searches.length;
  if (!visureKept && !searchesKept) {
    content.hidden = true;
    empty.hidden = false;
    empty.replaceChildren(ruspoSays({
      pose: 'empty', large: true, line: 'L’archivio è vuoto',
      detail: 'Qui ritrovi le ricerche fatte e le visure scaricate, anche senza connessione.',
    }));
    visureList.replaceChildren();
    searchesList.replaceChildren();
    panel.hidden = true;
    return;
  }
  content.hidden = false;
  empty.hidden = true;
  empty.replaceChildren();
  // Decided once; then only the user's clicks change it.
  if (!look.show) look.show = !visureKept && searchesKept ? 'searches' : 'visure';

  const passing = archiveFilter(history, find.value);
  const visure = look.show === 'visure';
  exportButton.hidden = !(visure && visureKept);
  clearButton.hidden = !(visure && visureKept);
  showVisure.setAttribute('aria-pressed', String(visure));
  showSearches.setAttribute('aria-pressed', String(!visure));
  visureCount.textContent = String(passing.visure.length);
  searchesCount.textContent = String(passing.searches.length);
  findClear.hidden = find.value === '';

  if (!passing.visure.some((v) => v.id === look.chosen)) look.chosen = passing.visure[0]?.id ?? null;

  const rows = visure ? passing.visure : passing.searches;
  visureList.replaceChildren(...(visure ? rows.map(visuraRow) : []));
  searchesList.replaceChildren(...(visure ? [] : rows.map(searchRow)));
  visureList.hidden = !visure || !rows.length;
  searchesList.hidden = visure || !rows.length;
  if (rows.length) listEmpty.replaceChildren();
  else listEmpty.replaceChildren(emptyList(look.show, visure ? visureKept > 0 : searchesKept > 0));
  listEmpty.hidden = Boolean(rows.length);
  markChosen();
  renderPanel(visure);
}

function markChosen() {
  for (const row of visureList.querySelectorAll('.archive-item')) {
    row.setAttribute('aria-current', String(row.dataset.id === look.chosen));
  }
}

function renderPanel(visure) {
  const record = visure ? recordOf(look.chosen) : null;
  panel.hidden = !record;
  if (!record) return;
  const view = archiveView({ visure: [record] }).visure[0];
  panelTitle.textContent = view.label;
  const owners = ownerNames(view.owners);
  panelOwners.textContent = owners;
  panelOwners.hidden = !owners;
  // The page is read again only when the choice changes, not at every redraw.
  if (look.drawn === record.id) return;
  look.drawn = record.id;
  const line = `Visura ${kindWords(record, view)} · ${view.when}`;
  panelMeta.textContent = line;
  picture.replaceChildren();
  picture.dataset.state = 'loading';
  const mine = ++reading;
  readPdfPage(() => core.invoke('visura_read', { id: record.id }), PREVIEW_WIDTH)
    .catch((error) => {
      console.info('first page not drawn', error?.code ?? error);
      return null;
    })
    .then((page) => {
      if (mine !== reading || look.drawn !== record.id) return;
      if (page?.canvas) {
        picture.replaceChildren(page.canvas);
        picture.dataset.state = 'ready';
        panelMeta.textContent = `${line} · ${pagesText(page.count)}`;
      } else {
        picture.replaceChildren(el('span', { className: 'visura-picture-missing', textContent: TEXT.noPreview }));
        picture.dataset.state = 'missing';
      }
    });
}

// ---- what the user does

function focusAfter(buttons, at) {
  const target = buttons[at] ?? buttons[buttons.length - 1];
  (target ?? $('view-title'))?.focus();
}

async function deleteSearch(button, entry) {
  const at = [...searchesList.querySelectorAll('.archive-remove')].indexOf(button);
  try {
    await core.removeSearch(entry);
  } catch (error) {
    console.info('searches not stored', error?.code ?? error);
    notice(TEXT.storeFailed, 'error');
  }
  screens.nav?.renderRecent?.();
  render();
  focusAfter([...searchesList.querySelectorAll('.archive-remove')], at);
}

async function deleteVisura() {
  const record = recordOf(look.chosen);
  if (!record) return;
  const confirmed = await confirmAction({
    title: 'Eliminare questa visura?',
    object: `${record.label}, ${record.kind === 'map' ? 'mappa' : KIND_NAME[record.kind] ?? record.kind}`,
    text: 'Il PDF viene tolto dall’archivio. Non si può annullare.',
    action: 'Elimina',
  });
  if (!confirmed) return;
  const at = archiveFilter(state.history, find.value).visure.findIndex((v) => v.id === record.id);
  try {
    await core.removeVisura(record);
  } catch (error) {
    console.info('visure not stored', error?.code ?? error);
    notice(TEXT.storeFailed, 'error');
  }
  const left = archiveFilter(state.history, find.value).visure;
  look.chosen = (left[at] ?? left[left.length - 1])?.id ?? null;
  look.drawn = null;
  render();
  screens.search?.renderJobs?.();
  (panel.hidden ? $('view-title') : openButton)?.focus();
}

async function clearAll() {
  const confirmed = await confirmAction({
    title: 'Eliminare tutte le visure?',
    text: 'Elimini i PDF di tutte le visure salvate. Le ricerche restano. Non si può annullare.',
    action: 'Elimina tutte',
  });
  if (!confirmed) return;
  try {
    await core.clearVisure();
  } catch (error) {
    console.info('visure not stored', error?.code ?? error);
    notice(TEXT.storeFailed, 'error');
  }
  look.drawn = null;
  render();
  screens.search?.renderJobs?.();
  notice(TEXT.cleared, 'info');
}

/** The folder of an export: today's date as the ISO form of the moment, in UTC. */
export const exportFolder = (now = new Date()) => `Visure catastali ${now.toISOString().slice(0, 10)}`;

async function exportAll() {
  const items = state.history.visure.map((record) => ({
    id: record.id,
    name: `${record.label ?? ''} ${KIND_NAME[record.kind] ?? ''}`.trim(),
  }));
  busy(exportButton, true);
  try {
    await core.invoke('visure_export', { folder: exportFolder(), items });
    notice(TEXT.exported, 'info');
  } catch (error) {
    console.info('visure_export', error?.code ?? error);
    notice(TEXT.exportFailed, 'error');
  } finally {
    busy(exportButton, false);
  }
}

function emptyFind() {
  find.value = '';
  look.query = '';
  render();
  find.focus();
}

showVisure.addEventListener('click', () => { look.show = 'visure'; render(); });
showSearches.addEventListener('click', () => { look.show = 'searches'; render(); });
find.addEventListener('input', () => {
  look.query = find.value;
  render();
});
find.addEventListener('keydown', (event) => {
  if (event.key !== 'Escape' || find.value === '') return;
  // Taken here: no other handler sees it (a search field would empty itself without a redraw).
  event.preventDefault();
  event.stopPropagation();
  emptyFind();
});
findClear.addEventListener('click', emptyFind);
exportButton.addEventListener('click', exportAll);
clearButton.addEventListener('click', clearAll);
openButton.addEventListener('click', () => { const record = recordOf(look.chosen); if (record) showVisura(record); });
saveButton.addEventListener('click', () => { const record = recordOf(look.chosen); if (record) saveVisura(record); });
deleteButton.addEventListener('click', deleteVisura);

/** The find command: the keyboard in the archive's field with its words selected. */
export function focusFind() {
  if (content.hidden) return;
  find.focus();
  find.select();
}

screens.archive = { render, focusFind };
