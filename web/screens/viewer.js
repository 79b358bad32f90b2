// The viewer: a modal dialog that shows every page of a visura with zoom steps, and opens it in
// the system's PDF application, saves it or prints it, always under its readable name.

import { core } from '../frame/desktop.js';
import { isMac, openPdf, visuraBytes } from '../frame/platform.js';
import { $, el, icon, notice, tip, words } from '../frame/kit.js';
import { visuraName, visuraTitle } from '../frame/view.js';
import { comparable } from '../core/owner-changes.js';
import { ownersSideBySide } from './owners-compare.js';

/** The zoom steps, in order. */
export const STEPS = Object.freeze([0.5, 0.67, 0.8, 0.9, 1, 1.1, 1.25, 1.5, 1.75, 2, 2.5, 3]);
/** The zoom to open with at most: an A4 page a little larger than printed. */
export const START = 1.25;
/** The inner padding of the pages' area, on both sides together. */
const PADDING = 32;

export const MISSING = 'Questa visura non è più nell’archivio: richiedila di nuovo con “Richiedi di nuovo l’attuale”.';

const TEXT = {
  openFailed: 'Non riesco ad aprire la visura.',
  outsideFailed: 'Non riesco ad aprire la visura fuori dall’app.',
  printFailed: 'Non riesco ad avviare la stampa.',
  saveFailed: 'Non riesco a salvare la visura.',
  anyApp: 'Apri con l’app dei PDF',
};

export const percent = (zoom) => `${Math.round(zoom * 100)}%`;
export const pagesText = (n) => (n === 1 ? '1 pagina' : `${n} pagine`);

/**
 * The zoom to open with: the largest step not above START at which a page `width` points wide
 * fits into `room` pixels; 0.5 when none does.
 * @param {number} width @param {number} room
 */
export function openingZoom(width, room) {
  const fitting = STEPS.filter((step) => step <= START && width * step <= room);
  return fitting.length ? fitting[fitting.length - 1] : STEPS[0];
}

/** The next step in or out, or the same zoom at the ends. @param {number} zoom @param {1|-1} way */
export function stepFrom(zoom, way) {
  const at = STEPS.indexOf(zoom);
  const next = STEPS[at + way];
  return at < 0 || next === undefined ? zoom : next;
}

const failureText = (error, otherwise) => (error?.code === 'FILE_MISSING' ? MISSING : otherwise);

/**
 * Saves a copy of a visura under its readable name where the user chooses; `tell` says how it
 * went (a floating message unless told otherwise). Giving up says nothing.
 * @param {{id: string}} record @param {(text: string, kind: string) => void} [tell]
 */
export async function saveVisura(record, tell = (text, kind) => notice(text, kind)) {
  try {
    const name = await core.invoke('visura_save', { id: record.id, name: visuraName(record) });
    if (name) tell(`Visura salvata: ${name}`, 'info');
  } catch (error) {
    console.info('visura_save', error?.code ?? error);
    tell(failureText(error, TEXT.saveFailed), 'error');
  }
}

/** Links this screen's style sheet once (the page's own sheet holds only the frame and the kit). */
function linkStyle(name) {
  const href = new URL(`./${name}`, import.meta.url).href;
  if ([...document.querySelectorAll('link[rel="stylesheet"]')].some((link) => link.href === href)) return;
  document.head.append(el('link', { rel: 'stylesheet', href }));
}
linkStyle('archive.css');

// ---- the dialog

const dialog = $('pdf-dialog');
const title = el('h2', { id: 'pdf-title', className: 'viewer-title' });
const meta = el('p', { id: 'pdf-meta', className: 'viewer-meta' });
const openLabel = el('span', { textContent: TEXT.anyApp });
const openButton = el('button', { id: 'pdf-open', type: 'button' }, [icon('external-link'), openLabel]);
const saveButton = el('button', { id: 'pdf-save', type: 'button' }, [icon('download'), el('span', { textContent: 'Salva…' })]);
const printButton = el('button', { id: 'pdf-print', type: 'button' }, [icon('printer'), el('span', { textContent: 'Stampa…' })]);
const status = el('p', { id: 'pdf-status', className: 'viewer-status', role: 'status', 'aria-live': 'polite' });
const zoomOut = tip(el('button', { id: 'pdf-zoom-out', className: 'icon', type: 'button', 'aria-label': 'Riduci' }, icon('zoom-out')),
  words('Riduci (⌘ −)'));
