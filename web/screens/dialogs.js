// The two questions the core asks while it works: the security code a service of the Agenzia
// shows, and the conditions the Agenzia asks to accept once. Also the one rule for every
// dialog's cross: it gives up exactly as Escape does.

import { core, ask } from '../frame/desktop.js';
import { $, el } from '../frame/kit.js';

const CODE_KIND = { sister: 'sisterCaptcha', public: 'publicCaptcha' };

// Only pictures carried in the answer itself are shown: an address would make the page fetch
// whatever the portal's page named.
const showable = (image) => typeof image === 'string' && /^data:image\/[a-z0-9.+-]+[;,]/i.test(image);

/**
 * One question at a time per dialog: asking again while it is open gives up the question
 * before (null or false), and every handler of a question goes with it.
 * @param {HTMLDialogElement} dialog
 */
function questioner(dialog) {
  let open = null;
  return function ask(setUp, gaveUp) {
    open?.finish(gaveUp);
    return new Promise((resolve) => {
      const controller = new AbortController();
      const question = {
        finish(answer) {
          if (open !== question) return;
          open = null;
          controller.abort();
          resolve(answer);
        },
      };
      open = question;
      const { signal } = controller;
      // However the dialog closes, what was not answered is given up. A close told late, after
      // the dialog was opened again for the next question, is not this question's.
      dialog.addEventListener('close', () => { if (!dialog.open) question.finish(gaveUp); }, { signal });
      setUp({ signal, answer: (value) => { question.finish(value); if (dialog.open) dialog.close(); } });
      if (!dialog.open) dialog.showModal();
    });
  };
}

const captchaDialog = $('captcha-dialog');
const askCode = questioner(captchaDialog);

/**
 * Shows a security code; resolves with the characters typed (trimmed, lower case), or null
 * when the user gives up.
 * @param {string} image @param {boolean} wrong @param {string} label @param {'sister'|'public'} [service]
 * @returns {Promise<string|null>}
 */
export function captcha(image, wrong, label, service = 'sister') {
  const picture = $('captcha-image');
  const error = $('captcha-error');
  const input = $('captcha-input');
  const reload = $('captcha-reload');
  return askCode(({ signal, answer }) => {
    picture.src = showable(image) ? image : '';
    error.hidden = !wrong;
    $('captcha-property').textContent = label ?? '';
    input.value = '';
    reload.disabled = false;
    $('captcha-form').addEventListener('submit', (event) => {
      event.preventDefault();
      const typed = input.value.trim().toLowerCase();
      if (!typed) return;
      answer(typed);
    }, { signal });
    $('captcha-cancel').addEventListener('click', () => answer(null), { signal });
    reload.addEventListener('click', async () => {
      reload.disabled = true;
      try {
        const fresh = await core.invoke('engine_run', { service, kind: CODE_KIND[service] ?? `${service}Captcha`, payload: {} });
        // A picture that arrives after the question ended belongs to nobody.
        if (!signal.aborted && showable(fresh?.image)) {
          picture.src = fresh.image;
          error.hidden = true;
        }
      } catch (failure) {
        // The picture shown stays: the user can still type it or give up.
        console.info('new security code not available', failure?.code ?? failure);
      } finally {
        reload.disabled = false;
      }
    }, { signal });
    queueMicrotask(() => input.focus());
  }, null);
}

const termsDialog = $('terms-dialog');
const askTerms = questioner(termsDialog);

/**
 * Shows the conditions of a service; resolves with true when the user accepts them.
 * @param {{name: string, accept: string, paragraphs: string[]}} record
 * @returns {Promise<boolean>}
 */
export function terms(record) {
  const box = $('terms-text');
  return askTerms(({ signal, answer }) => {
    $('terms-service').textContent = record?.name ?? '';
    box.replaceChildren(...(record?.paragraphs ?? []).map((text) => el('p', { textContent: text })));
    $('terms-accept').textContent = record?.accept || 'Accetto';
    $('terms-form').addEventListener('submit', (event) => {
      event.preventDefault();
      answer(true);
    }, { signal });
    $('terms-cancel').addEventListener('click', () => answer(false), { signal });
    queueMicrotask(() => { box.scrollTop = 0; });
  }, false);
}

/**
 * The cross of a dialog's head: the same cancel event as Escape, so the dialog's own giving up
 * applies (null, false, a confirmation refused), then the dialog closes if still open.
 * @param {HTMLDialogElement} dialog
 */
export function closeFromCross(dialog) {
  dialog.dispatchEvent(new Event('cancel', { cancelable: true }));
  if (dialog.open) dialog.close();
}

document.addEventListener('click', (event) => {
  const cross = event.target instanceof Element ? event.target.closest('dialog .dialog-close') : null;
  if (!cross) return;
  // A cross that is a submit button must not also submit its form.
  event.preventDefault();
  closeFromCross(cross.closest('dialog'));
});

ask.captcha = captcha;
ask.terms = terms;
