// "Cerca": the search by subject and by property, the result with its floors and tables, the
// owners of every unit, and (through the unit panel and the exports) the unit chosen and the
// files made of the result. Its door is `screens.search`; it never imports another screen.

import { core, screens, state } from '../frame/desktop.js';
import { shell } from '../frame/platform.js';
import {
  $, el, icon, WAIT_TIP, BLOCKED_TIP, upperCode, because, tip, busy, notice, failed, unexplained,
  copyDetails, fieldError, formMessage, hideTip, explain,
} from '../frame/kit.js';
import { NOTHING_HERE, waitingLine, ruspoSays, ruspoPicture } from '../frame/ruspo.js';
import { resultView, SESSION_TEXT, dateCell } from '../frame/view.js';
import {
  propertyKey, sortProperties, filterProperties, euro, formatAmount, amountTotal, accents, street, area,
} from '../core/listing.js';
import { checkCode, codeHint } from '../core/codes.js';
import { describeCategory } from '../frame/categories.js';
import { ERROR_TEXT, criteriaOf } from '../core/core.js';
import { latestVisura } from '../core/history.js';
import { createUnitPanel } from './unit-panel.js';
import { exportName, exportSheets, exportCsvText } from '../frame/exports.js';
import { batchWorkbook, batchCsv } from '../frame/batch-exports.js';
import { startBatch, renderOutcomes, batchSearchedWords, SUBJECT_COLUMN } from './search/batch.js';

const REGISTRY_NAME = { F: 'Fabbricati', T: 'Terreni' };
const WAIT_SUBJECT = 'Cerco in tutta Italia.';
const WAIT_PROPERTY = 'Cerco le unità della particella.';
const UNREACHABLE = SESSION_TEXT.unreachable;
const FLASH_CLASS = 'flash';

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

// ---- what the screen keeps (never stored)

const waitDetail = { subject: '', property: '' };
let waitShown = null;
let officesShown = null;
// The look of each result lives as long as the result object.
const looks = new WeakMap();
// Every failure is put in words once: explaining a lapsed session asks the shell to look again.
const failureWords = new WeakMap();

/** @param {object} result */
function lookOf(result) {
  let look = looks.get(result);
  if (!look) {
    look = { filter: '', selected: null, sort: { F: { key: null, direction: 'asc' }, T: { key: null, direction: 'asc' } } };
    looks.set(result, look);
  }
  return look;
}

const text = (value) => (value == null ? '' : String(value));
const shownHere = () => state.view === 'search';
const shownResult = () => (shownHere() ? core.state.results[state.mode] ?? null : null);
const needsAccess = () => core.state.session !== 'ready' && core.state.session !== 'checking';
const blockedToday = () => (core.state.session === 'ready' ? core.blockedMessage() : null);
const context = () => ({ jobs: core.state.jobs, visure: core.state.history.visure });
const waitingHere = (kind) => shownHere() && core.state.busy && core.state.searching === kind;

/** The properties that pass the filter, in the portal's order. @param {object} result */
export function visibleProperties(result) {
  if (!result) return [];
  return filterProperties(result.properties ?? [], lookOf(result).filter);
}

// ---- access (the session screen's, through its door when it has one)

async function access(run) {
  if (typeof screens.session?.access === 'function') return screens.session.access(run);
  try {
    return await core.withAccess(run);
  } catch (error) {
    notice(error?.code === 'WAIT' ? 'Il sito dell’Agenzia chiede una pausa: riprova tra qualche secondo.' : explain(error),
      'session');
    return null;
  }
}
const withAccess = (run) => () => access(run);
const renderSession = () => {
  if (typeof screens.session?.render === 'function') screens.session.render();
  else renderControls();
};

// ---- the place's elements

function field(labelText, control, error) {
  return el('div', { className: 'field' }, [
    el('label', { htmlFor: control.id, className: 'field-label', textContent: labelText }),
    control,
    error && el('p', { id: error, className: 'field-error', hidden: true }),
  ]);
}

function swapLabel(first, other) {
  return el('span', { className: 'swap', dataset: { alt: other }, textContent: first });
}

// Once a result is shown its form folds to one line, the search it made and "Modifica".
function foldedLine(mode) {
  return el('div', { id: `${mode}-folded`, className: 'form-folded' }, [
    el('span', { id: `${mode}-folded-text`, className: 'folded-text' }),
    el('button', { id: `${mode}-edit`, type: 'button', className: 'quiet compact', textContent: 'Modifica' }),
  ]);
}

