// What changed since the same search was last made, drawn on the result: one line under its
// title, a mark on each new or changed row (the old value beside the new one in its tip), the
// units no longer present folded under the tables, the filter "Solo i cambiamenti" and the
// unit panel's words. The comparison is the core's, kept with the result; this only draws it.

import { $, el, tip } from '../../frame/kit.js';
import { anyChange, marksFor, noLongerPresent } from '../../core/changes.js';
import { propertyLabel } from '../../core/core.js';
import { euro, area, street } from '../../core/listing.js';
import { dateOnly } from '../../frame/view.js';

export const ONLY_CHANGES = 'Solo i cambiamenti';
export const GONE_TITLE = 'Non più presenti';

// "Solo i cambiamenti" is part of the look of a result, like its filter: it lives as long as it.
const onlyOn = new WeakMap();
// The mark of each property, worked out once per list of properties of a result.
const marksCache = new WeakMap();
// The result the controls were last drawn for: the toggle acts on that one.
let drawnFor = null;
let redraw = () => {};

const text = (value) => (value == null ? '' : String(value));
const sinceDay = (result) => (result?.changes?.since ? dateOnly(result.changes.since) : '');

function linkStyle() {
  const href = new URL('./changes.css', import.meta.url).href;
  if ([...document.querySelectorAll('link[rel="stylesheet"]')].some((link) => link.href === href)) return;
  document.head.append(el('link', { rel: 'stylesheet', href }));
}
linkStyle();

/**
 * The mark of each property of a result ("Nuova", "Cambiata"), by property object.
 * @param {object|null} result @returns {Map<object, import('../../core/changes.js').Mark>}
 */
export function marksOf(result) {
  const properties = result?.properties ?? [];
  const cached = marksCache.get(result);
  if (cached && cached.properties === properties && cached.length === properties.length) return cached.marks;
  const marks = new Map();
  if (result?.changes) {
    marksFor(result.changes, result).forEach((m, i) => { if (m) marks.set(properties[i], m); });
  }
  if (result) marksCache.set(result, { properties, length: properties.length, marks });
  return marks;
}

/** Whether the result shows only its new and changed units. @param {object|null} result */
export const onlyChanges = (result) => Boolean(result && onlyOn.get(result) && anyChange(result.changes));

/** The rows given, or only the new and changed ones while "Solo i cambiamenti" is on. */
export function keepChanged(result, rows) {
  if (!onlyChanges(result)) return rows;
  const marks = marksOf(result);
  return rows.filter((p) => marks.has(p));
}

/** Turns "Solo i cambiamenti" off, so that every unit can be shown (a floor opens one). */
export function showEveryUnit(result) {
  if (!onlyChanges(result)) return false;
  onlyOn.set(result, false);
  const box = $('only-changes');
  if (box) box.checked = false;
  return true;
}

// ---- the places, made once with the result's area

/** The line under the result's title. */
export const changesLine = () => el('p', { id: 'changes-line', className: 'changes-line', hidden: true });

/**
 * The toggle "Solo i cambiamenti" of the toolbar; `onToggle` draws the tables again.
 * @param {() => void} onToggle
 */
export function onlyChangesToggle(onToggle) {
  redraw = onToggle;
  const box = el('input', { id: 'only-changes', type: 'checkbox' });
  box.addEventListener('change', () => {
    if (!drawnFor) return;
    onlyOn.set(drawnFor, box.checked);
    redraw();
  });
  return el('label', { id: 'only-changes-label', className: 'check only-changes', hidden: true }, [box, ` ${ONLY_CHANGES}`]);
}

/** The folded group of the units no longer present, under the tables. */
export const goneGroup = () => el('details', { id: 'changes-gone', className: 'changes-gone', hidden: true });

// ---- drawing

function renderLine(result) {
  const line = $('changes-line');
  if (!line) return;
  const changes = result?.changes;
  line.hidden = !changes;
  line.textContent = changes ? text(changes.summary) : '';
  if (changes) line.dataset.any = anyChange(changes) ? 'true' : 'false';
}

function renderToggle(result) {
  const label = $('only-changes-label');
  const box = $('only-changes');
  if (!label || !box) return;
  label.hidden = !anyChange(result?.changes) || !(result?.properties ?? []).length;
  box.checked = onlyChanges(result);
}

