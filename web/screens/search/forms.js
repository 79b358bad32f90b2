// The two search forms of "Cerca", by subject and by property: their elements, the checks of
// what is typed, the provinces and municipalities, running a search, "Azzera", and putting a
// search back into its form.

import { core, screens } from '../../frame/desktop.js';
import {
  $, el, upperCode, notice, failed, unexplained, fieldError, formMessage, explain,
} from '../../frame/kit.js';
import { checkCode, codeHint } from '../../core/codes.js';
import { ERROR_TEXT } from '../../core/core.js';
import { ui, text, access, editing, waitDetail, swapLabel } from './state.js';
import { renderShown, unfold } from './result.js';
import { renderControls, renderSession } from './controls.js';

const WAIT_SUBJECT = 'Cerco in tutta Italia.';
const WAIT_PROPERTY = 'Cerco le unità della particella.';

let officesShown = null;

// ---- the forms' elements

function field(labelText, control, error) {
  return el('div', { className: 'field' }, [
    el('label', { htmlFor: control.id, className: 'field-label', textContent: labelText }),
    control,
    error && el('p', { id: error, className: 'field-error', hidden: true }),
  ]);
}

// Once a result is shown its form folds to one line, the search it made and "Modifica".
function foldedLine(mode) {
  return el('div', { id: `${mode}-folded`, className: 'form-folded' }, [
    el('span', { id: `${mode}-folded-text`, className: 'folded-text' }),
    el('button', { id: `${mode}-edit`, type: 'button', className: 'quiet compact', textContent: 'Modifica' }),
  ]);
}

export function buildSubject() {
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

export function buildProperty() {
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

// The province whose municipalities could not be listed, offered again with "Riprova".
export let unlisted = null;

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

export function repeat(criteria) {
  if (!criteria || core.portalBusy()) return;
  if (criteria.mode === 'subject') runSubject(criteria);
  else runProperty(criteria.query);
}

export function submitSubject() {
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

// ---- provinces and municipalities

export async function loadOffices() {
  try {
    await core.loadOffices(core.signedOut());
  } catch (error) {
    if (error?.code !== 'CANCELLED') notice(explain(error), error?.code === 'SESSION' ? 'session' : 'error');
  }
  renderOffices();
}

export function renderOffices() {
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

// ---- putting a search back into its form

export function fillForm(criteria) {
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

// ---- wiring

/** Listens to the forms, once the place is built. */
export function wireForms() {
  for (const id of Object.keys(LINE_OF)) {
    const input = $(id);
    input.addEventListener(input.tagName === 'SELECT' ? 'change' : 'input', () => typedIn(input));
  }
  for (const box of ui.searchForm.querySelectorAll('input[name="registry"]')) {
    box.addEventListener('change', () => formMessage('search-message', ''));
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

  ui.searchReset.addEventListener('click', () => resetForm('subject'));
  ui.propertyReset.addEventListener('click', () => resetForm('property'));

  ui.office.addEventListener('change', () => fillMunicipalities(ui.office.value));
  ui.municipalityRetry.addEventListener('click', () => {
    if (!core.portalBusy() && ui.office.value) fillMunicipalities(ui.office.value);
  });
}