const zoomIn = tip(el('button', { id: 'pdf-zoom-in', className: 'icon', type: 'button', 'aria-label': 'Ingrandisci' }, icon('zoom-in')),
  words('Ingrandisci (⌘ +)'));
const zoomLabel = el('output', { id: 'pdf-zoom', className: 'viewer-zoom-label', 'aria-live': 'polite', textContent: percent(START) });
const zoomGroup = el('div', { className: 'viewer-zoom', role: 'group', 'aria-label': 'Zoom' }, [zoomOut, zoomLabel, zoomIn]);
const area = el('div', { id: 'pdf-pages', className: 'viewer-pages', tabIndex: 0, 'aria-label': 'Pagine della visura' });
// Another current visura of the same unit: its owners beside these, in place of the pages.
const compareBar = el('div', { id: 'pdf-compare-bar', className: 'viewer-compare-bar', hidden: true });
const comparePane = el('div', { id: 'pdf-compare', className: 'viewer-compare', tabIndex: 0, hidden: true });

$('pdf-form').replaceChildren(
  el('header', { className: 'dialog-head viewer-head' }, [
    el('div', { className: 'viewer-heading' }, [title, meta]),
    tip(el('button', { className: 'icon dialog-close', type: 'button', 'aria-label': 'Chiudi' }, icon('close')), 'Chiudi'),
  ]),
  el('div', { className: 'viewer-bar' }, [
    openButton, saveButton, printButton, status, el('span', { className: 'spacer' }),
    zoomGroup,
  ]),
  compareBar,
  comparePane,
  area,
);

/** What the viewer holds while it is open. */
const shown = { record: null, pdf: null, zoom: START, start: START, drawing: 0, pages: [] };
/** Counts the openings asked, so that a slow opening never shows over a newer one. */
let opening = 0;

function say(text, kind = 'info') {
  status.textContent = text ?? '';
  status.dataset.kind = kind;
}

/**
 * Opens a visura of the archive in the viewer.
 * @param {{id: string, kind: string, label: string, at: string}} record
 */
export async function showVisura(record) {
  if (dialog.open) return;
  const mine = ++opening;
  let pdf;
  try {
    pdf = await openPdf(await visuraBytes(record.id));
  } catch (error) {
    console.info('visura not opened', error?.code ?? error);
    if (mine === opening) notice(failureText(error, TEXT.openFailed), 'error');
    return;
  }
  let app = '';
  try {
    app = String((await core.invoke('pdf_app_name', { id: record.id })) ?? '');
  } catch (error) {
    console.info('pdf_app_name', error?.code ?? error);
  }
  let pages;
  try {
    pages = await Promise.all(Array.from({ length: pdf.numPages }, (_, i) => pdf.getPage(i + 1)));
  } catch (error) {
    console.info('visura pages not read', error);
    pdf.destroy();
    if (mine === opening) notice(TEXT.openFailed, 'error');
    return;
  }
  if (mine !== opening || dialog.open) {
    pdf.destroy();
    return;
  }
  shown.record = record;
  shown.pdf = pdf;
  title.textContent = visuraTitle(record);
  meta.textContent = pagesText(pages.length);
  openLabel.textContent = app ? `Apri con ${app}` : TEXT.anyApp;
  say('');
  shown.pages = pages.map((page, i) => {
    const { width, height } = page.getViewport({ scale: 1 });
    const canvas = el('canvas', { className: 'viewer-page', role: 'img', 'aria-label': `Pagina ${i + 1} di ${pages.length}` });
    return { page, width, height, canvas };
  });
  area.replaceChildren(...shown.pages.map((p) => p.canvas));
  renderCompareBar(record);
  dialog.showModal();
  shown.start = openingZoom(shown.pages[0]?.width ?? 0, area.clientWidth - PADDING);
  drawAt(shown.start);
  area.scrollTop = 0;
  area.scrollLeft = 0;
  area.focus();
}

/** Shows the pages at a zoom: sizes at once, sharp pixels page after page. @param {number} zoom */
function drawAt(zoom) {
  shown.zoom = zoom;
  zoomLabel.textContent = percent(zoom);
  zoomOut.disabled = zoom <= STEPS[0];
  zoomIn.disabled = zoom >= STEPS[STEPS.length - 1];
  const mine = ++shown.drawing;
  // The point at the middle of the view stays there: the line being read stays in sight.
  const across = (area.scrollLeft + area.clientWidth / 2) / (area.scrollWidth || 1);
  const down = (area.scrollTop + area.clientHeight / 2) / (area.scrollHeight || 1);
  for (const { canvas, width, height } of shown.pages) {
    canvas.style.width = `${Math.round(width * zoom)}px`;
    canvas.style.height = `${Math.round(height * zoom)}px`;
  }
  area.scrollLeft = across * area.scrollWidth - area.clientWidth / 2;
  area.scrollTop = down * area.scrollHeight - area.clientHeight / 2;
  sharpen(mine, zoom);
}

