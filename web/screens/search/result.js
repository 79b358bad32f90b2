// The result of "Cerca" and what stands in its place: the result's skeleton and its heading
// (the name searched, the figures in brief, the note of a kept result), the failure banner, the
// wait, the folding of the form, and the drawing of all of it (`renderShown`).

import { core, screens, state } from '../../frame/desktop.js';
import { el, copyDetails, unexplained, explain } from '../../frame/kit.js';
import { waitingLine, ruspoSays } from '../../frame/ruspo.js';
import { resultView } from '../../frame/view.js';
import { propertyKey } from '../../core/listing.js';
import { criteriaOf } from '../../core/core.js';
import {
  ui, panel, text, lookOf, forgetLook, editing, waitDetail, shownHere, shownResult, waitingHere, context, swapLabel,
  setText, REGISTRY_NAME,
} from './state.js';
import { fillForm, repeat } from './forms.js';
import { renderTables, markRows, forgetRows, PLACE_NOW } from './tables.js';
import { renderOutcomes, batchSearchedWords } from './batch.js';
import { changesLine, onlyChangesToggle, goneGroup, renderChanges } from './changes.js';
import { renderBuilding } from './floors.js';
import { renderControls } from './controls.js';

let waitShown = null;
// Every failure is put in words once: explaining a lapsed session asks the shell to look again.
const failureWords = new WeakMap();

export function buildResults() {
  return el('div', { id: 'results', hidden: true }, [
    el('div', { id: 'results-main' }, [
      // The figures in brief sit beside the name and the summary when there is room, so that the
      // table starts higher.
      el('header', { className: 'result-head' }, [
        el('div', { className: 'result-name' }, [
          el('h2', { id: 'subject-name' }),
          el('p', { id: 'subject-detail' }),
          changesLine(),
          el('p', { id: 'summary' }),
        ]),
        el('ul', { id: 'stats', 'aria-label': 'In breve', hidden: true }),
      ]),
      el('div', { id: 'saved-note', hidden: true }, [
        el('span', { id: 'saved-text' }),
        el('button', { id: 'saved-refresh', type: 'button', className: 'quiet compact', textContent: 'Aggiorna' }),
      ]),
      el('section', { id: 'building', hidden: true }),
      el('div', { id: 'toolbar', hidden: true }, [
        el('input', { id: 'filter', type: 'search', placeholder: 'Filtra i risultati', 'aria-label': 'Filtra i risultati', autocomplete: 'off', spellcheck: false }),
        onlyChangesToggle(() => {
          const result = shownResult();
          if (result) renderTables(result, null, { placeNow: PLACE_NOW });
        }),
        el('span', { className: 'spacer' }),
        el('span', { id: 'owners-progress', hidden: true }, [
          el('progress', { id: 'owners-bar', max: 1, value: 0, 'aria-label': 'Visure richieste' }),
          el('span', { id: 'owners-count', 'aria-live': 'polite' }),
          el('span', { id: 'owners-left' }),
        ]),
        el('button', { id: 'owners-all', type: 'button' }, swapLabel('Tutti gli intestatari', 'Interrompi')),
      ]),
      el('div', { id: 'tables' }),
      goneGroup(),
    ]),
    el('aside', { id: 'unit-detail', 'aria-label': 'Unità scelta', hidden: true }),
  ]);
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

export function renderBusy() {
  const mode = state.mode;
  const started = waitingHere(mode) !== (waitShown === mode);
  if (started) renderShown();
  else {
    renderControls();
    panel.renderDetail();
  }
}

export function progress(detail) {
  if (!detail) return;
  const words = `${detail.registry === 'T' ? 'Terreni' : 'Fabbricati'}, ${text(detail.province)}: ${detail.done} di ${detail.total}`;
  waitDetail.subject = words;
  if (waitShown === 'subject') {
    const line = ui.searchWait.querySelector('.ruspo-detail');
    if (line) line.textContent = words;
  }
}

// ---- drawing Cerca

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

export function unfold(mode) {
  editing[mode] = true;
  renderShown();
  (mode === 'subject' ? ui.code : ui.sheet).focus();
}

export function renderShown() {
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
  forgetRows();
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
  renderChanges(result);
  renderOutcomes(result, ui.tables);
  renderTables(result, view);
  const look = lookOf(result);
  const keys = new Set(properties.map(propertyKey));
  if (!look.selected || !keys.has(look.selected)) {
    const first = ui.tables.querySelector('tbody tr');
    look.selected = first ? first.dataset.key : null;
  }
  markRows();
  panel.renderDetail();
}

// ---- wiring

/** Listens to the failure banner and "Aggiorna", once the place is built. */
export function wireResult() {
  ui.searchFailureRetry.addEventListener('click', () => {
    const failure = core.state.failures[state.mode];
    if (failure) repeat(failure.criteria);
  });
  ui.searchFailureBack.addEventListener('click', () => {
    const mode = state.mode;
    core.restore(mode);
    const back = core.state.results[mode];
    // The results of before come back with a fresh look.
    if (back) forgetLook(back);
    fillForm(criteriaOf(back));
    renderShown();
  });
  ui.searchFailureDetails.addEventListener('click', () => {
    const failure = core.state.failures[state.mode];
    if (failure) copyDetails(failure.error);
  });
  ui.savedRefresh.addEventListener('click', () => {
    const result = shownResult();
    if (result) repeat(criteriaOf(result));
  });
}
