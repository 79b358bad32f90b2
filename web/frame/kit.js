// The pieces every screen draws with: elements and icons, controls that say why they are
// disabled or show that they work, floating messages, the one tooltip of the page, the
// confirmation before what cannot be undone, errors under fields, the clipboard, and the words
// for a failure. A control never changes its box: the style sheet keeps that promise.

import { core } from './desktop.js';
import { isMac } from './platform.js';
import { ERROR_TEXT } from '../core/core.js';
import { logText } from '../core/log.js';
import { SESSION_TEXT } from './view.js';
import { platformText } from './words.js';
import { ICONS } from '../vendor/icons.js';

export const WAIT_TIP = 'Attendi la fine della richiesta in corso';
export const BLOCKED_TIP = 'Accesso bloccato per oggi';

const CLOSE_NAME = 'Chiudi';
const COPY_TITLE = 'Tocca per copiare i dettagli';
const COPIED = 'Dettagli dell’errore copiati';
const INFO_TIME = 4000;
const LEAVE_TIME = 120;
const MOST_TOASTS = 3;
const LOG_LINES = 60;
const EDGE = 8;
const TIP_GAP = 6;

/** The element with that id. @param {string} id @returns {HTMLElement|null} */
export const $ = (id) => document.getElementById(id);

function append(node, child) {
  if (child === null || child === undefined || child === false || child === '') return;
  if (Array.isArray(child)) {
    for (const each of child) append(node, each);
    return;
  }
  node.append(child instanceof Node ? child : String(child));
}

/**
 * A new element with the properties copied onto it and the children appended in order.
 * `dataset` and `style` objects are merged; a name with a hyphen ("aria-label", "data-tip")
 * is set as an attribute. Null, undefined, false and the empty text are skipped as children.
 * @param {string} tag @param {object} [props] @param {any} [children]
 */
export function el(tag, props = {}, children = []) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(props ?? {})) {
    if (value === undefined) continue;
    if (name === 'dataset') Object.assign(node.dataset, value);
    else if (name === 'style' && typeof value === 'object') Object.assign(node.style, value);
    else if (name.includes('-')) {
      if (value !== null && value !== false) node.setAttribute(name, value === true ? '' : String(value));
    } else node[name] = value;
  }
  append(node, children);
  return node;
}

/** The kit's icon names and the Lucide icon each stands for. */
export const ICON_NAMES = Object.freeze({
  close: 'x',
  copy: 'copy',
  trash: 'trash-2',
  alert: 'circle-alert',
  check: 'circle-check',
  info: 'info',
  map: 'map',
  search: 'search',
  person: 'user',
  pin: 'map-pin',
  document: 'file-text',
  grid: 'grid-2x2',
  up: 'chevron-up',
  down: 'chevron-down',
});

const SVG = 'http://www.w3.org/2000/svg';
const missingIcons = new Set();

/**
 * A Lucide icon drawn inline: a kit name of the table, or a Lucide name.
 * @param {string} name
 * @returns {SVGSVGElement}
 */
export function icon(name) {
  const lucide = ICON_NAMES[name] ?? name;
  const svg = document.createElementNS(SVG, 'svg');
  const attrs = {
    xmlns: SVG, width: '24', height: '24', viewBox: '0 0 24 24', fill: 'none', stroke: 'currentColor',
    'stroke-width': '2', 'stroke-linecap': 'round', 'stroke-linejoin': 'round', 'aria-hidden': 'true',
    focusable: 'false', class: `lucide lucide-${lucide}`,
  };
  for (const [key, value] of Object.entries(attrs)) svg.setAttribute(key, value);
  const shapes = ICONS[lucide];
  if (!shapes) {
    if (!missingIcons.has(lucide)) console.warn(`icon "${lucide}" is not bundled (tools/web/copy-vendor.mjs)`);
    missingIcons.add(lucide);
    return svg;
  }
  for (const [tag, shapeAttrs] of shapes) {
    const shape = document.createElementNS(SVG, tag);
    for (const [key, value] of Object.entries(shapeAttrs)) shape.setAttribute(key, value);
    svg.append(shape);
  }
  return svg;
}

/** Draws the icons the page names with `data-icon` inside `root`, once each. */
export function fillIcons(root = document) {
  for (const slot of root.querySelectorAll('[data-icon]')) {
    if (slot.dataset.drawn) continue;
    slot.dataset.drawn = 'true';
    slot.replaceChildren(icon(slot.dataset.icon));
  }
}

/** A text written with the Mac's words, as this platform says it ("questo computer" off the Mac). */
export const words = (text) => platformText(text, isMac);

/**
 * Keeps a code field to capital letters and digits without moving the caret to the end. The
 * first call also keeps it so at every input.
 * @param {HTMLInputElement} input
 */
export function upperCode(input) {
  if (!input.dataset.upperCode) {
    input.dataset.upperCode = 'true';
    input.addEventListener('input', () => upperCode(input));
  }
  const value = input.value;
  const caret = input.selectionStart ?? value.length;
  const kept = (value.slice(0, caret).match(/[A-Za-z0-9]/g) ?? []).length;
  const clean = value.replace(/[^A-Za-z0-9]/g, '').toUpperCase();
  if (clean !== value) input.value = clean;
  if (document.activeElement === input) input.setSelectionRange(kept, kept);
  return input;
}

