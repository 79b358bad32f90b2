// The kit: messages, failures, controls that say why or show that they work, the code field,
// the confirmation, the tooltip, and Ruspo's pictures and lines.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, openFrame } from './helpers/browser.mjs';
import { useFakeFrame } from './helpers/fake-screens.mjs';

const TIMEOUT = { timeout: 30_000 };
const shared = useFakeFrame();

async function frame(options = {}) {
  const opened = await openPage(shared.browser, options);
  if (options.clock) await opened.page.clock.install();
  await openFrame(opened.page, shared.server.url);
  if (options.clock) await opened.page.clock.pauseAt(await opened.page.evaluate(() => Date.now() + 1000));
  return opened;
}

/**
 * Runs statements in the page with the kit as `kit`, the desktop adapter as `desktop`, Ruspo as
 * `ruspo` and `arg`. The page's policy forbids evaluating text, so the statements go through the
 * browser's debugging protocol as one expression.
 */
const withKit = (page, body, arg = null) => page.evaluate(`(async () => {
  const kit = await import('./frame/kit.js');
  const desktop = await import('./frame/desktop.js');
  const ruspo = await import('./frame/ruspo.js');
  const arg = ${JSON.stringify(arg)};
  ${body}
})()`);

const toasts = (page) => page.$$eval('#toasts .toast:not([data-leaving])', (list) => list.map((t) => [t.dataset.kind, t.dataset.text, t.getAttribute('role')]));

test('at most three messages, never the same twice, and a busy one ends with the next', TIMEOUT, async () => {
  const { page, context } = await frame({ clock: true });
  try {
    await withKit(page, "kit.notice('Uno'); kit.notice('Due', 'error'); kit.notice('Tre'); kit.notice('Quattro');");
    assert.deepEqual(await toasts(page), [['error', 'Due', 'alert'], ['info', 'Tre', 'status'], ['info', 'Quattro', 'status']]);
    await withKit(page, "kit.notice('Tre');");
    assert.deepEqual((await toasts(page)).map((t) => t[1]), ['Due', 'Quattro', 'Tre']);
    await withKit(page, "kit.notice('Cerco…', 'busy');");
    // The busy one counts among the three: the oldest, the error, goes.
    assert.deepEqual((await toasts(page)).map((t) => t[0]), ['info', 'info', 'busy']);
    assert.equal(await page.locator('#toasts .toast[data-kind="busy"] .spinner').count(), 1);
    assert.equal(await withKit(page, 'return kit.notice(null);'), null);
    assert.deepEqual((await toasts(page)).map((t) => t[1]), ['Quattro', 'Tre']);
    // Information goes by itself after four seconds; an error stays until closed.
    await withKit(page, "kit.notice('Due', 'error');");
    await page.clock.runFor(4200);
    assert.deepEqual(await toasts(page), [['error', 'Due', 'alert']]);
    await page.clock.runFor(200);
    assert.equal(await page.locator('#toasts .toast').count(), 1);
    // A busy message is followed by any other message, and survives a change of place.
    await withKit(page, "kit.notice('Cerco…', 'busy');");
    await withKit(page, "desktop.screens.nav.go({ view: 'search' });");
    assert.deepEqual(await toasts(page), [['busy', 'Cerco…', 'status']]);
    await withKit(page, "kit.notice('Fatto', 'session');");
    assert.deepEqual(await toasts(page), [['session', 'Fatto', 'alert']]);
  } finally {
    await context.close();
  }
});

