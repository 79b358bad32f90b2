// The result tables of "Cerca", a table per registry: the columns and their cells, sorting,
// filtering, the footer of totals, the rows placed a few at a time, and the row chosen.

import { core } from '../../frame/desktop.js';
import { el, icon, tip, hideTip } from '../../frame/kit.js';
import { NOTHING_HERE, ruspoSays } from '../../frame/ruspo.js';
import { resultView } from '../../frame/view.js';
import {
  propertyKey, sortProperties, filterProperties, euro, formatAmount, amountTotal, accents, street, area,
} from '../../core/listing.js';
import { describeCategory } from '../../frame/categories.js';
import { latestVisura } from '../../core/history.js';
import { ui, panel, text, lookOf, shownResult, context, setText, REGISTRY_NAME } from './state.js';
import { renderControls } from './controls.js';
import { keepChanged, markRow } from './changes.js';
import { SUBJECT_COLUMN } from './batch.js';

// The columns of each registry's table: title, sort key, content, kind of cell.
// Widths in pixels keep the table to its window and every column still while rows fill in;
// the columns without one share what is left.
const COLUMNS = {
  F: [
    { title: 'Comune', key: 'municipality', cell: municipalityCell },
    { title: 'Foglio', key: 'sheet', cell: (p) => p.sheet, kind: 'id', width: 50 },
    { title: 'Particella', key: 'parcel', cell: (p) => p.parcel, kind: 'id', width: 70 },
    { title: 'Sub', key: 'sub', cell: (p) => p.sub, kind: 'id', width: 44 },
    { title: 'Indirizzo', key: 'address', cell: (p) => twoLines(street(p)), kind: 'wide' },
    { title: 'Categoria', key: 'category', cell: categoryCell, width: 74 },
    { title: 'Rendita', key: 'income', cell: (p) => euro(p.income), kind: 'num', amount: 'income', width: 88 },
    { title: 'Quota', key: 'ownership', cell: (p) => shareCell(p.ownership), subjectOnly: true, width: 74 },
  ],
  T: [
    { title: 'Comune', key: 'municipality', cell: municipalityCell },
    { title: 'Foglio', key: 'sheet', cell: (p) => p.sheet, kind: 'id', width: 50 },
    { title: 'Particella', key: 'parcel', cell: (p) => p.parcel, kind: 'id', width: 70 },
    { title: 'Qualità', key: 'quality', cell: (p) => p.quality },
    { title: 'Superficie', key: 'area', cell: (p) => area(p.area), kind: 'num area', width: 84 },
    { title: 'Reddito dominicale', key: 'landIncome', cell: (p) => euro(p.landIncome), kind: 'num', amount: 'landIncome', width: 90 },
    { title: 'Reddito agrario', key: 'farmIncome', cell: (p) => euro(p.farmIncome), kind: 'num', amount: 'farmIncome', width: 90 },
    { title: 'Quota', key: 'ownership', cell: (p) => shareCell(p.ownership), subjectOnly: true, width: 74 },
  ],
};
const OWNERS_WIDTH = 84;
const SUBJECT_NAME_COLUMN = { title: 'Intestato come', key: 'subjectName', cell: (p) => p.subjectName, width: 120 };

// Every row shown, by property key, in page order: the rows placed in the tables and those still
// to be placed (below the first ones after a filter, see `placeRows`).
let rowIndex = new Map();
let chosenRow = null;
// The rows drawn for the result shown, by property: filtering and sorting only move them. A
// full drawing of the result (new data, new requests) makes them again.
let rowCache = new WeakMap();
// What the owners cell of each row says, so that a change of requests touches only the cells
// that change.
let ownersShown = new WeakMap();
// The length of the text of each cell of a row: the longest ones set the widths of the columns.
const textLengths = new WeakMap();
// The tables of the result shown, kept between drawings: `{ result, parts }`, a part per registry
// with its section, heading count, table, head, body and foot. A filter or a sort changes the
// rows and the words in place; the browser then lays out only what moved.
let drawn = null;
// After a filter, the rows that come back are placed a few at a time from the top: laying out
// hundreds of rows at once would hold the keystroke up. The rest follow, one batch per frame.
export const PLACE_NOW = 30;
const PLACE_LATER = 100;
let placing = 0;