function buildSubject() {
  const code = el('input', {
    id: 'code', name: 'code', type: 'text', maxLength: 16, spellcheck: false, autocomplete: 'off',
    autocapitalize: 'characters', placeholder: 'Es. RSSMRA80A01H501U', inputMode: 'text',
  });
  const box = (value, name) => el('label', { className: 'check' }, [
    el('input', { type: 'checkbox', name: 'registry', value, checked: true }), ` ${name}`,
  ]);
  return el('section', { id: 'view-subject' }, [
    el('form', { id: 'search-form', className: 'panel search-form', noValidate: true, autocomplete: 'off' }, [
      foldedLine('subject'),
      el('div', { className: 'subject-fields' }, [
        el('div', { className: 'code-field' }, [field('Codice fiscale o partita IVA', code, 'code-error')]),
        el('div', { className: 'registries', role: 'group', 'aria-labelledby': 'registries-label' }, [
          el('span', { id: 'registries-label', className: 'field-label', textContent: 'Cerca in' }),
          el('div', { className: 'checks' }, [box('F', 'Fabbricati'), box('T', 'Terreni')]),
        ]),
      ]),
      el('div', { id: 'access-notice', className: 'access-notice', hidden: true }, [
        el('p', { id: 'access-title', className: 'access-title' }),
        el('p', { id: 'access-text', className: 'access-text' }),
        el('p', { id: 'access-rejected', className: 'access-rejected', hidden: true }),
        el('button', { id: 'access-credentials', type: 'button', className: 'quiet compact', textContent: 'Salva credenziali' }),
      ]),
      el('div', { className: 'form-actions' }, [
        el('button', { id: 'search-button', type: 'submit', className: 'primary' }, swapLabel('Cerca', 'Accedi e cerca')),
        el('button', { id: 'search-reset', type: 'button', className: 'quiet', textContent: 'Azzera' }),
      ]),
      el('p', { id: 'search-message', className: 'form-message', role: 'alert', hidden: true }),
    ]),
  ]);
}

function buildProperty() {
  const input = (id, max, caps) => el('input', {
    id, name: id, type: 'text', maxLength: max, spellcheck: false, autocomplete: 'off',
    autocapitalize: caps ? 'characters' : 'off',
  });
  const parcel = input('parcel', 10);
  parcel.setAttribute('aria-describedby', 'sheet-error');
  const radio = (value, name, checked) => el('label', { className: 'check' }, [
    el('input', { type: 'radio', name: 'property-registry', value, checked }), ` ${name}`,
  ]);
  return el('section', { id: 'view-property', hidden: true }, [
    el('form', { id: 'property-form', className: 'panel property-form', noValidate: true, autocomplete: 'off' }, [
      foldedLine('property'),
      el('div', { className: 'cell-office' }, field('Provincia', el('select', { id: 'office', name: 'office' },
        el('option', { value: '', textContent: 'Scegli la provincia' })), 'office-error')),
      el('div', { className: 'cell-municipality' }, [
        field('Comune', el('select', { id: 'municipality', name: 'municipality', disabled: true },
          el('option', { value: '', textContent: 'Scegli prima la provincia' })), 'municipality-error'),
        // Choosing the province already chosen fires no event, so the list is asked again here.
        el('button', { id: 'municipality-retry', type: 'button', className: 'quiet compact', hidden: true, textContent: 'Riprova' }),
      ]),
      el('div', { className: 'cell-registry registries', role: 'group', 'aria-labelledby': 'property-registry-label' }, [
        el('span', { id: 'property-registry-label', className: 'field-label', textContent: 'Catasto' }),
        el('div', { className: 'checks' }, [radio('F', 'Fabbricati', true), radio('T', 'Terreni', false)]),
      ]),
      el('div', { className: 'cell-section' }, field('Sezione', input('section', 3, true), 'section-error')),
      el('div', { className: 'cell-sheet' }, field('Foglio', input('sheet', 10, true), 'sheet-error')),
      el('div', { className: 'cell-parcel' }, field('Particella', parcel)),
      el('div', { className: 'cell-sub' }, field('Subalterno', input('sub', 6), 'sub-error')),
      el('div', { className: 'cell-actions form-actions' }, [
        el('button', { id: 'property-button', type: 'submit', className: 'primary', textContent: 'Cerca' }),
        el('button', { id: 'property-reset', type: 'button', className: 'quiet', textContent: 'Azzera' }),
      ]),
      el('p', { id: 'property-message', className: 'form-message', role: 'alert', hidden: true }),
    ]),
  ]);
}

