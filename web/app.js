// The one entry of the main window: it builds the core through the desktop adapter, starts the
// screens, and runs the frame around them: the three places with their way back, the field at
// the top, the export menu, the recent searches, the shortcuts and the core's topics.

import { core, screens, state } from './frame/desktop.js';
import { isMac } from './frame/platform.js';
import { $, el, icon, notice, clearToasts, failed, fillIcons, words } from './frame/kit.js';
import { createHistory, readShortcut, keyShortcut } from './frame/navigation.js';
import {
  readTyped, codeChoice, ringStep, choiceIcon, pickedText, placesOutcome, TYPING_PAUSE,
} from './frame/omnibox.js';
import { dateTime } from './frame/view.js';
import { takeSettings } from './map/services.js';

export const VIEW_TITLE = Object.freeze({ map: 'Mappa', search: 'Cerca', archive: 'Archivio' });
export const BACK_NAME = Object.freeze({
  Archivio: 'Torna all’archivio',
  Risultati: 'Torna ai risultati',
  Mappa: 'Torna alla mappa',
});
export const PANES = Object.freeze(['results-main', 'unit-detail', 'archive-main', 'visura-panel']);

/**
 * The screen modules, started in this order, by path under screens/ (a screen of many modules is
 * a folder, entered by its index); one that is missing leaves its place empty.
 */
export const SCREEN_MODULES = Object.freeze(['dialogs', 'session', 'search/index', 'archive', 'map/index', 'info']);

const VIEWS = Object.keys(VIEW_TITLE);
const RECENT_MAX = 6;
const ARCHIVE_FAILED = 'Non riesco a salvare l’archivio.';

const fieldText = { map: '', search: '', archive: '' };
let choices = [];
let choice = -1;
let typedSearch = 0;
let typingTimer = null;
let history = null;

/**
 * Calls a door of another screen when that screen has started; a screen not there yet (or
 * without that door) is skipped. A door that throws is reported and does not stop the frame.
 */
function call(door, member, ...args) {
  const operation = screens[door]?.[member];
  if (typeof operation !== 'function') return undefined;
  try {
    const result = operation.apply(screens[door], args);
    if (result && typeof result.catch === 'function') {
      result.catch((error) => console.error(`screens.${door}.${member}`, error));
    }
    return result;
  } catch (error) {
    console.error(`screens.${door}.${member}`, error);
    return undefined;
  }
}

// ---- places

const query = () => $('omnibox-query');

function scrolls() {
  const kept = {};
  for (const id of PANES) {
    const pane = $(id);
    if (pane) kept[id] = pane.scrollTop;
  }
  return kept;
}

function writeField(text) {
  query().value = text ?? '';
  $('omnibox-clear').hidden = !query().value;
}

function setField(text) {
  fieldText[state.view] = text ?? '';
  writeField(text);
}

function show(place, as) {
  closeList();
  closeExport();
  state.view = place.view;
  if (place.mode) state.mode = place.mode;
  document.body.dataset.view = place.view;
  $('view-title').textContent = VIEW_TITLE[place.view];
  for (const button of document.querySelectorAll('.views [data-view]')) {
    button.setAttribute('aria-pressed', String(button.dataset.view === place.view));
  }
  for (const view of VIEWS) $(`view-${view}`).hidden = view !== place.view;
  if (as && typeof as.field === 'string') fieldText[place.view] = as.field;
  writeField(fieldText[place.view]);

  const back = $('view-back');
  const from = history.canGoBack ? place.from : null;
  back.hidden = !from;
  $('view-back-label').textContent = from ?? '';
  if (from) back.setAttribute('aria-label', BACK_NAME[from] ?? from);
  else back.removeAttribute('aria-label');

  clearToasts();
  call('session', 'render');
  if (place.view === 'search') call('search', 'setMode', state.mode);
  else call('search', 'renderShown');
  if (place.view === 'archive') call('archive', 'render');
  if (place.view === 'map') call('map', 'open');
  for (const id of PANES) {
    const pane = $(id);
    if (pane) pane.scrollTop = as?.scroll?.[id] ?? 0;
  }
}

/**
 * Goes to a place, remembering the place left as it looks now.
 * @param {{view: string, mode?: string, from?: string}} place
 * @returns {boolean} false when it was the place shown
 */