const kitReason = (text) => text === WAIT_TIP || text === BLOCKED_TIP || Object.values(SESSION_TEXT).includes(text);

/**
 * A control disabled exactly when a reason is given, and saying it in its tooltip. A tooltip of
 * its own comes back when the reason goes.
 * @param {HTMLButtonElement} button @param {string|false|null|undefined} reason
 */
export function because(button, reason) {
  button.disabled = Boolean(reason);
  const shown = button.dataset.tip;
  if (reason) {
    if (shown && shown !== button.dataset.reason && !kitReason(shown) && button.dataset.ownTip === undefined) {
      button.dataset.ownTip = shown;
    }
    button.dataset.tip = reason;
    button.dataset.reason = reason;
  } else {
    if (shown !== undefined && (kitReason(shown) || shown === button.dataset.reason)) {
      if (button.dataset.ownTip !== undefined) button.dataset.tip = button.dataset.ownTip;
      else delete button.dataset.tip;
    }
    delete button.dataset.reason;
    delete button.dataset.ownTip;
  }
  if (tipFor === button) hideTip();
  return button;
}

/** Gives a node a tooltip. @param {HTMLElement} node @param {string} text */
export function tip(node, text) {
  if (text) node.dataset.tip = text;
  else delete node.dataset.tip;
  return node;
}

/** A button working (a spinner in its label's place, the same box) or not. */
export function busy(button, on) {
  if (on) button.setAttribute('aria-busy', 'true');
  else button.removeAttribute('aria-busy');
  return button;
}

// ---- floating messages

const showing = () => [...($('toasts')?.children ?? [])].filter((toast) => !toast.dataset.leaving);

/** Removes a message: it fades and moves down, then leaves the page. */
export function removeToast(toast) {
  if (!toast?.isConnected || toast.dataset.leaving) return;
  toast.dataset.leaving = 'true';
  setTimeout(() => toast.remove(), LEAVE_TIME);
}

/** Removes every message of a kind; without a kind, every message but a busy one. */
export function clearToasts(kind) {
  for (const toast of showing()) {
    if (kind ? toast.dataset.kind === kind : toast.dataset.kind !== 'busy') removeToast(toast);
  }
}

/**
 * Shows a floating message; without a text, only ends a busy one. The same text is never shown
 * twice and at most three messages show at once.
 * @param {string|null|undefined} text @param {'info'|'busy'|'error'|'session'} [kind]
 * @returns {HTMLElement|null}
 */
export function notice(text, kind = 'info') {
  for (const toast of showing()) if (toast.dataset.kind === 'busy') removeToast(toast);
  if (!text) return null;
  for (const toast of showing()) if (toast.dataset.text === text) removeToast(toast);
  const alarm = kind === 'error' || kind === 'session';
  const toast = el('div', { className: 'toast', role: alarm ? 'alert' : 'status', dataset: { kind, text } });
  const mark = kind === 'busy'
    ? el('span', { className: 'spinner', 'aria-hidden': 'true' })
    : icon(alarm ? 'alert' : 'check');
  const close = alarm && el('button', {
    type: 'button', className: 'icon compact toast-close', 'aria-label': CLOSE_NAME,
    onclick: (event) => {
      // Only this message goes: a copyable message under the cross is not copied.
      event.stopPropagation();
      removeToast(toast);
    },
  }, icon('close'));
  append(toast, [mark, el('span', { className: 'toast-text', textContent: text }), close]);
  if (kind === 'info') setTimeout(() => removeToast(toast), INFO_TIME);
  $('toasts').append(toast);
  const live = showing();
  while (live.length > MOST_TOASTS) removeToast(live.shift());
  return toast;
}

// ---- failures

const hasWords = (error) => Boolean(error?.code) && error.code !== 'PORTAL_MESSAGE' && Object.hasOwn(ERROR_TEXT, error.code);

/** The words for a failure. */
export const explain = (error) => core.explain(error);

/** Whether the application has no words of its own for a failure (the portal's own words count as words). */
export function unexplained(error) {
  return Boolean(error) && error.code !== 'CANCELLED' && error.code !== 'PORTAL_MESSAGE' && !hasWords(error);
}

/**
 * Says why something failed, as a floating message; a failure without words of the application
 * can be copied with the last lines of the activity log. The user giving up says nothing.
 * @returns {HTMLElement|null}
 */
export function failed(error) {
  if (error?.code === 'CANCELLED') {
    notice(null);
    return null;
  }
  const toast = notice(explain(error), error?.code === 'SESSION' ? 'session' : 'error');
  if (toast && !hasWords(error)) {
    toast.dataset.copy = 'true';
    toast.title = COPY_TITLE;
    toast.addEventListener('click', () => copyDetails(error));
  }
  return toast;
}

/** Copies a failure's details and the last 60 lines of the activity log, for support. */
export function copyDetails(error) {
  const head = [error?.code, error?.message, error?.code ? null : error?.stack].filter(Boolean).map(String);
  const text = `${head.join('\n')}\n\n${logText(core.log.slice(-LOG_LINES))}`;
  return copyText(text, COPIED);
}