function buildResults() {
  return el('div', { id: 'results', hidden: true }, [
    el('div', { id: 'results-main' }, [
      el('header', { className: 'result-head' }, [
        el('h2', { id: 'subject-name' }),
        el('p', { id: 'subject-detail' }),
      ]),
      el('ul', { id: 'stats', 'aria-label': 'In breve', hidden: true }),
      el('p', { id: 'summary' }),
      el('div', { id: 'saved-note', hidden: true }, [
        el('span', { id: 'saved-text' }),
        el('button', { id: 'saved-refresh', type: 'button', className: 'quiet compact', textContent: 'Aggiorna' }),
      ]),
      el('section', { id: 'building', hidden: true }),
      el('div', { id: 'toolbar', hidden: true }, [
        el('input', { id: 'filter', type: 'search', placeholder: 'Filtra i risultati', 'aria-label': 'Filtra i risultati', autocomplete: 'off', spellcheck: false }),
        el('span', { className: 'spacer' }),
        el('span', { id: 'owners-progress', hidden: true }, [
          el('progress', { id: 'owners-bar', max: 1, value: 0, 'aria-label': 'Visure richieste' }),
          el('span', { id: 'owners-count', 'aria-live': 'polite' }),
          el('span', { id: 'owners-left' }),
        ]),
        el('button', { id: 'owners-all', type: 'button' }, swapLabel('Tutti gli intestatari', 'Interrompi')),
      ]),
      el('div', { id: 'tables' }),
    ]),
    el('aside', { id: 'unit-detail', 'aria-label': 'Unità scelta', hidden: true }),
  ]);
}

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

const ui = Object.fromEntries([
  'search-kind', 'view-subject', 'search-form', 'code', 'search-button', 'search-reset', 'view-property',
  'property-form', 'office', 'municipality', 'section', 'sheet', 'parcel', 'sub', 'property-button',
  'property-reset', 'municipality-retry', 'subject-folded-text', 'property-folded-text', 'subject-edit', 'property-edit',
  'search-failure', 'search-failure-title', 'search-failure-text', 'search-failure-retry',
  'search-failure-back', 'search-failure-details', 'search-wait', 'results', 'results-main', 'unit-detail',
  'subject-name', 'subject-detail', 'stats', 'summary', 'saved-note', 'saved-text', 'saved-refresh', 'building',
  'toolbar', 'filter', 'owners-progress', 'owners-bar', 'owners-count', 'owners-left', 'owners-all', 'tables',
].map((id) => [id.replace(/-(\w)/g, (_, c) => c.toUpperCase()), $(id)]));

// ---- the unit panel

const panel = createUnitPanel({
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
});
const { renderDetail, loadDetail, openVisura } = panel;
startBatch({ form: ui.searchForm, code: ui.code, view: ui.viewSubject, access });
export { openVisura };

// ---- controls

function swap(button, alt) {
  const label = button.querySelector('.swap');
  if (!label) return;
  if (alt) label.dataset.show = 'alt';
  else delete label.dataset.show;
}

// The province whose municipalities could not be listed, offered again with "Riprova".
let unlisted = null;

function renderControls() {
  const portalBusy = core.portalBusy();
  const reachable = core.reachable();
  const queue = core.state.queue;
  const ready = core.state.session === 'ready';

  swap(ui.searchButton, needsAccess());
  for (const [button, kind] of [[ui.searchButton, 'subject'], [ui.propertyButton, 'property']]) {
    const mine = core.state.busy && core.state.searching === kind;
    busy(button, mine);
    because(button, !mine && portalBusy ? WAIT_TIP : null);
  }

  ui.office.disabled = !reachable || portalBusy || !core.state.offices?.length;
  ui.municipality.disabled = !reachable || portalBusy || ui.municipality.options.length < 2;
  ui.municipalityRetry.hidden = !unlisted || ui.office.value !== unlisted;
  because(ui.municipalityRetry, portalBusy ? WAIT_TIP : null);

  // Only a site that does not answer stops "Aggiorna"; while the access is checked it may wait for it.
  let refresh = null;
  if (core.state.session === 'unreachable') refresh = UNREACHABLE;
  else if (ready && !queue && portalBusy) refresh = WAIT_TIP;
  because(ui.savedRefresh, refresh);

  swap(ui.ownersAll, Boolean(queue));
  busy(ui.ownersAll, Boolean(queue?.stop));
  let owners = null;
  if (core.state.session === 'unreachable') owners = UNREACHABLE;
  else if (ready && !queue && blockedToday()) owners = BLOCKED_TIP;
  else if (ready && !queue && portalBusy) owners = WAIT_TIP;
  because(ui.ownersAll, owners);
  renderOwnersProgress(queue);

  because(ui.searchFailureRetry, portalBusy ? WAIT_TIP : null);
}