function go(place) {
  const target = { view: place.view };
  if (place.view === 'search') target.mode = place.mode ?? state.mode;
  if (place.from) target.from = place.from;
  if (!history.go(target, { scroll: scrolls(), field: fieldText[state.view] })) return false;
  show(target);
  return true;
}

function back() {
  const place = history.back();
  if (place) show(place, place);
  return Boolean(place);
}

// ---- the field at the top

function setListOpen(open) {
  $('omnibox-list').hidden = !open;
  query().setAttribute('aria-expanded', String(open));
}

function closeList() {
  choices = [];
  choice = -1;
  query().removeAttribute('aria-activedescendant');
  $('omnibox-list').replaceChildren();
  setListOpen(false);
}

function showChoices(list) {
  choices = list;
  choice = -1;
  query().removeAttribute('aria-activedescendant');
  $('omnibox-list').replaceChildren(...list.map((each, index) => el('li', {
    id: `omnibox-option-${index}`,
    className: 'omnibox-option',
    role: 'option',
    'aria-selected': 'false',
    onclick: () => pick(each),
  }, [
    icon(choiceIcon(each)),
    el('span', { className: 'option-words' }, [
      el('span', { className: 'option-name', textContent: each.name }),
      each.detail && el('span', { className: 'option-detail', textContent: each.detail }),
    ]),
  ])));
  setListOpen(list.length > 0);
}

function showNote(text) {
  choices = [];
  choice = -1;
  query().removeAttribute('aria-activedescendant');
  $('omnibox-list').replaceChildren(el('li', { className: 'omnibox-note', role: 'option', 'aria-disabled': 'true', textContent: text }));
  setListOpen(true);
}

function mark(index) {
  choice = index;
  const options = [...$('omnibox-list').querySelectorAll('.omnibox-option')];
  options.forEach((option, at) => option.setAttribute('aria-selected', String(at === index)));
  if (index >= 0 && options[index]) {
    query().setAttribute('aria-activedescendant', options[index].id);
    options[index].scrollIntoView({ block: 'nearest' });
  } else {
    query().removeAttribute('aria-activedescendant');
  }
}

function cancelTyping() {
  clearTimeout(typingTimer);
  typingTimer = null;
}

/**
 * Looks for places; only the answer to the last search asked is drawn.
 * @returns {Promise<object[]|null>} the places found, null when a newer search was asked
 */
async function listPlaces(text, confirmed) {
  typedSearch += 1;
  const mine = typedSearch;
  const form = $('omnibox');
  form.setAttribute('aria-busy', 'true');
  let answer;
  try {
    answer = (await call('map', 'findPlaces', text)) ?? { places: [], failed: true };
  } catch (error) {
    console.warn('place search', error);
    answer = { places: [], failed: true };
  }
  if (mine !== typedSearch) return null;
  form.removeAttribute('aria-busy');
  const outcome = placesOutcome(answer, text, confirmed);
  if (outcome.show === 'choices') showChoices(outcome.choices);
  else if (outcome.show === 'note') showNote(outcome.text);
  else if (outcome.show === 'close') closeList();
  return Array.isArray(answer.places) ? answer.places : [];
}

function pick(picked) {
  closeList();
  query().blur();
  if (picked.code) {
    call('search', 'searchCode', picked.code);
    return;
  }
  go({ view: 'map' });
  setField(pickedText(picked));
  call('map', 'goToPlace', picked);
}

function onInput() {
  cancelTyping();
  typedSearch += 1;
  $('omnibox').removeAttribute('aria-busy');
  const text = query().value;
  $('omnibox-clear').hidden = !text;
  fieldText[state.view] = text;
  const typed = readTyped(text);
  if (typed.kind === 'empty') {
    closeList();
    if (state.view === 'map') call('map', 'forgetPlace');
  } else if (typed.kind === 'code') {
    showChoices([codeChoice(typed.code)]);
  } else {
    typingTimer = setTimeout(() => {
      typingTimer = null;
      listPlaces(typed.text, false);
    }, TYPING_PAUSE);
  }
}

async function onSubmit(event) {
  event.preventDefault();
  cancelTyping();
  if (choice >= 0 && choices[choice]) {
    pick(choices[choice]);
    return;
  }
  const typed = readTyped(query().value);
  if (typed.kind === 'code') pick(codeChoice(typed.code));
  else if (typed.kind === 'place') {
    const found = await listPlaces(typed.text, true);
    if (found?.length) pick(found[0]);
  }
}