/** Writes a text to the clipboard (the page's copy command when refused), then says `done`. */
export async function copyText(text, done) {
  try {
    await navigator.clipboard.writeText(text);
  } catch (refused) {
    console.info('clipboard refused, using the copy command', refused?.name ?? refused);
    const area = el('textarea', { value: text, readOnly: true, className: 'copy-area', 'aria-hidden': 'true' });
    document.body.append(area);
    area.select();
    document.execCommand('copy');
    area.remove();
  }
  notice(done, 'info');
}

// ---- confirmation

/**
 * Asks before something that cannot be undone. Resolves with true only when confirmed.
 * @param {{title: string, object?: string, text?: string, action: string}} question
 * @returns {Promise<boolean>}
 */
export function confirmAction({ title, object, text, action }) {
  const dialog = $('confirm-dialog');
  $('confirm-title').textContent = title ?? '';
  const line = $('confirm-object');
  line.textContent = object ?? '';
  line.hidden = !object;
  $('confirm-text').textContent = text ?? '';
  $('confirm-ok').textContent = action ?? '';
  dialog.returnValue = '';
  return new Promise((resolve) => {
    dialog.addEventListener('close', () => resolve(dialog.returnValue === 'ok'), { once: true });
    dialog.showModal();
    $('confirm-cancel').focus();
  });
}

// ---- errors under fields

/**
 * Marks fields invalid and shows the error under them; without a text, clears both.
 * @param {HTMLElement|HTMLElement[]} field @param {string} errorId @param {string} [text]
 */
export function fieldError(field, errorId, text) {
  const fields = (Array.isArray(field) ? field : [field]).filter(Boolean);
  const line = $(errorId);
  for (const each of fields) {
    if (text) {
      each.setAttribute('aria-invalid', 'true');
      each.setAttribute('aria-describedby', errorId);
    } else {
      each.removeAttribute('aria-invalid');
      if (each.getAttribute('aria-describedby') === errorId) each.removeAttribute('aria-describedby');
    }
  }
  if (line) {
    line.textContent = text ?? '';
    line.hidden = !text;
  }
  if (text) fields[0]?.focus();
}

/** Shows a message under a form, or hides and empties it. */
export function formMessage(id, text) {
  const line = $(id);
  if (!line) return;
  line.textContent = text ?? '';
  line.hidden = !text;
}

// ---- the one tooltip of the page

let tipFor = null;

function placeTip(label, target) {
  const box = target.getBoundingClientRect();
  const { width, height } = label.getBoundingClientRect();
  const left = Math.min(Math.max(box.left + box.width / 2 - width / 2, EDGE), window.innerWidth - EDGE - width);
  let top = box.top - TIP_GAP - height;
  if (top < EDGE) top = box.bottom + TIP_GAP;
  label.style.left = `${Math.max(left, EDGE)}px`;
  label.style.top = `${top}px`;
}

function showTip(target) {
  const label = $('tooltip');
  const text = target?.dataset.tip;
  if (!label || !text) return;
  tipFor = target;
  label.textContent = text;
  label.hidden = false;
  // Closed and opened again so that it stands above a dialog opened meanwhile.
  if (label.matches(':popover-open')) label.hidePopover();
  label.showPopover();
  placeTip(label, target);
}

/** Hides the tooltip. */
export function hideTip() {
  const label = $('tooltip');
  tipFor = null;
  if (!label) return;
  if (label.matches(':popover-open')) label.hidePopover();
  label.hidden = true;
}

const tipped = (node) => (node instanceof Element ? node.closest('[data-tip]') : null);

function wireTooltip() {
  document.addEventListener('pointerover', (event) => {
    const target = tipped(event.target);
    if (target && target !== tipFor) showTip(target);
    else if (!target && tipFor) hideTip();
  });
  document.addEventListener('pointerout', (event) => {
    if (tipFor && !tipFor.contains(event.relatedTarget)) hideTip();
  });
  document.addEventListener('focusin', (event) => {
    const target = tipped(event.target);
    // Only a focus visibly from the keyboard: a dialog focusing its first button shows no label.
    // A modal dialog keeps the keyboard inside it, so a focus that enters one from outside is the
    // dialog's own opening, even when a key opened it and the browser calls it visible.
    const dialog = event.target instanceof Element ? event.target.closest('dialog[open]') : null;
    const opening = dialog !== null && !(event.relatedTarget instanceof Node && dialog.contains(event.relatedTarget));
    if (target && !opening && event.target.matches(':focus-visible')) showTip(target);
    else if (tipFor) hideTip();
  });
  document.addEventListener('focusout', () => { if (tipFor) hideTip(); });
  document.addEventListener('scroll', () => { if (tipFor) hideTip(); }, { capture: true, passive: true });
  window.addEventListener('resize', () => { if (tipFor) hideTip(); });
  document.addEventListener('keydown', (event) => { if (event.key === 'Escape' && tipFor) hideTip(); });
}

if (typeof document !== 'undefined') wireTooltip();
