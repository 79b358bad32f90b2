// "Cerca": the search by subject and by property, the result with its floors and tables, the
// owners of every unit, and (through the unit panel and the exports) the unit chosen and the
// files made of the result. Its door is `screens.search`; it never imports another screen.
// This module builds the place, wires its parts (the forms, the result's heading, the tables,
// the floors, the owners queue's bar and the buttons' state, each in its own module beside it)
// and holds the kind of search, the kept searches and the exports.

import { core, screens, state } from '../../frame/desktop.js';
import { shell } from '../../frame/platform.js';
import { $, el, WAIT_TIP, upperCode, notice, formMessage } from '../../frame/kit.js';
import { ruspoPicture } from '../../frame/ruspo.js';
import { dateCell } from '../../frame/view.js';
import { propertyKey } from '../../core/listing.js';
import { criteriaOf } from '../../core/core.js';
import { exportName, exportSheets, exportCsvText, withChanges } from '../../frame/exports.js';
import { createUnitPanel } from '../unit-panel.js';
import { batchWorkbook, batchCsv } from '../../frame/batch-exports.js';
import { startBatch } from './batch.js';
import {
  ui, panel, setPanel, takeElements, text, lookOf, shownResult, needsAccess, blockedToday, access, visibleProperties,
} from './state.js';
import {
  buildSubject, buildProperty, identifierErrors, submitSubject, loadOffices, renderOffices, fillForm, wireForms,
} from './forms.js';
import { buildResults, renderShown, renderBusy, progress, wireResult } from './result.js';
import { renderOwnersCells, placeAll, wireTables } from './tables.js';
import { timeLeft, wireOwnersBar } from './owners-bar.js';
import { renderControls, renderSession } from './controls.js';

// ---- the place

function buildPlace(root) {
  const kind = el('div', { id: 'search-kind', className: 'search-kind', role: 'group', 'aria-label': 'Cerca per' }, [
    el('button', { type: 'button', dataset: { mode: 'subject' }, 'aria-pressed': 'true', textContent: 'Persona o società' }),
    el('button', { type: 'button', dataset: { mode: 'property' }, 'aria-pressed': 'false', textContent: 'Immobile' }),
  ]);
  const blocked = $('blocked') ?? el('div', { id: 'blocked', className: 'banner', dataset: { tone: 'danger' }, hidden: true }, [
    el('strong', { textContent: 'Accesso bloccato per oggi' }),
    el('p', { textContent: 'L’Agenzia ha bloccato le richieste per oggi. Riprova domani.' }),
  ]);
  const failure = el('div', { id: 'search-failure', className: 'banner failure', dataset: { tone: 'danger' }, role: 'alert', hidden: true }, [
    ruspoPicture('error'),
    el('div', { className: 'failure-words' }, [
      el('h2', { id: 'search-failure-title' }),
      el('p', { id: 'search-failure-text' }),
      el('div', { className: 'failure-actions' }, [
        el('button', { id: 'search-failure-retry', type: 'button', className: 'primary', textContent: 'Riprova' }),
        el('button', { id: 'search-failure-back', type: 'button', hidden: true }),
        el('button', { id: 'search-failure-details', type: 'button', className: 'quiet', hidden: true, textContent: 'Copia i dettagli' }),
      ]),
    ]),
  ]);
  root.append(kind, blocked, buildSubject(), buildProperty(), failure, el('div', { id: 'search-wait', hidden: true }), buildResults());
}

function linkStyle() {
  const href = new URL('./search.css', import.meta.url).href;
  if ([...document.querySelectorAll('link[rel="stylesheet"]')].some((link) => link.href === href)) return;
  document.head.append(el('link', { rel: 'stylesheet', href }));
}

linkStyle();
const place = $('view-search');
if (!$('search-kind')) buildPlace(place);

takeElements([
  'search-kind', 'view-subject', 'search-form', 'code', 'search-button', 'search-reset', 'view-property',
  'property-form', 'office', 'municipality', 'section', 'sheet', 'parcel', 'sub', 'property-button',
  'property-reset', 'municipality-retry', 'subject-folded-text', 'property-folded-text', 'subject-edit', 'property-edit',
  'search-failure', 'search-failure-title', 'search-failure-text', 'search-failure-retry',
  'search-failure-back', 'search-failure-details', 'search-wait', 'results', 'results-main', 'unit-detail',
  'subject-name', 'subject-detail', 'stats', 'summary', 'saved-note', 'saved-text', 'saved-refresh', 'building',
  'toolbar', 'filter', 'owners-progress', 'owners-bar', 'owners-count', 'owners-left', 'owners-all', 'tables',
]);

// ---- the unit panel