function onFieldKey(event) {
  if (event.key === 'Escape') {
    event.preventDefault();
    if (!$('omnibox-list').hidden) closeList();
    else query().blur();
    return;
  }
  if ((event.key === 'ArrowDown' || event.key === 'ArrowUp') && choices.length) {
    event.preventDefault();
    mark(ringStep(choice, choices.length, event.key === 'ArrowDown' ? 'down' : 'up'));
  }
}

function clearField() {
  cancelTyping();
  typedSearch += 1;
  $('omnibox').removeAttribute('aria-busy');
  setField('');
  closeList();
  if (state.view === 'map') call('map', 'forgetPlace');
  query().focus();
}

function focusField() {
  query().focus();
  query().select();
}

// ---- export menu

const exportItems = () => [...$('export-menu').querySelectorAll('[role="menuitem"]')];

function openExport() {
  $('export-menu').hidden = false;
  $('export-button').setAttribute('aria-expanded', 'true');
  exportItems()[0]?.focus();
}

function closeExport() {
  $('export-menu').hidden = true;
  $('export-button').setAttribute('aria-expanded', 'false');
}

const canExport = () => Boolean(call('search', 'canExport'));

function renderExport() {
  const can = canExport();
  $('export-button').hidden = !can;
  if (!can) closeExport();
}

function onMenuKey(event) {
  const items = exportItems();
  const at = items.indexOf(document.activeElement);
  if (event.key === 'Escape') {
    event.preventDefault();
    event.stopPropagation();
    closeExport();
    $('export-button').focus();
  } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
    event.preventDefault();
    const step = event.key === 'ArrowDown' ? 1 : items.length - 1;
    items[(Math.max(at, 0) + step) % items.length]?.focus();
  }
}

// ---- recent searches

function renderRecent() {
  const searches = (state.history?.searches ?? []).slice(0, RECENT_MAX);
  $('recent').hidden = searches.length === 0;
  $('recent-list').replaceChildren(...searches.map((entry) => el('button', {
    type: 'button',
    className: 'recent-item',
    title: `Risultati del ${dateTime(entry.at)}`,
    textContent: entry.label,
    onclick: () => call('search', 'openSaved', entry),
  })));
}

// ---- shortcuts

function runShortcut(action) {
  switch (action) {
    case 'map':
    case 'search':
    case 'archive':
      go({ view: action });
      return true;
    case 'field':
      focusField();
      return true;
    case 'find':
      if (state.view === 'search') call('search', 'focusField');
      else if (state.view === 'archive') call('archive', 'focusFind');
      else focusField();
      return true;
    case 'excel':
      if (!canExport()) return false;
      call('search', 'exportXlsx');
      return true;
    case 'print':
      if (!canExport()) return false;
      call('search', 'printPage');
      return true;
    case 'back':
      back();
      return true;
    case 'settings':
      call('session', 'openSettings');
      return true;
    default:
      return false;
  }
}

function onKey(event) {
  if (document.querySelector('dialog[open]')) return;
  const action = readShortcut(event, isMac);
  if (action && runShortcut(action)) event.preventDefault();
}

// ---- the core's topics

function onTopic(topic, detail) {
  switch (topic) {
    case 'session':
      call('session', 'render');
      if (state.session === 'ready') clearToasts('session');
      if (state.view === 'search' && state.mode === 'property' && core.reachable()) call('search', 'loadOffices');
      break;
    case 'lists':
      call('search', 'renderOffices');
      break;
    case 'busy':
    case 'block':
      call('session', 'render');
      call('search', 'renderBusy');
      break;
    case 'jobs':
      call('search', 'renderJobs');
      call('map', 'renderParcel');
      break;
    case 'progress':
      call('search', 'progress', detail);
      break;
    case 'results':
      if (detail === state.mode) call('search', 'renderShown');
      break;
    case 'history':
      renderRecent();
      if (state.view === 'archive') call('archive', 'render');
      break;
    case 'history-error':
      notice(ARCHIVE_FAILED, 'error');
      break;
    default:
      break;
  }
}

// ---- wiring

function drawPage() {
  fillIcons();
  for (const node of document.querySelectorAll('[data-words]')) node.textContent = words(node.textContent);
}

