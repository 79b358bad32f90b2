// Many codes at once in Cerca: the ways a list comes in ("Più codici…", a file dropped on the
// window, several codes pasted in the code field), the list with each code's check, the run's
// progress with pause, resume and stop, the outcome of each code beside the combined result, the
// offer to go on with a run left halfway, and the pause between codes in Impostazioni.

import { core } from '../../frame/desktop.js';
import { $, el, notice, explain, WAIT_TIP, because } from '../../frame/kit.js';
import { readListFile, readPasted, severalCodes, codesToSend, LIST_EXTENSIONS } from '../../core/code-list.js';
import { RETRY_LABEL, subjectColumn, PAUSE_MAX } from '../../core/code-run.js';

const MORE_LABEL = 'Più codici…';
const REGISTRY_NAME = { F: 'Fabbricati', T: 'Terreni' };
const STATUS_WORDS = { good: 'Corretto', wrong: 'Da correggere', duplicate: 'Ripetuto' };
const ACCEPT = LIST_EXTENSIONS.map((e) => `.${e}`).join(',');

/** The column naming the subject of each row of a combined result. */
export const SUBJECT_COLUMN = Object.freeze({ title: 'Intestatario', key: 'subjectName', cell: (p) => subjectColumn(p), width: 180 });

/** The words of the folded form over a combined result: "Elenco di 8 codici · Fabbricati e terreni". */
export function batchSearchedWords(result) {
  const registries = result.registries ?? [];
  const where = registries.length === 1 ? REGISTRY_NAME[registries[0]] : 'Fabbricati e terreni';
  return `${result.title ?? ''} · ${where}`;
}

const plural = (n, one, many) => (n === 1 ? `1 ${one}` : `${n} ${many}`);

/** "circa 3 min", "meno di un minuto", or the words of an estimate still to come. @param {number|null} ms */
export function leftWords(ms) {
  if (ms === null || ms === undefined) return 'stimo il tempo rimasto…';
  if (ms < 60000) return 'meno di un minuto';
  return `circa ${Math.round(ms / 60000)} min`;
}

// ---- reading a list

function readWorkbook(bytes) {
  const read = globalThis.readXlsxFile;
  if (typeof read !== 'function') return Promise.reject(new Error('workbook reader missing'));
  return read(new Blob([bytes]));
}

let readerLoaded = null;
// The workbook reader is a classic script that puts itself on the global object; loaded on first use.
function loadReader() {
  readerLoaded ??= import('../../vendor/read-excel-file.min.js').catch((error) => {
    readerLoaded = null;
    throw error;
  });
  return readerLoaded;
}

async function openFile(file) {
  if (!file) return;
  try {
    if (/\.xlsx$/i.test(file.name)) await loadReader();
    const bytes = new Uint8Array(await file.arrayBuffer());
    showList(await readListFile({ name: file.name, bytes }, { readWorkbook }));
  } catch (error) {
    notice(error?.code?.startsWith?.('LIST_') ? explain(error) : explain({ code: 'LIST_UNREADABLE' }), 'error');
  }
}

// ---- the list dialog

let rows = [];

function buildDialog() {
  const box = (value) => el('label', { className: 'check' }, [
    el('input', { type: 'checkbox', name: 'codes-registry', value, checked: true }), ` ${REGISTRY_NAME[value]}`,
  ]);
  const dialog = el('dialog', { id: 'codes-dialog', className: 'dialog wide codes-dialog', 'aria-labelledby': 'codes-title' }, [
    el('form', { method: 'dialog', id: 'codes-form' }, [
      el('header', { className: 'dialog-head' }, [el('h2', { id: 'codes-title', textContent: 'Più codici' })]),
      el('p', { id: 'codes-summary', className: 'dialog-strong' }),
      el('div', { className: 'codes-wrap' }, el('table', { id: 'codes-table', className: 'data codes-table' }, [
        el('thead', {}, el('tr', {}, ['Riga', 'Codice', 'Nome', 'Controllo', ''].map((t) => el('th', { scope: 'col', textContent: t })))),
        el('tbody', { id: 'codes-rows' }),
      ])),
      el('div', { className: 'registries', role: 'group', 'aria-label': 'Cerca in' }, [
        el('span', { className: 'field-label', textContent: 'Cerca in' }),
        el('div', { className: 'checks' }, [box('F'), box('T')]),
      ]),
      el('p', { id: 'codes-message', className: 'form-message', role: 'alert', hidden: true }),
      el('div', { className: 'dialog-actions' }, [
        el('button', { id: 'codes-cancel', type: 'button', className: 'quiet', textContent: 'Annulla', onclick: () => dialog.close() }),
        el('span', { className: 'spacer' }),
        el('button', { id: 'codes-start', type: 'button', className: 'primary', onclick: startFromDialog }),
      ]),
    ]),
  ]);
  document.body.append(dialog);
  return dialog;
}