export const rowOf = (key) => rowIndex.get(key) ?? null;

function share(ownership) {
  return accents(ownership).replace(/^proprietà per /i, '');
}

// The share first, then the right when it is not plain ownership: "1000/1000 · Nuda proprietà".
function shareCell(ownership) {
  const plain = share(ownership);
  const match = /^(.*?)\s+per\s+(\S+)$/i.exec(plain);
  const words = match ? `${match[2]} · ${match[1]}` : plain;
  return words ? el('span', { className: 'two-lines', title: accents(ownership), textContent: words }) : '';
}

// An address keeps to two lines; the whole of it is in its tip and in the unit panel.
function twoLines(words) {
  return words ? el('span', { className: 'two-lines', title: words, textContent: words }) : '';
}

function municipalityCell(p) {
  const name = `${text(p.municipality)}${p.section ? ` (sez. ${p.section})` : ''}`;
  return el('span', { className: 'two-lines', title: `${name} · ${text(p.provinceCode)}` }, [
    name, el('span', { className: 'muted', textContent: ` · ${text(p.provinceCode)}` }),
  ]);
}

function categoryCell(p, views) {
  if (!p.category) return '';
  const meaning = views.meaning(p);
  const chip = el('span', { className: meaning ? 'category has-meaning' : 'category', textContent: p.category });
  return meaning ? tip(chip, meaning) : chip;
}

/** What the owners column of a property says, as one word of state. */
function ownersState(p) {
  const key = propertyKey(p);
  const visura = latestVisura(core.state.history.visure, key, 'current');
  if (visura) return `owners:${(visura.owners ?? []).length}`;
  const job = core.state.jobs[`${key}|current`];
  return ['loading', 'queued', 'error'].includes(job?.state) ? job.state : '';
}

function ownersCell(state) {
  if (state.startsWith('owners:')) {
    const n = Number(state.slice('owners:'.length));
    return n ? String(n) : 'Nella visura';
  }
  if (state === 'loading') return [el('span', { className: 'spinner small', 'aria-hidden': 'true' }), ' In corso'];
  if (state === 'queued') return 'In coda';
  if (state === 'error') return el('span', { className: 'danger', textContent: 'Non riuscita' });
  return '';
}

/** Draws the owners cell of a row again when what it says has changed. */
function updateOwners(p, row) {
  const now = ownersState(p);
  if (ownersShown.get(row) === now) return;
  ownersShown.set(row, now);
  row.lastElementChild.replaceChildren(...[ownersCell(now)].flat().filter((c) => c !== ''));
}

function columnsOf(result, registry) {
  const subject = result.mode !== 'property';
  const columns = COLUMNS[registry].filter((c) => subject || !c.subjectOnly);
  if (result.mode === 'batch') columns.unshift(SUBJECT_COLUMN);
  else if ((result.subjects ?? []).length > 1) columns.push(SUBJECT_NAME_COLUMN);
  return columns;
}

function registriesOf(result) {
  const order = [...(result.registries ?? [])];
  for (const p of result.properties ?? []) if (!order.includes(p.registry)) order.push(p.registry);
  return order.filter((r) => COLUMNS[r]);
}

function sortHeader(result, registry, column) {
  const sort = lookOf(result).sort[registry];
  const on = sort.key === column.key;
  const words = column.title.split(' ');
  const last = words.pop();
  const chevron = on ? icon(sort.direction === 'asc' ? 'up' : 'down') : null;
  const button = el('button', {
    type: 'button', className: 'sort', dataset: { key: column.key }, onclick: () => sortBy(registry, column.key),
  }, [
    words.length ? `${words.join(' ')} ` : '',
    el('span', { className: 'nowrap' }, [last, chevron]),
  ]);
  let ariaSort = 'none';
  if (on) ariaSort = sort.direction === 'asc' ? 'ascending' : 'descending';
  return el('th', { scope: 'col', className: column.kind ?? '', 'aria-sort': ariaSort }, button);
}

