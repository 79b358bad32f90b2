// What the parts of "Cerca" share: the screen's elements, the look of each result, what is
// shown now, the way to the access, and a few small helpers. Never stored.

import { core, screens, state } from '../../frame/desktop.js';
import { $, el, notice, explain } from '../../frame/kit.js';
import { filterProperties } from '../../core/listing.js';
import { keepChanged } from './changes.js';

export const REGISTRY_NAME = { F: 'Fabbricati', T: 'Terreni' };

// The elements of the place by name ("search-form" is `ui.searchForm`), taken once it is built.
export const ui = {};

/** @param {string[]} ids */
export function takeElements(ids) {
  Object.assign(ui, Object.fromEntries(ids.map((id) => [id.replace(/-(\w)/g, (_, c) => c.toUpperCase()), $(id)])));
}

// The unit panel, made once the place is built.
export let panel = null;
export function setPanel(made) {
  panel = made;
}

// What each search is waiting for, said under the wait.
export const waitDetail = { subject: '', property: '' };
// The look of each result lives as long as the result object.
const looks = new WeakMap();

/** @param {object} result */
export function lookOf(result) {
  let look = looks.get(result);
  if (!look) {
    look = { filter: '', selected: null, sort: { F: { key: null, direction: 'asc' }, T: { key: null, direction: 'asc' } } };
    looks.set(result, look);
  }
  return look;
}

/** A result that comes back gets a fresh look. @param {object} result */
export function forgetLook(result) {
  looks.delete(result);
}

// The form the user opened again with "Modifica" stays open until its next search.
export const editing = { subject: false, property: false };

export const text = (value) => (value == null ? '' : String(value));
export const shownHere = () => state.view === 'search';
export const shownResult = () => (shownHere() ? core.state.results[state.mode] ?? null : null);
export const needsAccess = () => core.state.session !== 'ready' && core.state.session !== 'checking';
export const blockedToday = () => (core.state.session === 'ready' ? core.blockedMessage() : null);
export const context = () => ({ jobs: core.state.jobs, visure: core.state.history.visure });
export const waitingHere = (kind) => shownHere() && core.state.busy && core.state.searching === kind;

/** The properties that pass the filter, in the portal's order. @param {object} result */
export function visibleProperties(result) {
  if (!result) return [];
  return filterProperties(keepChanged(result, result.properties ?? []), lookOf(result).filter);
}

// ---- access (the session screen's, through its door when it has one)

export async function access(run) {
  if (typeof screens.session?.access === 'function') return screens.session.access(run);
  try {
    return await core.withAccess(run);
  } catch (error) {
    notice(error?.code === 'WAIT' ? 'Il sito dell’Agenzia chiede una pausa: riprova tra qualche secondo.' : explain(error),
      'session');
    return null;
  }
}

// ---- small helpers of the elements

export function swapLabel(first, other) {
  return el('span', { className: 'swap', dataset: { alt: other }, textContent: first });
}

export function swap(button, alt) {
  const label = button.querySelector('.swap');
  if (!label) return;
  if (alt) label.dataset.show = 'alt';
  else delete label.dataset.show;
}

export function setText(node, value) {
  if (node.textContent !== value) node.textContent = value;
}