function renderList() {
  const good = rows.filter((r) => r.status === 'good').length;
  const wrong = rows.filter((r) => r.status === 'wrong').length;
  const repeated = rows.filter((r) => r.status === 'duplicate').length;
  const parts = [plural(good, 'codice da cercare', 'codici da cercare')];
  if (wrong) parts.push(plural(wrong, 'da correggere', 'da correggere'));
  if (repeated) parts.push(plural(repeated, 'ripetuto', 'ripetuti'));
  $('codes-summary').textContent = parts.join(' · ');
  $('codes-rows').replaceChildren(...rows.map((row, i) => el('tr', { dataset: { status: row.status, code: row.code } }, [
    el('td', { className: 'id', textContent: String(row.line) }),
    el('td', { className: 'code', textContent: row.code }),
    el('td', { textContent: row.label }),
    el('td', { className: row.status === 'good' ? 'check-good' : 'check-bad' }, [
      el('strong', { textContent: STATUS_WORDS[row.status] }),
      row.words && el('span', { className: 'muted', textContent: ` ${row.words}` }),
    ]),
    el('td', {}, el('button', {
      type: 'button', className: 'quiet compact codes-remove', 'aria-label': `Togli ${row.code}`, textContent: 'Togli',
      onclick: () => { rows.splice(i, 1); renderList(); },
    })),
  ])));
  const start = $('codes-start');
  start.textContent = good ? `Cerca ${plural(good, 'codice', 'codici')}` : 'Cerca';
  start.disabled = !good || core.portalBusy() || Boolean(core.state.batch?.running);
}

/** Opens the list of a file or of a paste. @param {{rows: object[]}} list */
export function showList(list) {
  const dialog = $('codes-dialog') ?? buildDialog();
  rows = [...list.rows];
  $('codes-message').hidden = true;
  renderList();
  if (!dialog.open) dialog.showModal();
}

function startFromDialog() {
  const registries = [...document.querySelectorAll('input[name="codes-registry"]:checked')].map((b) => b.value);
  const message = $('codes-message');
  if (!registries.length) {
    message.textContent = 'Scegli almeno un catasto.';
    message.hidden = false;
    return;
  }
  const codes = codesToSend(rows);
  if (!codes.length) return;
  $('codes-dialog').close();
  runWithAccess(() => core.startBatch({ codes, registries }));
}

let access = (run) => core.withAccess(run);

function runWithAccess(run) {
  Promise.resolve(access(async () => {
    try {
      await run();
    } catch (error) {
      notice(explain(error), 'error');
    }
  })).catch((error) => notice(explain(error), 'error'));
}

// ---- the progress of the run, and the offer to go on