setPanel(createUnitPanel({
  element: ui.unitDetail,
  core,
  screens,
  access,
  needsAccess,
  blockedToday,
  unit: () => {
    const result = shownResult();
    const key = result ? lookOf(result).selected : null;
    return key ? { result, p: (result.properties ?? []).find((p) => propertyKey(p) === key) ?? null } : { result, p: null };
  },
  renderShown: () => renderShown(),
}));
wireForms();
wireResult();
wireTables();
wireOwnersBar();
startBatch({ form: ui.searchForm, code: ui.code, view: ui.viewSubject, access });
const { renderDetail, loadDetail, openVisura } = panel;
export { openVisura, visibleProperties, identifierErrors, timeLeft };

// ---- requests changing

function renderJobs() {
  panel.forgetLines();
  const result = shownResult();
  if (!result || ui.results.hidden) return;
  // The owners column keeps its width whatever it says: only the cells whose words change are
  // drawn again, those of the rows the filter hides too, for when they come back.
  renderOwnersCells(result);
  renderDetail();
  renderControls();
}

// ---- the kind of search

function setMode(mode) {
  for (const button of ui.searchKind.querySelectorAll('button[data-mode]')) {
    button.setAttribute('aria-pressed', button.dataset.mode === mode ? 'true' : 'false');
  }
  ui.viewSubject.hidden = mode !== 'subject';
  ui.viewProperty.hidden = mode !== 'property';
  renderSession();
  renderShown();
  if (mode === 'property') loadOffices();
}

ui.searchKind.addEventListener('click', (event) => {
  const button = event.target.closest('button[data-mode]');
  if (button) screens.nav?.go({ view: 'search', mode: button.dataset.mode });
});

// ---- kept searches, the field at the top, the find shortcut

function openSaved(entry, from) {
  if (core.portalBusy()) {
    notice(WAIT_TIP);
    return;
  }
  const kind = core.openSaved(entry);
  screens.nav?.go(from ? { view: 'search', mode: kind, from } : { view: 'search', mode: kind });
  const result = core.state.results[kind];
  screens.nav?.setField(kind === 'subject' ? text(result?.code) : '');
  fillForm(criteriaOf(result));
  renderShown();
}

function searchCode(code) {
  screens.nav?.go({ view: 'search', mode: 'subject' });
  ui.code.value = text(code);
  upperCode(ui.code);
  submitSubject();
}

function focusField() {
  const result = shownResult();
  let target;
  if (result && !ui.results.hidden && !ui.toolbar.hidden && !ui.filter.hidden) target = ui.filter;
  else target = state.mode === 'property' ? ui.sheet : ui.code;
  target.focus();
  target.select();
}

// ---- exports

function canExport() {
  return Boolean(shownResult()?.properties?.length);
}

async function exportFile(command, args) {
  try {
    const name = await core.invoke(command, args);
    notice(`Elenco salvato nella cartella Download: ${text(name)}`);
  } catch (error) {
    console.warn(command, error);
    notice('Non riesco a salvare il file nella cartella Download.', 'error');
  }
}

function exportTableNow() {
  const result = shownResult();
  if (!result) return null;
  const properties = visibleProperties(result);
  return { result, table: withChanges(core.exportTable(properties, dateCell), result, properties) };
}

async function exportXlsx() {
  if (!canExport()) return;
  const { result, table } = exportTableNow();
  if (result.mode === 'batch') return exportFile('export_xlsx', batchWorkbook(table, visibleProperties(result), result));
  await exportFile('export_xlsx', { name: `${exportName(result)}.xlsx`, sheets: exportSheets(table) });
}

async function exportCsv() {
  if (!canExport()) return;
  const { result, table } = exportTableNow();
  if (result.mode === 'batch') return exportFile('export_save', batchCsv(table, visibleProperties(result), result));
  await exportFile('export_save', { name: `${exportName(result)}.csv`, content: exportCsvText(table) });
}

const PRINT_FAILED = 'Non riesco ad avviare la stampa.';

async function printPage() {
  if (!canExport()) return;
  // Every row on paper, also those a filter just brought back.
  placeAll();
  try {
    await core.invoke('print_page');
  } catch (error) {
    console.warn('print_page', error);
    notice(PRINT_FAILED, 'error');
  }
}

// The print dialog opens after the command answered; a print that fails then is told by the shell.
shell?.listen('print', () => notice(PRINT_FAILED, 'error'));

// ---- the door

screens.search = {
  setMode,
  renderControls,
  renderShown,
  renderBusy,
  progress,
  renderJobs,
  loadOffices,
  renderOffices,
  fillForm,
  formMessage,
  openSaved,
  searchCode,
  focusField,
  canExport,
  exportCsv,
  exportXlsx,
  printPage,
  openVisura,
  renderDetail,
  loadDetail,
};