function sortBy(registry, key) {
  const result = shownResult();
  if (!result) return;
  const sort = lookOf(result).sort[registry];
  // Ascending, descending, then the portal's order again.
  if (sort.key !== key) Object.assign(sort, { key, direction: 'asc' });
  else if (sort.direction === 'asc') sort.direction = 'desc';
  else Object.assign(sort, { key: null, direction: 'asc' });
  renderTables(result);
  // The head was drawn again: the keyboard stays on the title clicked.
  [...ui.tables.querySelectorAll(`table[data-registry="${registry}"] button.sort`)]
    .find((b) => b.dataset.key === key)?.focus();
}

/** The words of the footer of totals, or null when the table has none. */
function footerWords(columns, shown) {
  const amounts = columns.filter((c) => c.amount);
  if (shown.length < 2 || !amounts.length || shown.every((p) => p.partial === true)) return null;
  const unknown = shown.filter((p) => p.partial === true).length;
  const known = shown.length - unknown;
  const first = unknown ? `Somma parziale (${known} di ${shown.length})` : 'Totale';
  return columns.map((c, i) => {
    if (i === 0) return first;
    return c.amount ? `€ ${formatAmount(amountTotal(shown, c.amount).sum)}` : '';
  });
}

// The first words span the columns before the first amount, so "Somma parziale (1 di 6)" widens none.
function footerRow(columns, words) {
  const lead = Math.max(1, columns.findIndex((c) => c.amount));
  const cells = [el('td', { className: 'foot-words', colSpan: lead, textContent: words[0] })];
  for (let i = lead; i < columns.length; i += 1) {
    cells.push(el('td', { className: columns[i].amount ? columns[i].kind : undefined, textContent: words[i] }));
  }
  cells.push(el('td', { className: 'owners' }));
  return el('tfoot', {}, el('tr', {}, cells));
}

/** A registry's place in the tables, made once per result. */
function makePart(result, registry) {
  const count = el('span', { className: 'count' });
  const heading = el('h3', { className: 'table-title' }, [REGISTRY_NAME[registry], ' ', count]);
  const body = el('tbody');
  const table = el('table', {
    className: 'results-table', role: 'grid', 'aria-readonly': 'true', 'aria-label': REGISTRY_NAME[registry], dataset: { registry },
  }, body);
  return {
    registry,
    columns: columnsOf(result, registry),
    section: el('section', { className: 'registry' }, heading),
    heading,
    count,
    wrap: el('div', { className: 'table-wrap' }, table),
    noRows: el('p', { className: 'no-rows', textContent: 'Nessun immobile con questo filtro.' }),
    table,
    head: null,
    headKey: null,
    body,
    foot: null,
    footKey: null,
    rows: [],
  };
}