// ---- form errors

const ERROR_LINES = ['code-error', 'office-error', 'municipality-error', 'sheet-error', 'section-error', 'sub-error'];
const LINE_OF = {
  code: 'code-error', office: 'office-error', municipality: 'municipality-error', sheet: 'sheet-error', parcel: 'sheet-error',
  section: 'section-error', sub: 'sub-error',
};

// The identifiers as the portal takes them: digits with at most one letter after them ("12A"),
// a letter and digits ("A12"), or letters, a slash and digits ("CHI/5"); subs are digits, sections letters.
const NUMBER = /^(?:\d{1,5}[A-Z]?|[A-Z]\d{1,5}|[A-Z]{1,4}\/\d{1,5})$/;
const SUB = /^\d{1,4}$/;
const SECTION = /^[A-Z]{1,3}$/;

/**
 * What is wrong with the identifiers of a search by property, field by field; empty when nothing is.
 * @param {{ section: string, sheet: string, parcel: string, sub: string }} query in capitals
 * @returns {{ field: string[], line: string, words: string }[]}
 */
export function identifierErrors({ section, sheet, parcel, sub }) {
  const errors = [];
  const badSheet = !NUMBER.test(sheet);
  const badParcel = !NUMBER.test(parcel);
  if (badSheet || badParcel) {
    let words = 'Foglio e particella vanno scritti in cifre, come 12 o 12A';
    if (!badParcel) words = 'Il foglio va scritto in cifre, come 12 o 12A';
    if (!badSheet) words = 'La particella va scritta in cifre, come 142 o 142A';
    errors.push({ field: [badSheet && 'sheet', badParcel && 'parcel'].filter(Boolean), line: 'sheet-error', words });
  }
  if (section && !SECTION.test(section)) {
    errors.push({ field: ['section'], line: 'section-error', words: 'La sezione va scritta in lettere' });
  }
  if (sub && !SUB.test(sub)) errors.push({ field: ['sub'], line: 'sub-error', words: 'Il subalterno va scritto in cifre' });
  return errors;
}

function clearErrors() {
  for (const marked of document.querySelectorAll('[aria-invalid="true"]')) marked.removeAttribute('aria-invalid');
  for (const id of ERROR_LINES) formMessage(id, '');
  formMessage('search-message', '');
  formMessage('property-message', '');
}

function typedIn(input) {
  input.removeAttribute('aria-invalid');
  const line = LINE_OF[input.id];
  const others = Object.entries(LINE_OF).filter(([id, shared]) => shared === line && id !== input.id)
    .some(([id]) => $(id)?.getAttribute('aria-invalid') === 'true');
  if (!others) formMessage(line, '');
}

for (const id of Object.keys(LINE_OF)) {
  const input = $(id);
  input.addEventListener(input.tagName === 'SELECT' ? 'change' : 'input', () => typedIn(input));
}
for (const box of ui.searchForm.querySelectorAll('input[name="registry"]')) {
  box.addEventListener('change', () => formMessage('search-message', ''));
}

// ---- running a search

async function search(kind, message, run) {
  waitDetail[kind] = message;
  try {
    await run();
    notice(null);
  } catch (error) {
    const hasWords = error?.code === 'PORTAL_MESSAGE' || Object.hasOwn(ERROR_TEXT, text(error?.code));
    if (error?.code === 'CANCELLED' || core.state.failures[kind] || hasWords) notice(null);
    else failed(error);
  }
  renderShown();
}

const runSubject = ({ code, registries }) =>
  access(() => search('subject', WAIT_SUBJECT, () => core.searchSubject({ code, registries })));
const runProperty = (query) => search('property', WAIT_PROPERTY, () => core.searchProperty(query));

function repeat(criteria) {
  if (!criteria || core.portalBusy()) return;
  if (criteria.mode === 'subject') runSubject(criteria);
  else runProperty(criteria.query);
}