function wireFrame() {
  document.documentElement.dataset.platform = isMac ? 'mac' : 'other';
  for (const button of document.querySelectorAll('.views [data-view]')) {
    const digit = button.querySelector('kbd')?.textContent ?? '';
    button.setAttribute('aria-keyshortcuts', keyShortcut(digit, isMac).aria);
    button.addEventListener('click', () => go({ view: button.dataset.view }));
  }
  $('view-back').addEventListener('click', () => back());

  const form = $('omnibox');
  form.addEventListener('submit', onSubmit);
  query().addEventListener('input', onInput);
  query().addEventListener('keydown', onFieldKey);
  $('omnibox-clear').addEventListener('click', clearField);
  // Choosing with the pointer keeps the keyboard in the field.
  $('omnibox-list').addEventListener('pointerdown', (event) => event.preventDefault());
  $('omnibox-list').addEventListener('mousedown', (event) => event.preventDefault());

  $('export-button').addEventListener('click', () => {
    if ($('export-menu').hidden) openExport();
    else closeExport();
  });
  $('export-menu').addEventListener('keydown', onMenuKey);
  const item = (id, member) => $(id).addEventListener('click', () => {
    closeExport();
    call('search', member);
  });
  item('export-xlsx', 'exportXlsx');
  item('export-csv', 'exportCsv');
  item('print-button', 'printPage');

  document.addEventListener('pointerdown', (event) => {
    if (!form.contains(event.target) && !$('omnibox-list').hidden) setListOpen(false);
    if (!event.target.closest?.('.export-area')) closeExport();
  });
  document.addEventListener('keydown', onKey);
}

/**
 * Asks for every screen's module at once, so that they load side by side; `startScreens` still
 * runs them one after the other, in their order.
 */
function preloadScreens() {
  for (const name of SCREEN_MODULES) {
    const link = document.createElement('link');
    link.rel = 'modulepreload';
    link.href = new URL(`./screens/${name}.js`, import.meta.url).href;
    document.head.append(link);
  }
}

async function startScreens() {
  for (const name of SCREEN_MODULES) {
    try {
      const module = await import(`./screens/${name}.js`);
      if (typeof module.start === 'function') await module.start();
    } catch (error) {
      // A screen not written yet leaves its place empty; the frame goes on.
      console.warn(`screen ${name} did not start`, error);
    }
  }
}

/**
 * The map services' settings that the shell hands the page, taken before any screen starts;
 * without them (the sample shell) the demo services stay.
 */
function takeServiceSettings() {
  const handed = globalThis.__zolviraSettings;
  if (!handed) return;
  // The words name the setting, never its value: the key stays out of the log.
  for (const error of takeSettings(handed)) console.error('map services settings refused', error?.code, error?.message);
}

/**
 * Holds the core's topics until the frame and its screens are there, then hands them, in their
 * order, and every later one, to `onTopic`.
 * @returns {() => void} lets the held topics through
 */
function holdTopics() {
  const held = [];
  let through = false;
  core.on((topic, detail) => {
    if (through) onTopic(topic, detail);
    else held.push([topic, detail]);
  });
  return () => {
    through = true;
    for (const [topic, detail] of held.splice(0)) onTopic(topic, detail);
  };
}

async function main() {
  takeServiceSettings();
  // The core starts first: its files and the session are read from the shell while the page is
  // drawn and the screens load.
  const release = holdTopics();
  const starting = core.start().then(() => ({ ok: true }), (error) => ({ ok: false, error }));
  preloadScreens();
  // A turn of the loop first, so that the core's first call is already on its way; then the
  // page under the opening is laid out.
  await new Promise((resolve) => setTimeout(resolve, 0));
  delete document.documentElement.dataset.opening;
  drawPage();
  await startScreens();
  wireFrame();
  history = createHistory({ view: 'map' });
  screens.nav = { go, back, setField, renderExport, renderRecent };
  release();
  const started = await starting;
  if (!started.ok) failed(started.error);
  renderRecent();
  show(history.current);
  query().focus();
  document.documentElement.dataset.ready = 'true';
  await (window.splashDone ?? Promise.resolve());
  call('info', 'welcome');
}

main().catch((error) => {
  delete document.documentElement.dataset.opening;
  console.error('the window did not start', error);
  notice(core.explain(error), 'error');
});