// What a unit gone was, in the words of its registry: its address or quality, and its income.
function goneWords(p) {
  if (p.registry === 'T') {
    return [text(p.quality), p.area ? area(p.area) : '', p.landIncome ? `dominicale ${euro(p.landIncome)}` : '']
      .filter(Boolean).join(' · ');
  }
  return [street(p), text(p.category), p.income ? `rendita ${euro(p.income)}` : ''].filter(Boolean).join(' · ');
}

function renderGone(result) {
  const group = $('changes-gone');
  if (!group) return;
  const gone = noLongerPresent(result?.changes);
  group.hidden = !gone.length;
  if (!gone.length) {
    group.replaceChildren();
    return;
  }
  group.open = false;
  group.replaceChildren(
    el('summary', {}, [GONE_TITLE, ' ', el('span', { className: 'count', textContent: String(gone.length) })]),
    el('ul', { className: 'gone-units' }, gone.map((p) => el('li', { className: 'gone-unit' }, [
      el('strong', { textContent: propertyLabel(p) }),
      el('span', { className: 'muted', textContent: goneWords(p) }),
      p.subjectName && el('span', { className: 'muted', textContent: `Intestato come ${p.subjectName}` }),
    ]))),
  );
}

/**
 * Draws the line, the toggle and the group of a result (or hides them without a comparison).
 * @param {object|null} result
 */
export function renderChanges(result) {
  drawnFor = result;
  renderLine(result);
  renderToggle(result);
  renderGone(result);
}

/**
 * Marks a row made for a property: its mark at the start of the first cell, the changes in the
 * row's tip, each changed cell picked out with its old value (shown on paper only).
 * @param {HTMLTableRowElement} row @param {object} result @param {object} p
 * @param {{key: string}[]} columns the row's columns, in the order of its cells
 */
export function markRow(row, result, p, columns) {
  const m = marksOf(result).get(p);
  if (!m) return;
  row.dataset.change = m.mark === 'Nuova' ? 'new' : 'changed';
  const since = sinceDay(result);
  tip(row, m.changes.length ? `${m.mark}\n${m.tooltip}` : `Unità nuova${since ? ` dal ${since}` : ''}`);
  row.cells[0]?.prepend(el('span', { className: `change-mark ${row.dataset.change}`, textContent: m.mark }), ' ');
  const byField = new Map(m.changes.map((c) => [c.field, c]));
  columns.forEach((column, i) => {
    const change = byField.get(column.key);
    const cell = row.cells[i];
    if (!change || !cell) return;
    cell.classList.add('changed-cell');
    cell.append(el('span', { className: 'change-before', textContent: `prima: ${change.before || '—'}` }));
  });
}

/**
 * The unit panel's words on what changed in the unit since the search was last made, or null.
 * @param {object|null} result @param {object|null} p
 */
export function unitChanges(result, p) {
  const m = p ? marksOf(result).get(p) : null;
  if (!m) return null;
  const since = sinceDay(result);
  const heading = since ? `Cambiamenti dal ${since}` : 'Cambiamenti';
  const body = m.changes.length
    ? el('dl', { className: 'unit-changes' }, m.changes.flatMap((c) => [
      el('dt', { textContent: c.label }),
      el('dd', {}, [
        el('span', { className: 'change-old', textContent: c.before || '—' }), ' → ',
        el('strong', { className: 'change-new', textContent: c.after || '—' }),
      ]),
    ]))
    : el('p', { textContent: 'Unità nuova: non c’era nella ricerca di prima.' });
  return el('section', { className: 'unit-section unit-changed', dataset: { change: m.mark === 'Nuova' ? 'new' : 'changed' } }, [
    el('h3', { textContent: heading }), body,
  ]);
}

// On paper the units no longer present are listed, not folded.
let openedForPrint = false;
window.addEventListener('beforeprint', () => {
  const group = $('changes-gone');
  if (group && !group.hidden && !group.open) {
    group.open = true;
    openedForPrint = true;
  }
});
window.addEventListener('afterprint', () => {
  const group = $('changes-gone');
  if (openedForPrint && group) group.open = false;
  openedForPrint = false;
});