export function renderTables(result, view = null, { placeNow = Infinity } = {}) {
  hideTip();
  const properties = result.properties ?? [];
  const look = lookOf(result);
  const focusedKey = document.activeElement?.closest?.('#tables tr[data-key]')?.dataset.key ?? null;
  rowIndex = new Map();
  chosenRow = null;
  if (!properties.length) {
    drawn = null;
    const summary = (view ?? resultView(result, context())).summary;
    ui.tables.replaceChildren(ruspoSays({ pose: 'empty', line: NOTHING_HERE, detail: summary, large: true }));
    renderControls();
    return;
  }
  if (drawn?.result !== result) drawn = { result, parts: new Map() };
  const meanings = new Map();
  const views = {
    meaning: (p) => {
      if (!meanings.has(p.category)) meanings.set(p.category, describeCategory(p.category));
      return meanings.get(p.category);
    },
  };
  const sections = [];
  for (const registry of registriesOf(result)) {
    const rows = properties.filter((p) => p.registry === registry);
    if (!rows.length) continue;
    let part = drawn.parts.get(registry);
    if (!part) {
      part = makePart(result, registry);
      drawn.parts.set(registry, part);
    }
    sections.push(part.section);
    const sort = look.sort[registry];
    const shown = sortProperties(filterProperties(keepChanged(result, rows), look.filter), sort.key, sort.direction);
    setText(part.count, shown.length === rows.length ? `${rows.length}` : `${shown.length} di ${rows.length}`);
    const place = shown.length ? part.wrap : part.noRows;
    if (part.section.lastElementChild !== place) part.section.replaceChildren(part.heading, place);
    if (!shown.length) {
      part.rows = [];
      part.body.replaceChildren();
      continue;
    }
    const { columns } = part;
    const headKey = `${sort.key}:${sort.direction}`;
    if (part.headKey !== headKey) {
      part.cols ??= part.table.insertBefore(el('colgroup', {}, [
        ...columns.map((c) => el('col', c.width ? { style: { width: `${c.width}px` } } : {})),
        el('col', { style: { width: `${OWNERS_WIDTH}px` } }),
      ]), part.table.firstChild);
      const head = el('thead', {}, el('tr', {}, [
        ...columns.map((c) => sortHeader(result, registry, c)),
        el('th', { scope: 'col', className: 'owners', textContent: 'Proprietari' }),
      ]));
      if (part.head) part.head.replaceWith(head);
      else part.cols.after(head);
      Object.assign(part, { head, headKey });
    }
    part.rows = shown.map((p) => {
      let row = rowCache.get(p);
      if (!row) {
        row = el('tr', { tabIndex: -1, dataset: { key: propertyKey(p) }, 'aria-selected': 'false' }, [
          ...columns.map((c) => el('td', { className: c.kind ?? '' }, c.cell(p, views))),
          el('td', { className: 'owners' }),
        ]);
        if (p.partial === true) row.classList.add('partial');
        markRow(row, result, p, columns);
        rowCache.set(p, row);
        textLengths.set(row, [...row.cells].map((cell) => cell.textContent.length));
        updateOwners(p, row);
      }
      rowIndex.set(row.dataset.key, row);
      return row;
    });
    const words = footerWords(columns, shown);
    const footKey = words ? words.join('\n') : null;
    if (part.footKey !== footKey) {
      part.foot?.remove();
      part.foot = words ? footerRow(columns, words) : null;
      if (part.foot) part.table.append(part.foot);
      part.footKey = footKey;
    }
  }
  for (const [registry, part] of drawn.parts) if (!sections.includes(part.section)) drawn.parts.delete(registry);
  const children = ui.tables.children;
  if (children.length !== sections.length || sections.some((s, i) => children[i] !== s)) ui.tables.replaceChildren(...sections);
  placeRows(placeNow);
  markRows();
  const focused = focusedKey ? rowOf(focusedKey) : null;
  if (focused?.isConnected && document.activeElement !== focused) focused.focus({ preventScroll: true });
  renderControls();
}

/** Of the rows given, those with the longest text in some column. */
function widestRows(rows) {
  const widest = [];
  for (const row of rows) {
    const lengths = textLengths.get(row) ?? [];
    lengths.forEach((n, i) => {
      if (!widest[i] || n > widest[i].n) widest[i] = { n, row };
    });
  }
  return widest.filter(Boolean).map((w) => w.row);
}

/**
 * Puts the rows of every table in place, in page order: the rows no longer shown leave, those
 * kept stay where they are (a filter never moves them), the others come in before the next row
 * kept. At most `budget` rows come in now, from the top, with the chosen row and the rows that
 * widen the columns (so that the columns keep their widths as the rest comes); the rest follow
 * in batches, a frame each. Without a budget every row is placed at once.
 */