test('failures: words, the copyable details, the cross, and nothing for a user who gave up', TIMEOUT, async () => {
  const { page, context } = await frame();
  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: shared.server.url.replace(/\/$/, '') });
  try {
    const unexplained = await withKit(page, `return [
      null, { code: 'CANCELLED' }, { code: 'TIMEOUT' }, { code: 'PORTAL_MESSAGE', message: 'Servizio chiuso' },
      { code: 'NO_SUCH_CODE' }, { message: 'boom' },
    ].map((e) => kit.unexplained(e));`);
    assert.deepEqual(unexplained, [false, false, false, false, true, true]);

    await withKit(page, "kit.notice('Cerco…', 'busy'); kit.failed({ code: 'CANCELLED' });");
    assert.deepEqual(await toasts(page), []);

    await withKit(page, "kit.failed({ code: 'TIMEOUT' }); kit.failed({ code: 'SESSION' });");
    const known = await page.$$eval('#toasts .toast:not([data-leaving])', (list) => list.map((t) => [t.dataset.kind, t.dataset.text, t.hasAttribute('data-copy')]));
    assert.deepEqual(known, [
      ['error', 'Il sito dell’Agenzia non ha risposto in tempo. Riprova tra poco.', false],
      ['session', 'L’accesso è scaduto. Accedi di nuovo e ripeti la ricerca.', false],
    ]);

    // The cross removes only its message: the copyable message under it is not copied.
    await withKit(page, "kit.clearToasts(); kit.failed({ code: 'NO_SUCH_CODE', message: 'riga 3' });");
    const copyable = page.locator('#toasts .toast[data-copy]');
    assert.equal(await copyable.getAttribute('title'), 'Tocca per copiare i dettagli');
    assert.equal(await copyable.locator('.toast-text').textContent(), 'Qualcosa non ha funzionato sul sito dell’Agenzia. Riprova tra poco.');
    await copyable.locator('button[aria-label="Chiudi"]').click();
    await page.waitForFunction(() => !document.querySelector('#toasts .toast:not([data-leaving])'));
    assert.deepEqual(await toasts(page), []);

    await withKit(page, "kit.failed({ code: 'NO_SUCH_CODE', message: 'riga 3' });");
    await page.click('#toasts .toast[data-copy] .toast-text');
    await page.waitForSelector('#toasts .toast[data-text="Dettagli dell’errore copiati"]');
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    const [head, rest] = copied.split('\n\n');
    assert.equal(head, 'NO_SUCH_CODE\nriga 3');
    assert.ok(rest !== undefined);
    assert.ok(rest.split('\n').length <= 60);
  } finally {
    await context.close();
  }
});

test('a control that says why, and keeps its own tooltip', TIMEOUT, async () => {
  const { page, context } = await frame();
  try {
    const steps = await withKit(page, `
      const own = kit.el('button', { type: 'button', textContent: 'Cerca', dataset: { tip: 'Cerca per codice' } });
      const plain = kit.el('button', { type: 'button', textContent: 'Esci' });
      document.body.append(own, plain);
      const look = (b) => [b.disabled, b.dataset.tip ?? null];
      const out = [];
      kit.because(own, kit.WAIT_TIP); out.push(look(own));
      kit.because(own, false); out.push(look(own));
      kit.because(plain, 'Accesso richiesto'); out.push(look(plain));
      kit.because(plain, null); out.push(look(plain));
      plain.dataset.tip = 'Chiudi la sessione';
      kit.because(plain, undefined); out.push(look(plain));
      return out;
    `);
    assert.deepEqual(steps, [
      [true, 'Attendi la fine della richiesta in corso'],
      [false, 'Cerca per codice'],
      [true, 'Accesso richiesto'],
      [false, null],
      [false, 'Chiudi la sessione'],
    ]);
  } finally {
    await context.close();
  }
});

test('a busy button keeps its box; a swapping label keeps the wider width', TIMEOUT, async () => {
  const { page, context } = await frame();
  try {
    const boxes = await withKit(page, `
      const button = kit.el('button', { type: 'button', className: 'primary', id: 'probe' }, [kit.icon('search'), kit.el('span', { textContent: 'Cerca gli immobili' })]);
      const swap = kit.el('button', { type: 'button', id: 'swap' }, kit.el('span', { className: 'swap', textContent: 'Ferma', dataset: { alt: 'Proprietari di tutti' } }));
      const wide = kit.el('button', { type: 'button' }, kit.el('span', { textContent: 'Proprietari di tutti' }));
      document.getElementById('view-map').append(button, swap, wide);
      const box = (b) => { const r = b.getBoundingClientRect(); return [Math.round(r.width), Math.round(r.height)]; };
      const before = box(button);
      kit.busy(button, true);
      const during = box(button);
      const pointer = getComputedStyle(button).pointerEvents;
      const spinnerStyle = getComputedStyle(button, '::after');
      const spinner = [spinnerStyle.width, spinnerStyle.height];
      const swapBefore = box(swap);
      swap.firstChild.dataset.show = 'alt';
      const swapAfter = box(swap);
      kit.busy(button, false);
      return {
        before, during, after: box(button), busy: button.getAttribute('aria-busy'),
        pointer, disabled: button.disabled, spinner,
        swapBefore, swapAfter, wide: box(wide)[0],
      };
    `);
    assert.deepEqual(boxes.during, boxes.before);
    assert.deepEqual(boxes.after, boxes.before);
    assert.equal(boxes.busy, null);
    assert.equal(boxes.pointer, 'none');
    assert.equal(boxes.disabled, false);
    assert.deepEqual(boxes.spinner, ['14px', '14px']);
    assert.deepEqual(boxes.swapAfter, boxes.swapBefore);
    assert.equal(boxes.swapBefore[0], boxes.wide);
  } finally {
    await context.close();
  }
});

