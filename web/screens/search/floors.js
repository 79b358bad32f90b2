// The floors of the building of a result by property: a line per floor with its units, each a
// button that brings its row into view and chooses it.

import { state } from '../../frame/desktop.js';
import { el, tip } from '../../frame/kit.js';
import { showEveryUnit } from './changes.js';
import { ui, text, lookOf, shownResult } from './state.js';
import { renderTables, placeAll, choose, rowOf } from './tables.js';

const FLASH_CLASS = 'flash';

export function renderBuilding(view, result) {
  const floors = view.floors;
  ui.building.hidden = !floors.length;
  if (!floors.length) {
    ui.building.replaceChildren();
    return;
  }
  const built = state.built;
  const q = result.query ?? {};
  const fromMap = built && text(built.comune) === text(q.municipality).split('#')[0]
    && text(built.sheet) === text(q.sheet) && text(built.parcel) === text(q.parcel) && built.text;
  ui.building.replaceChildren(
    el('h3', { className: 'building-title' }, ['Piani', fromMap && el('span', { className: 'muted', textContent: ` ${built.text} (dalla mappa)` })]),
    ...floors.map((floor) => el('div', { className: 'floor' }, [
      el('div', { className: 'floor-name' }, [
        el('strong', { textContent: floor.name }),
        el('span', { className: 'muted', textContent: floor.units.length === 1 ? '1 unità' : `${floor.units.length} unità` }),
      ]),
      el('div', { className: 'floor-units' }, floor.units.map((unit) => tip(el('button', {
        type: 'button', className: 'floor-unit', onclick: () => openUnit(unit.key),
      }, [
        el('span', { className: 'floor-chip', textContent: unit.chip }),
        unit.category && el('span', { className: 'muted', textContent: unit.category }),
      ]), unit.meaning))),
    ])),
  );
}

function openUnit(key) {
  const result = shownResult();
  if (!result) return;
  const look = lookOf(result);
  if (!rowOf(key)) {
    look.filter = '';
    ui.filter.value = '';
    showEveryUnit(result);
    renderTables(result);
  }
  // The pane is scrolled by the row's place: every row above it must be there.
  placeAll();
  choose(key);
  const row = rowOf(key);
  if (!row) return;
  row.focus({ preventScroll: true });
  const pane = ui.resultsMain;
  const paneBox = pane.getBoundingClientRect();
  const rowBox = row.getBoundingClientRect();
  // Up or down only: the user's sideways scroll stays.
  pane.scrollTop += rowBox.top - paneBox.top - (pane.clientHeight - rowBox.height) / 2;
  row.classList.remove(FLASH_CLASS);
  void row.offsetWidth;
  row.classList.add(FLASH_CLASS);
  row.addEventListener('animationend', () => row.classList.remove(FLASH_CLASS), { once: true });
}