function placeRows(budget = Infinity) {
  if (placing) cancelAnimationFrame(placing);
  placing = 0;
  if (!drawn) return;
  const chosen = rowOf(lookOf(drawn.result).selected);
  let left = budget;
  let later = false;
  for (const part of drawn.parts.values()) {
    const wanted = new Set(part.rows);
    for (const row of [...part.body.children]) if (!wanted.has(row)) row.remove();
    const missing = part.rows.filter((row) => row.parentNode !== part.body);
    const now = new Set(missing.length > left ? [chosen, ...widestRows(missing)] : []);
    let next = part.body.firstElementChild;
    for (const row of part.rows) {
      if (row === next) {
        next = next.nextElementSibling;
      } else if (row.parentNode === part.body) {
        // Another order (a sort): the row moves.
        part.body.insertBefore(row, next);
      } else if (now.has(row)) {
        part.body.insertBefore(row, next);
      } else if (left > 0) {
        part.body.insertBefore(row, next);
        left -= 1;
      } else {
        later = true;
      }
    }
  }
  if (later) placing = requestAnimationFrame(() => placeRows(PLACE_LATER));
}

/** Every row in place now: before the keyboard moves along them and before printing. */
export function placeAll() {
  if (placing) placeRows();
}

export function markRows() {
  const result = shownResult();
  const selected = result ? lookOf(result).selected : null;
  chosenRow = null;
  let first = null;
  for (const [key, row] of rowIndex) {
    first ??= row;
    const on = key === selected;
    if (on) chosenRow = row;
    const ariaSelected = on ? 'true' : 'false';
    if (row.getAttribute('aria-selected') !== ariaSelected) row.setAttribute('aria-selected', ariaSelected);
    const tabIndex = on ? 0 : -1;
    if (row.tabIndex !== tabIndex) row.tabIndex = tabIndex;
  }
  // The keyboard always has a row to come to.
  if (!chosenRow && first) first.tabIndex = 0;
}

// Only the rows that change are touched: choosing must not redraw the table.
function markChoice(key) {
  const row = rowOf(key);
  if (chosenRow && chosenRow !== row) {
    chosenRow.setAttribute('aria-selected', 'false');
    chosenRow.tabIndex = -1;
  }
  const first = rowIndex.values().next().value;
  if (first && first !== row && first.tabIndex === 0 && first.getAttribute('aria-selected') !== 'true') first.tabIndex = -1;
  chosenRow = row;
  if (row) {
    row.setAttribute('aria-selected', 'true');
    row.tabIndex = 0;
  } else if (first) first.tabIndex = 0;
}

export function choose(key, { focus = false } = {}) {
  const result = shownResult();
  if (!result) return;
  lookOf(result).selected = key;
  markChoice(key);
  panel.renderDetail();
  if (focus) {
    placeAll();
    rowOf(key)?.focus();
  }
  const p = (result.properties ?? []).find((x) => propertyKey(x) === key);
  if (p?.partial === true && !core.state.jobs[`${key}|detail`] && !core.portalBusy() && core.reachable()) panel.loadDetail(p);
}

/** A full drawing of a result to come: its rows are made again. */
export function forgetRows() {
  rowCache = new WeakMap();
  drawn = null;
}

/**
 * The owners cells of a result drawn again where their words change, those of the rows the
 * filter hides too, for when they come back. @param {object} result
 */
export function renderOwnersCells(result) {
  for (const p of result.properties ?? []) {
    const row = rowCache.get(p);
    if (row) updateOwners(p, row);
  }
}

/** Listens to the tables and the filter, once the place is built. */
export function wireTables() {
  window.addEventListener('beforeprint', placeAll);
  ui.tables.addEventListener('click', (event) => {
    const row = event.target.closest('tbody tr[data-key]');
    if (row && !event.target.closest('button')) choose(row.dataset.key);
  });
  ui.tables.addEventListener('keydown', (event) => {
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    const row = event.target.closest?.('tbody tr[data-key]');
    if (!row || event.target !== row) return;
    event.preventDefault();
    const rows = [...rowIndex.values()];
    const at = rows.indexOf(row) + (event.key === 'ArrowDown' ? 1 : -1);
    if (at < 0 || at >= rows.length) return;
    choose(rows[at].dataset.key, { focus: true });
  });

  ui.filter.addEventListener('input', () => {
    const result = shownResult();
    if (!result) return;
    lookOf(result).filter = ui.filter.value;
    renderTables(result, null, { placeNow: PLACE_NOW });
  });
}