test('a code field keeps capitals and digits without moving the caret to the end', TIMEOUT, async () => {
  const { page, context } = await frame();
  try {
    await withKit(page, "const input = kit.el('input', { id: 'code', type: 'text' }); document.getElementById('view-map').append(input); kit.upperCode(input);");
    await page.click('#code');
    await page.keyboard.type('rss-mra 80');
    const caret = () => page.$eval('#code', (i) => [i.value, i.selectionStart]);
    assert.deepEqual(await caret(), ['RSSMRA80', 8]);
    await page.$eval('#code', (i) => i.setSelectionRange(3, 3));
    await page.keyboard.type('x- ');
    assert.deepEqual(await caret(), ['RSSXMRA80', 4]);
  } finally {
    await context.close();
  }
});

test('confirming: only the confirming button says yes', TIMEOUT, async () => {
  const { page, context } = await frame();
  try {
    const ask = (object) => withKit(page, `window.__answer = kit.confirmAction({ title: 'Eliminare la visura?', object: arg, text: 'Non si può annullare.', action: 'Elimina' }).then((v) => { window.__answered = v; });`, object);
    await ask('MILANO (MI) fg. 261 part. 92');
    assert.deepEqual(await page.evaluate(() => [
      document.activeElement.id, document.getElementById('confirm-ok').textContent,
      document.getElementById('confirm-object').hidden, document.getElementById('confirm-title').textContent,
    ]), ['confirm-cancel', 'Elimina', false, 'Eliminare la visura?']);
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(async () => { await window.__answer; return window.__answered; }), false);
    await ask(null);
    assert.equal(await page.evaluate(() => document.getElementById('confirm-object').hidden), true);
    await page.keyboard.press('Escape');
    assert.equal(await page.evaluate(async () => { await window.__answer; return window.__answered; }), false);
    await ask('x');
    await page.click('#confirm-dialog .dialog-close');
    assert.equal(await page.evaluate(async () => { await window.__answer; return window.__answered; }), false);
    await ask('x');
    await page.click('#confirm-ok');
    assert.equal(await page.evaluate(async () => { await window.__answer; return window.__answered; }), true);
  } finally {
    await context.close();
  }
});

test('errors under fields and under forms', TIMEOUT, async () => {
  const { page, context } = await frame();
  try {
    const states = await withKit(page, `
      const a = kit.el('input', { id: 'fa' }); const b = kit.el('input', { id: 'fb' });
      const line = kit.el('span', { id: 'fe', className: 'field-error', hidden: true });
      const note = kit.el('p', { id: 'fm', hidden: true });
      document.getElementById('view-map').append(a, b, line, note);
      const look = () => [a.getAttribute('aria-invalid'), b.getAttribute('aria-invalid'), line.hidden, line.textContent, document.activeElement.id, line.getBoundingClientRect().height];
      kit.fieldError([a, b], 'fe', 'Manca il foglio');
      const shown = look();
      kit.fieldError([a, b], 'fe', '');
      const cleared = look();
      kit.formMessage('fm', 'Compila il modulo'); const message = [note.hidden, note.textContent];
      kit.formMessage('fm'); message.push(note.hidden, note.textContent);
      return { shown, cleared, message };
    `);
    assert.deepEqual(states.shown.slice(0, 5), ['true', 'true', false, 'Manca il foglio', 'fa']);
    assert.deepEqual(states.cleared.slice(0, 4), [null, null, true, '']);
    // The room under the field stays the same with or without the error.
    assert.equal(states.cleared[5], states.shown[5]);
    assert.deepEqual(states.message, [false, 'Compila il modulo', true, '']);
  } finally {
    await context.close();
  }
});

test('the tooltip stays inside the window and shows for a disabled control', TIMEOUT, async () => {
  const { page, context } = await frame();
  try {
    await withKit(page, `
      const edge = kit.el('button', { id: 'edge', type: 'button', textContent: 'X', dataset: { tip: 'Una spiegazione lunga del bottone' }, style: { position: 'fixed', right: '0px', top: '300px', zIndex: '100' } });
      const high = kit.el('button', { id: 'high', type: 'button', textContent: 'Y', dataset: { tip: 'In alto' }, style: { position: 'fixed', left: '400px', top: '0px', zIndex: '100' } });
      const off = kit.because(kit.el('button', { id: 'off', type: 'button', textContent: 'Esci', style: { position: 'fixed', left: '500px', top: '400px', zIndex: '100' } }), kit.WAIT_TIP);
      document.body.append(edge, high, off);
    `);
    const tip = () => page.evaluate(() => {
      const label = document.getElementById('tooltip');
      const r = label.getBoundingClientRect();
      return { open: label.matches(':popover-open'), text: label.textContent, left: r.left, right: r.right, top: r.top, width: innerWidth };
    });
    await page.hover('#edge');
    const edge = await tip();
    assert.equal(edge.open, true);
    assert.ok(edge.right <= edge.width - 8, `right ${edge.right}`);
    await page.hover('#high', { timeout: 5000 });
    const high = await tip();
    const highBox = await page.$eval('#high', (b) => b.getBoundingClientRect().bottom);
    assert.equal(high.text, 'In alto');
    assert.ok(high.top >= highBox + 6 - 0.5, `top ${high.top} under ${highBox}`);
    await page.hover('#off', { timeout: 5000 });
    assert.equal((await tip()).text, 'Attendi la fine della richiesta in corso');
    await page.keyboard.press('Escape');
    assert.equal((await tip()).open, false);
  } finally {
    await context.close();
  }
});