function submitSubject() {
  editing.subject = true;
  const code = ui.code.value.trim();
  const registries = [...ui.searchForm.querySelectorAll('input[name="registry"]')].filter((b) => b.checked).map((b) => b.value);
  clearErrors();
  if (core.portalBusy()) return;
  if (!code) {
    fieldError(ui.code, 'code-error', 'Inserisci il codice fiscale');
    return;
  }
  const check = checkCode(code);
  if (!check.ok) {
    const words = check.reason === 'check' ? codeHint(code) ?? ERROR_TEXT.WRONG_CODE : ERROR_TEXT.INVALID_CODE;
    fieldError(ui.code, 'code-error', words);
    return;
  }
  if (!registries.length) {
    formMessage('search-message', 'Scegli almeno uno tra fabbricati e terreni.');
    return;
  }
  screens.nav?.setField(code);
  editing.subject = false;
  runSubject({ code, registries });
}

function submitProperty() {
  editing.property = true;
  const query = {
    office: ui.office.value,
    municipality: ui.municipality.value,
    registry: ui.propertyForm.querySelector('input[name="property-registry"]:checked')?.value ?? 'F',
    section: ui.section.value.trim().toUpperCase(),
    sheet: ui.sheet.value.trim().toUpperCase(),
    parcel: ui.parcel.value.trim().toUpperCase(),
    sub: ui.sub.value.trim(),
  };
  clearErrors();
  if (core.portalBusy()) return;
  if (!query.office) {
    fieldError(ui.office, 'office-error', 'Scegli la provincia');
    return;
  }
  if (!query.municipality) {
    fieldError(ui.municipality, 'municipality-error', unlisted === query.office ? NOT_LISTED : 'Scegli il comune');
    return;
  }
  if (!query.sheet || !query.parcel) {
    const missing = [!query.sheet && ui.sheet, !query.parcel && ui.parcel].filter(Boolean);
    fieldError(missing, 'sheet-error', 'Inserisci foglio e particella');
    return;
  }
  const wrong = identifierErrors(query);
  if (wrong.length) {
    for (const error of wrong) fieldError(error.field.map((id) => ui[id]), error.line, error.words);
    return;
  }
  screens.nav?.setField('');
  editing.property = false;
  runProperty(query);
}
ui.subjectEdit.addEventListener('click', () => unfold('subject'));
ui.propertyEdit.addEventListener('click', () => unfold('property'));

ui.code.addEventListener('input', () => upperCode(ui.code));
ui.searchForm.addEventListener('submit', (event) => {
  event.preventDefault();
  submitSubject();
});
ui.propertyForm.addEventListener('submit', (event) => {
  event.preventDefault();
  submitProperty();
});

// ---- "Azzera"

function setOptions(select, options) {
  select.replaceChildren(...options.map(([value, label]) => el('option', { value, textContent: label })));
}
const noProvince = () => setOptions(ui.municipality, [['', 'Scegli prima la provincia']]);

function resetForm(mode) {
  clearErrors();
  if (mode === 'subject') {
    ui.code.value = '';
    for (const box of ui.searchForm.querySelectorAll('input[name="registry"]')) box.checked = true;
    ui.code.focus();
  } else {
    ui.office.value = '';
    noProvince();
    for (const radio of ui.propertyForm.querySelectorAll('input[name="property-registry"]')) radio.checked = radio.value === 'F';
    for (const input of [ui.section, ui.sheet, ui.parcel, ui.sub]) input.value = '';
  }
  core.reset(mode);
  screens.nav?.setField('');
  renderShown();
  renderSession();
}
ui.searchReset.addEventListener('click', () => resetForm('subject'));
ui.propertyReset.addEventListener('click', () => resetForm('property'));

// ---- provinces and municipalities

async function loadOffices() {
  try {
    await core.loadOffices(core.signedOut());
  } catch (error) {
    if (error?.code !== 'CANCELLED') notice(explain(error), error?.code === 'SESSION' ? 'session' : 'error');
  }
  renderOffices();
}

function renderOffices() {
  const offices = core.state.offices;
  if (!offices || offices === officesShown) return;
  officesShown = offices;
  const chosen = ui.office.value;
  setOptions(ui.office, [['', 'Scegli la provincia'], ...offices.map((o) => [o.value, `${o.name} (${o.code})`])]);
  if (offices.some((o) => o.value === chosen)) ui.office.value = chosen;
  renderControls();
}

function municipalityOptions(list) {
  return [['', 'Scegli il comune'], ...(list ?? []).map((m) => [m.value, m.name])];
}