async function sharpen(mine, zoom) {
  const ratio = window.devicePixelRatio || 1;
  for (const { page, canvas } of shown.pages) {
    if (mine !== shown.drawing) return;
    const viewport = page.getViewport({ scale: zoom * ratio });
    // Drawn apart and copied in one step, so that a page never shows half drawn.
    const sheet = el('canvas', { width: Math.round(viewport.width), height: Math.round(viewport.height) });
    try {
      await page.render({ canvasContext: sheet.getContext('2d'), viewport }).promise;
    } catch (error) {
      if (mine === shown.drawing) console.warn('page not drawn', error);
      return;
    }
    if (mine !== shown.drawing) return;
    canvas.width = sheet.width;
    canvas.height = sheet.height;
    canvas.getContext('2d').drawImage(sheet, 0, 0);
  }
}

// ---- the owners side by side with another current visura of the unit

function showPages() {
  comparePane.hidden = true;
  comparePane.replaceChildren();
  area.hidden = false;
  zoomGroup.hidden = false;
  for (const button of compareBar.querySelectorAll('button')) button.setAttribute('aria-pressed', 'false');
}

function showCompared(other, button) {
  if (!shown.record) return;
  const back = el('button', { id: 'pdf-compare-back', type: 'button', className: 'quiet compact', textContent: 'Torna alle pagine' });
  back.addEventListener('click', () => {
    showPages();
    area.focus();
  });
  comparePane.replaceChildren(back, ownersSideBySide(shown.record, other));
  comparePane.hidden = false;
  area.hidden = true;
  // The zoom is the pages': with the owners shown it has nothing to act on.
  zoomGroup.hidden = true;
  for (const each of compareBar.querySelectorAll('button')) each.setAttribute('aria-pressed', each === button ? 'true' : 'false');
  comparePane.focus();
}

function renderCompareBar(record) {
  showPages();
  const others = record.kind === 'current' ? comparable(core.state.history.visure, record) : [];
  compareBar.hidden = !others.length;
  compareBar.replaceChildren(...others.map(({ visura, label }) => {
    const button = el('button', { type: 'button', className: 'compact', 'aria-pressed': 'false', textContent: label });
    button.addEventListener('click', () => showCompared(visura, button));
    return button;
  }));
}

function zoomBy(way) {
  if (area.hidden) return;
  const next = stepFrom(shown.zoom, way);
  if (next !== shown.zoom) drawAt(next);
}

async function openOutside() {
  const { record } = shown;
  if (!record) return;
  try {
    await core.invoke('visura_open', { id: record.id, name: visuraName(record) });
  } catch (error) {
    console.info('visura_open', error?.code ?? error);
    say(failureText(error, TEXT.outsideFailed), 'error');
  }
}

async function print() {
  const { record } = shown;
  if (!record) return;
  try {
    await core.invoke('visura_print', { id: record.id, name: visuraName(record) });
  } catch (error) {
    console.info('visura_print', error?.code ?? error);
    say(failureText(error, TEXT.printFailed), 'error');
  }
}

function save() {
  if (shown.record) saveVisura(shown.record, say);
}

openButton.addEventListener('click', openOutside);
saveButton.addEventListener('click', save);
printButton.addEventListener('click', print);
zoomOut.addEventListener('click', () => zoomBy(-1));
zoomIn.addEventListener('click', () => zoomBy(1));

const KEYS = {
  '+': () => zoomBy(1),
  '=': () => zoomBy(1),
  '-': () => zoomBy(-1),
  0: () => drawAt(shown.start),
  s: save,
  p: print,
};

dialog.addEventListener('keydown', (event) => {
  if (!(isMac ? event.metaKey : event.ctrlKey) || event.altKey) return;
  const run = KEYS[event.key.toLowerCase()];
  if (!run) return;
  event.preventDefault();
  run();
});

dialog.addEventListener('close', () => {
  // Any drawing under way stops; the document is released.
  shown.drawing += 1;
  shown.pdf?.destroy();
  shown.pdf = null;
  shown.record = null;
  shown.pages = [];
  area.replaceChildren();
  showPages();
  compareBar.replaceChildren();
  compareBar.hidden = true;
});