test('a dialog opened from the keyboard shows no tooltip on its first control; Tab within it does', TIMEOUT, async () => {
  const { page, context } = await frame();
  try {
    await withKit(page, `
      const dialog = kit.el('dialog', { id: 'probe-dialog' });
      dialog.append(
        kit.el('button', { id: 'cross', type: 'button', textContent: '×', dataset: { tip: 'Chiudi' } }),
        kit.el('button', { id: 'next', type: 'button', textContent: 'Ok', dataset: { tip: 'Conferma' } }));
      document.body.append(dialog);
      document.addEventListener('keydown', (event) => { if (event.key === 'F2') dialog.showModal(); });
    `);
    const seen = () => page.evaluate(() => ({
      focused: document.activeElement?.id ?? null,
      open: document.getElementById('tooltip')?.matches(':popover-open') ?? false,
      text: document.getElementById('tooltip')?.textContent ?? '',
    }));
    await page.keyboard.press('F2');
    const opened = await seen();
    assert.equal(opened.focused, 'cross');
    assert.equal(opened.open, false, 'no label on the control the dialog focused');
    await page.keyboard.press('Tab');
    const next = await seen();
    assert.equal(next.focused, 'next');
    assert.equal(next.open, true);
    assert.equal(next.text, 'Conferma');
  } finally {
    await context.close();
  }
});

test('Ruspo: waiting lines never repeat, the dig has four drawings, reduced motion keeps the lever', TIMEOUT, async () => {
  const { page, context } = await frame();
  try {
    const seen = await withKit(page, `
      const lines = [0, 1, 2, 3].map(() => ruspo.waitingLine(() => 0));
      const box = ruspo.ruspoSays({ pose: 'digging', line: lines[0], detail: 'Milano' });
      document.getElementById('view-map').append(box);
      const pictures = [...box.querySelectorAll('img')];
      return {
        lines,
        role: box.getAttribute('role'),
        hidden: box.querySelector('.ruspo-picture').getAttribute('aria-hidden'),
        sources: pictures.map((p) => p.getAttribute('src')),
        seen: pictures.map((p) => getComputedStyle(p).opacity),
        loaded: await Promise.all(pictures.map((p) => p.decode().then(() => p.naturalWidth > 0))),
        line: box.querySelector('.ruspo-line').tagName,
        large: ruspo.ruspoSays({ pose: 'empty', line: ruspo.NOTHING_HERE, large: true }).querySelector('.ruspo-line').tagName,
      };
    `);
    assert.deepEqual(seen.lines, [
      'Scavo negli archivi, ci vuole un attimo.', 'Scavo tra le carte dell’Agenzia…',
      'Scavo negli archivi, ci vuole un attimo.', 'Scavo tra le carte dell’Agenzia…',
    ]);
    assert.equal(seen.role, 'status');
    assert.equal(seen.hidden, 'true');
    assert.deepEqual(seen.sources, ['img/ruspo/ruspo-dig-0.svg', 'img/ruspo/ruspo-dig-1.svg', 'img/ruspo/ruspo-digging.svg', 'img/ruspo/ruspo-dig-3.svg']);
    assert.deepEqual(seen.seen, ['0', '0', '1', '0']);
    assert.deepEqual(seen.loaded, [true, true, true, true]);
    assert.equal(seen.line, 'P');
    assert.equal(seen.large, 'H2');
  } finally {
    await context.close();
  }
});

test('off the Mac the page names the computer, not the Mac', TIMEOUT, async () => {
  const { page, context } = await frame();
  try {
    const texts = await page.$$eval('[data-words]', (list) => list.map((n) => n.textContent));
    assert.ok(texts.length >= 3);
    for (const text of texts) assert.doesNotMatch(text, /Mac|Portachiavi/, text);
    assert.ok(texts.some((t) => t.includes('portachiavi del sistema')));
  } finally {
    await context.close();
  }
});