const NO_CODE = 'Senza il codice di sicurezza non posso elencare i comuni di questa provincia. Premi Riprova per averne un altro.';
const NOT_LISTED = 'I comuni di questa provincia non sono ancora elencati: premi Riprova.';

async function fillMunicipalities(office) {
  unlisted = null;
  formMessage('property-message', '');
  if (!office) {
    noProvince();
    renderSession();
    return;
  }
  setOptions(ui.municipality, [['', 'Caricamento dei comuni…']]);
  try {
    const list = await core.municipalities(office, core.signedOut());
    // A late answer for a province no longer chosen draws nothing.
    if (ui.office.value === office) setOptions(ui.municipality, municipalityOptions(list));
  } catch (error) {
    if (ui.office.value === office) {
      setOptions(ui.municipality, [['', 'Comuni non disponibili']]);
      unlisted = office;
      formMessage('property-message', error?.code === 'CANCELLED' ? NO_CODE : `${explain(error)} Premi Riprova.`);
    }
    if (unexplained(error)) failed(error);
  }
  renderSession();
}
ui.office.addEventListener('change', () => fillMunicipalities(ui.office.value));
ui.municipalityRetry.addEventListener('click', () => {
  if (!core.portalBusy() && ui.office.value) fillMunicipalities(ui.office.value);
});

// ---- putting a search back into its form

function fillForm(criteria) {
  if (!criteria) return;
  clearErrors();
  if (criteria.mode === 'subject') {
    ui.code.value = text(criteria.code);
    const registries = criteria.registries ?? [];
    for (const box of ui.searchForm.querySelectorAll('input[name="registry"]')) box.checked = registries.includes(box.value);
    return;
  }
  const q = criteria.query ?? {};
  officesShown = null;
  renderOffices();
  const offices = core.state.offices ?? [];
  if (offices.some((o) => o.value === q.office)) {
    ui.office.value = q.office;
    const kept = core.state.municipalities?.[q.office];
    if (kept) setOptions(ui.municipality, municipalityOptions(kept));
    else if (!core.portalBusy() && core.reachable()) fillMunicipalities(q.office);
  } else {
    ui.office.value = '';
    noProvince();
  }
  const value = text(q.municipality);
  if (value && ![...ui.municipality.options].some((o) => o.value === value)) {
    ui.municipality.append(el('option', { value, textContent: value.includes('#') ? value.split('#')[1] : value }));
  }
  ui.municipality.value = value;
  const registry = q.registry || 'F';
  for (const radio of ui.propertyForm.querySelectorAll('input[name="property-registry"]')) radio.checked = radio.value === registry;
  ui.section.value = text(q.section);
  ui.sheet.value = text(q.sheet);
  ui.parcel.value = text(q.parcel);
  ui.sub.value = text(q.sub);
  renderSession();
}

// ---- the failure banner

function askedWords(criteria) {
  if (criteria?.mode === 'subject') return text(criteria.code);
  const q = criteria?.query ?? {};
  return `foglio ${text(q.sheet)}, particella ${text(q.parcel)}${q.sub ? `, subalterno ${q.sub}` : ''}`;
}

function failureText(failure) {
  if (!failureWords.has(failure)) failureWords.set(failure, explain(failure.error));
  return failureWords.get(failure);
}

function renderFailure(mode) {
  const failure = shownHere() && !waitingHere(mode) ? core.state.failures[mode] : null;
  ui.searchFailure.hidden = !failure;
  if (!failure) return;
  ui.searchFailureTitle.textContent = `Ricerca non riuscita per ${askedWords(failure.criteria)}`;
  ui.searchFailureText.textContent = failureText(failure);
  ui.searchFailureDetails.hidden = !unexplained(failure.error);
  const previous = failure.previous;
  ui.searchFailureBack.hidden = !previous;
  if (previous) {
    ui.searchFailureBack.textContent = previous.mode === 'property'
      ? `Torna ai risultati di foglio ${text(previous.query?.sheet)}`
      : `Torna ai risultati di ${text(previous.code)}`;
  }
}

ui.searchFailureRetry.addEventListener('click', () => {
  const failure = core.state.failures[state.mode];
  if (failure) repeat(failure.criteria);
});
ui.searchFailureBack.addEventListener('click', () => {
  const mode = state.mode;
  core.restore(mode);
  const back = core.state.results[mode];
  // The results of before come back with a fresh look.
  if (back) looks.delete(back);
  fillForm(criteriaOf(back));
  renderShown();
});
ui.searchFailureDetails.addEventListener('click', () => {
  const failure = core.state.failures[state.mode];
  if (failure) copyDetails(failure.error);
});