function buildProgress() {
  return el('section', { id: 'batch-progress', className: 'panel batch-progress', hidden: true, 'aria-label': 'Elenco di codici' }, [
    el('p', { id: 'batch-offer', className: 'batch-offer', hidden: true }),
    el('div', { className: 'batch-line' }, [
      el('progress', { id: 'batch-bar', max: 1, value: 0, 'aria-label': 'Codici cercati' }),
      el('span', { id: 'batch-count', 'aria-live': 'polite' }),
      el('span', { id: 'batch-current', className: 'muted' }),
      el('span', { id: 'batch-left', className: 'muted' }),
    ]),
    el('p', { id: 'batch-reason', className: 'form-message', role: 'alert', hidden: true }),
    el('div', { className: 'form-actions' }, [
      el('button', { id: 'batch-pause', type: 'button', textContent: 'Pausa', onclick: () => core.pauseBatch() }),
      el('button', { id: 'batch-resume', type: 'button', className: 'primary', textContent: 'Riprendi', onclick: () => runWithAccess(() => core.resumeBatch()) }),
      el('button', { id: 'batch-stop', type: 'button', className: 'quiet', textContent: 'Interrompi', onclick: () => core.stopBatch() }),
      el('button', { id: 'batch-show', type: 'button', className: 'quiet', textContent: 'Mostra il risultato', onclick: () => core.showBatch() }),
      el('button', { id: 'batch-forget', type: 'button', className: 'quiet', textContent: 'Chiudi', onclick: () => core.forgetBatch() }),
    ]),
  ]);
}

export function renderProgress() {
  const box = $('batch-progress');
  if (!box) return;
  const run = core.state.batch;
  box.hidden = !run;
  if (!run) return;
  const ended = run.state === 'done' || run.state === 'stopped';
  const waiting = run.state === 'paused' || run.state === 'new';
  const offer = $('batch-offer');
  offer.hidden = !(run.offered && waiting && !run.running);
  offer.textContent = `Un elenco di codici è rimasto a metà: ${run.done} di ${run.total} cercati. Vuoi continuare?`;
  $('batch-bar').max = Math.max(1, run.total);
  $('batch-bar').value = run.done;
  $('batch-count').textContent = `${run.done} di ${run.total}`;
  $('batch-current').textContent = run.current ? `Ora: ${run.current.label || run.current.code}` : '';
  let left = '';
  if (run.running) left = run.state === 'paused' ? 'mi fermo dopo questo codice…' : leftWords(run.left);
  else if (run.state === 'done') left = 'finito';
  else if (run.state === 'stopped') left = 'interrotto';
  else left = 'in pausa';
  $('batch-left').textContent = left;
  const reason = $('batch-reason');
  reason.hidden = !run.reason?.words || run.running;
  reason.textContent = run.reason?.words ?? '';
  $('batch-pause').hidden = !run.running;
  $('batch-resume').hidden = run.running || ended;
  $('batch-resume').textContent = offer.hidden ? 'Riprendi' : 'Continua';
  because($('batch-resume'), !run.running && core.portalBusy() ? WAIT_TIP : null);
  $('batch-stop').hidden = ended || (!run.running && !waiting);
  $('batch-stop').textContent = offer.hidden ? 'Interrompi' : 'Lascia perdere';
  const shown = core.state.results.subject;
  $('batch-show').hidden = shown?.mode === 'batch' && shown.id === run.id;
  $('batch-forget').hidden = run.running || !ended;
}

// ---- the outcome of each code, beside the combined result

const STATE_CLASS = { found: 'outcome-found', none: 'outcome-none', failed: 'outcome-failed danger', waiting: 'muted' };

/** Draws (or takes away) the outcome list of a combined result in the result's pane. */
export function renderOutcomes(result, before) {
  let box = $('batch-outcomes');
  if (result?.mode !== 'batch') {
    box?.remove();
    return;
  }
  if (!box) {
    box = el('section', { id: 'batch-outcomes', className: 'batch-outcomes', 'aria-label': 'Esito per codice' });
    before.before(box);
  }
  const failedCount = result.outcomes.filter((o) => o.state === 'failed').length;
  const retry = el('button', {
    id: 'batch-retry', type: 'button', className: 'compact', textContent: RETRY_LABEL, hidden: !failedCount,
    onclick: () => runWithAccess(() => core.retryBatch().done),
  });
  box.replaceChildren(
    el('h3', { className: 'table-title', textContent: 'Esito per codice' }),
    el('ul', { id: 'batch-outcome-list', className: 'outcome-list' }, result.outcomes.map((o) => el('li', {
      className: STATE_CLASS[o.state] ?? '', dataset: { code: o.code, state: o.state },
    }, [el('strong', { textContent: o.name || o.label ? `${o.name || o.label} (${o.code})` : o.code }), ' ', el('span', { textContent: o.text })]))),
    retry,
  );
  renderRetry();
  // A saved run is shown as it was kept: asking it again is a new list.
  $('saved-refresh') && ($('saved-refresh').hidden = true);
}