// ---- the wait

function renderWait(mode) {
  const waiting = waitingHere(mode);
  if (!waiting) {
    waitShown = null;
    ui.searchWait.hidden = true;
    ui.searchWait.replaceChildren();
    return;
  }
  ui.searchWait.hidden = false;
  if (waitShown === mode) return;
  waitShown = mode;
  // Made once per wait, so that the line does not change while it lasts.
  ui.searchWait.replaceChildren(ruspoSays({ pose: 'digging', line: waitingLine(), detail: waitDetail[mode] || ' ' }));
}

function renderBusy() {
  const mode = state.mode;
  const started = waitingHere(mode) !== (waitShown === mode);
  if (started) renderShown();
  else {
    renderControls();
    panel.renderDetail();
  }
}

function progress(detail) {
  if (!detail) return;
  const words = `${detail.registry === 'T' ? 'Terreni' : 'Fabbricati'}, ${text(detail.province)}: ${detail.done} di ${detail.total}`;
  waitDetail.subject = words;
  if (waitShown === 'subject') {
    const line = ui.searchWait.querySelector('.ruspo-detail');
    if (line) line.textContent = words;
  }
}

// ---- drawing Cerca

// The form the user opened again with "Modifica" stays open until its next search.
const editing = { subject: false, property: false };

function searchedWords(mode, result) {
  if (result.mode === 'batch') return batchSearchedWords(result);
  if (mode === 'subject') {
    const registries = result.registries ?? [];
    const where = registries.length === 1 ? REGISTRY_NAME[registries[0]] : 'Fabbricati e terreni';
    return `${text(result.code)} · ${where}`;
  }
  return `${text(result.title)} · ${REGISTRY_NAME[result.query?.registry] ?? REGISTRY_NAME.F}`;
}

function renderFold(mode, result) {
  const form = mode === 'subject' ? ui.searchForm : ui.propertyForm;
  const fold = Boolean(result) && !editing[mode];
  if (fold) {
    form.dataset.folded = 'true';
    setText(ui[`${mode}FoldedText`], searchedWords(mode, result));
  } else {
    delete form.dataset.folded;
  }
}

function unfold(mode) {
  editing[mode] = true;
  renderShown();
  (mode === 'subject' ? ui.code : ui.sheet).focus();
}

function renderShown() {
  const mode = state.mode;
  renderFailure(mode);
  renderWait(mode);
  const result = shownHere() && !waitingHere(mode) ? core.state.results[mode] ?? null : null;
  renderFold(mode, core.state.failures[mode] ? null : result);
  ui.results.hidden = !result;
  screens.nav?.renderExport?.();
  if (result) {
    ui.filter.value = lookOf(result).filter;
    renderResults(result);
  } else {
    ui.unitDetail.hidden = true;
  }
  renderControls();
}

function renderResults(result) {
  rowCache = new WeakMap();
  drawn = null;
  const view = resultView(result, context());
  const properties = result.properties ?? [];
  const has = properties.length > 0;
  ui.subjectName.textContent = view.title;
  ui.subjectDetail.textContent = view.subtitle;
  ui.subjectDetail.hidden = !view.subtitle;
  ui.summary.hidden = !has;
  ui.summary.textContent = has ? view.summary : '';
  ui.stats.hidden = !has;
  ui.stats.replaceChildren(...(has ? view.stats : []).map((stat) => el('li', { className: 'stat' }, [
    el('strong', { textContent: stat.value }), ' ', el('span', { textContent: stat.label }),
  ])));
  ui.savedNote.hidden = !result.saved;
  ui.savedText.textContent = result.saved ? `${view.saved}.` : '';
  ui.toolbar.hidden = !has;
  ui.filter.hidden = properties.length < 4;
  renderBuilding(view, result);
  renderOutcomes(result, ui.tables);
  renderTables(result, view);
  const look = lookOf(result);
  const keys = new Set(properties.map(propertyKey));
  if (!look.selected || !keys.has(look.selected)) {
    const first = ui.tables.querySelector('tbody tr');
    look.selected = first ? first.dataset.key : null;
  }
  markRows();
  renderDetail();
}

// ---- the floors of the building