// The outcomes are drawn with the result; whether their run can be asked again changes with the run.
function renderRetry() {
  const retry = $('batch-retry');
  if (!retry) return;
  const shown = core.state.results.subject;
  const run = core.state.batch;
  // Only the run still held by the core can be asked again; a saved one is shown as it was kept.
  const ours = shown?.mode === 'batch' && !shown.saved && run?.id === shown.id;
  const busy = ours && !run.running && core.portalBusy();
  because(retry, busy ? WAIT_TIP : null);
  retry.disabled = !ours || run.running || busy;
}

// ---- the pause in Impostazioni

function buildSetting() {
  const form = $('settings-form');
  if (!form || $('batch-pause-input')) return;
  const input = el('input', {
    id: 'batch-pause-input', type: 'number', min: 0, max: PAUSE_MAX / 1000, step: 1, inputMode: 'numeric',
    value: String(core.batchPause() / 1000),
  });
  input.addEventListener('change', () => {
    const ms = core.setBatchPause(Number(input.value) * 1000);
    input.value = String(ms / 1000);
  });
  form.append(el('section', { className: 'dialog-group' }, [
    el('h3', { textContent: 'Elenchi di codici' }),
    el('label', { htmlFor: 'batch-pause-input', className: 'field-label', textContent: 'Pausa tra un codice e l’altro (secondi)' }),
    input,
    el('p', { className: 'row-meta', textContent: 'Una pausa lascia respirare il servizio dell’Agenzia, che limita le ricerche di ogni utente.' }),
  ]));
  $('settings-dialog')?.addEventListener('toggle', () => { input.value = String(core.batchPause() / 1000); });
}

// ---- wiring

/**
 * Puts the ways in and the progress into the search screen.
 * @param {{form: HTMLElement, code: HTMLInputElement, view: HTMLElement, access?: Function}} parts
 */
export function startBatch({ form, code, view, access: withAccess }) {
  if (withAccess) access = withAccess;
  document.head.append(el('link', { rel: 'stylesheet', href: new URL('./batch.css', import.meta.url).href }));
  const chooser = el('input', { id: 'codes-file', type: 'file', accept: ACCEPT, hidden: true });
  chooser.addEventListener('change', () => {
    const [file] = chooser.files ?? [];
    chooser.value = '';
    openFile(file);
  });
  const more = el('button', { id: 'codes-button', type: 'button', className: 'quiet compact codes-more', textContent: MORE_LABEL, onclick: () => chooser.click() });
  // Under the code field, as another way to give codes: the form's own buttons stay those of one search.
  form.querySelector('.code-field')?.append(more, chooser);
  view.append(buildProgress());

  code.addEventListener('paste', (event) => {
    const pasted = event.clipboardData?.getData('text') ?? '';
    if (!severalCodes(pasted)) return;
    event.preventDefault();
    showList(readPasted(pasted));
  });

  // A file dropped anywhere on the window is a list, never a page to open in its place.
  const carriesFiles = (event) => [...(event.dataTransfer?.types ?? [])].includes('Files');
  window.addEventListener('dragover', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = 'copy';
  });
  window.addEventListener('drop', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    const [file] = event.dataTransfer.files ?? [];
    if (!file) return;
    openFile(file);
  });

  buildSetting();
  let offerTold = false;
  core.on((topic) => {
    if (topic === 'batch' && core.state.batch?.offered && !offerTold) {
      offerTold = true;
      notice('Un elenco di codici è rimasto a metà: lo trovi in Cerca, Persona o società.');
    }
    if (topic === 'batch' || topic === 'busy' || topic === 'results') {
      renderProgress();
      renderRetry();
    }
    if (topic === 'batch-error') notice('Non riesco a salvare l’avanzamento dell’elenco.', 'error');
  });
  renderProgress();
}