function renderBuilding(view, result) {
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

// ---- the tables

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
const PLACE_NOW = 30;
const PLACE_LATER = 100;
let placing = 0;

const rowOf = (key) => rowIndex.get(key) ?? null;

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

function setText(node, value) {
  if (node.textContent !== value) node.textContent = value;
}

function renderTables(result, view = null, { placeNow = Infinity } = {}) {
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
    const shown = sortProperties(filterProperties(rows, look.filter), sort.key, sort.direction);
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
function placeAll() {
  if (placing) placeRows();
}
window.addEventListener('beforeprint', placeAll);

function markRows() {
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

function choose(key, { focus = false } = {}) {
  const result = shownResult();
  if (!result) return;
  lookOf(result).selected = key;
  markChoice(key);
  renderDetail();
  if (focus) {
    placeAll();
    rowOf(key)?.focus();
  }
  const p = (result.properties ?? []).find((x) => propertyKey(x) === key);
  if (p?.partial === true && !core.state.jobs[`${key}|detail`] && !core.portalBusy() && core.reachable()) loadDetail(p);
}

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

// ---- "Tutti gli intestatari"

const unitsCount = (n) => {
  if (n === 0) return 'nessun immobile';
  return n === 1 ? '1 immobile' : `${n} immobili`;
};

// The queue on its way (when it began) and the end of the last one, shown beside the button.
let ownersStart = 0;
let ownersEnd = null;

/** The time still needed, from the pace so far. @param {number} done @param {number} total @param {number} elapsed ms */
export function timeLeft(done, total, elapsed) {
  if (done <= 0) return 'stimo il tempo rimasto…';
  const left = (elapsed / done) * (total - done);
  if (left < 60000) return 'meno di un minuto';
  return `circa ${Math.round(left / 60000)} min`;
}

function renderOwnersProgress(queue) {
  if (queue && !ownersStart) {
    ownersStart = Date.now();
    ownersEnd = null;
  }
  if (!queue) ownersStart = 0;
  const end = !queue && ownersEnd?.result === shownResult() ? ownersEnd : null;
  ui.ownersProgress.hidden = !queue && !end;
  const shown = queue ?? end;
  if (!shown) return;
  ui.ownersBar.max = Math.max(1, shown.total);
  ui.ownersBar.value = shown.done;
  ui.ownersCount.textContent = `${shown.done} di ${shown.total}`;
  if (queue) ui.ownersLeft.textContent = queue.stop ? 'mi fermo…' : timeLeft(queue.done, queue.total, Date.now() - ownersStart);
  else ui.ownersLeft.textContent = end.done < end.total ? 'interrotte' : 'finito';
}

// The closing words, also when the queue ran after a sign-in that its click asked for.
function ownersClosed(result, { done, failed: problems, total }) {
  if (!total) {
    notice('I proprietari di questi immobili sono già stati letti.');
    return;
  }
  ownersEnd = { result, done, total };
  let words = done < total ? `Richieste interrotte dopo ${done} di ${total}.` : `Visure richieste per ${unitsCount(done - problems)}.`;
  if (problems === 1) words += ' Una richiesta non è riuscita: il motivo è nella scheda dell’immobile.';
  else if (problems > 1) words += ` ${problems} richieste non sono riuscite: il motivo è nella scheda dell’immobile.`;
  notice(words);
  renderControls();
  const now = shownResult();
  if (now) {
    renderTables(now);
    renderDetail();
  }
}

async function ownersAll() {
  if (core.state.queue) {
    core.stopOwners();
    renderControls();
    return;
  }
  const result = shownResult();
  if (!result || core.portalBusy()) return;
  await access(async () => {
    try {
      ownersClosed(result, await core.ownersAll(visibleProperties(result)));
    } catch (error) {
      failed(error);
    }
  });
}
ui.ownersAll.addEventListener('click', ownersAll);
ui.savedRefresh.addEventListener('click', () => {
  const result = shownResult();
  if (result) repeat(criteriaOf(result));
});

// ---- requests changing

function renderJobs() {
  panel.forgetLines();
  const result = shownResult();
  if (!result || ui.results.hidden) return;
  // The owners column keeps its width whatever it says: only the cells whose words change are
  // drawn again, those of the rows the filter hides too, for when they come back.
  for (const p of result.properties ?? []) {
    const row = rowCache.get(p);
    if (row) updateOwners(p, row);
  }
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
  return result ? { result, table: core.exportTable(visibleProperties(result), dateCell) } : null;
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
