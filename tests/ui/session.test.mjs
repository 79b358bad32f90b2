// The access as the window shows it: the row of the sidebar, the notice of the search by
// codice fiscale, the settings with their way back, the credentials dialog that keeps nothing
// typed, the sign-out and the activity log.

import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSeededServer, openSeeded, launch, callsOf, answer } from './helpers/archive-shell.mjs';

let server;
let browser;
const opened = [];

before(async () => {
  server = await startSeededServer();
  browser = await launch();
});

after(async () => {
  for (const { context } of opened) await context.close().catch(() => {});
  await browser?.close();
  await server?.close();
});

async function frame(seed = {}, options = {}) {
  const one = await openSeeded(browser, server.url, { session: 'login', ...seed }, options);
  opened.push(one);
  // The sample settles its session a moment after the start.
  await one.page.waitForFunction((wanted) => document.getElementById('session').dataset.state === wanted, seed.session === 'ready' ? 'ready' : seed.session ?? 'login');
  return one;
}

const emit = (page, state) => page.evaluate((value) => window.__shellEmit('session', value), state);
const row = (page) => page.evaluate(() => {
  const action = document.getElementById('session-action');
  return {
    state: document.getElementById('session').dataset.state,
    blocked: document.getElementById('session').dataset.blocked ?? null,
    dot: document.getElementById('session-dot').getAttribute('aria-label'),
    tip: document.getElementById('session-dot').dataset.tip,
    text: document.getElementById('session-text').textContent,
    action: action.hidden ? null : action.textContent,
    actionTip: action.dataset.tip ?? null,
  };
});
const toastTexts = (page) => page.locator('#toasts .toast:not([data-leaving])').allInnerTexts();
/** Lets the page run what it queued (a dialog tells that it closed in a task of its own). */
const afterTasks = (page) => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0))));
const settle = (page) => page.waitForFunction(() => !document.querySelector('#toasts .toast[data-kind="busy"]'));

test('the row of the access says each state with its dot, words and action', async () => {
  const { page } = await frame();
  const cases = [
    { state: 'ready', want: { state: 'ready', blocked: null, dot: 'Accesso attivo', tip: 'Accesso attivo', text: '', action: null, actionTip: null } },
    // The access was had and ended by itself: expired.
    { state: 'login', want: { state: 'expired', blocked: null, dot: 'Accesso scaduto', tip: 'Accesso scaduto', text: '', action: 'Accesso scaduto', actionTip: 'Accedi di nuovo' } },
    { state: 'checking', want: { state: 'checking', blocked: null, dot: 'Verifico l’accesso…', tip: 'Verifico l’accesso…', text: 'Verifico…', action: null, actionTip: null } },
    { state: 'unreachable', want: { state: 'unreachable', blocked: null, dot: 'Il sito non risponde', tip: 'Il sito non risponde', text: 'Il sito non risponde', action: 'Riprova', actionTip: null } },
  ];
  for (const { state, want } of cases) {
    await emit(page, state);
    await page.waitForFunction((s) => document.getElementById('session').dataset.state === s, want.state);
    assert.deepEqual(await row(page), want, state);
  }
  await page.click('#session-action');
  await page.waitForFunction(() => window.__shellCalls.some((c) => c.command === 'portal_recheck'));
});

test('signed out without saved credentials, "Accedi" shows the portal’s page to sign in', async () => {
  const { page } = await frame();
  assert.deepEqual(await row(page), { state: 'login', blocked: null, dot: 'Accesso richiesto', tip: 'Accesso richiesto', text: '', action: 'Accedi', actionTip: null });
  await page.click('#session-action');
  await page.waitForFunction(() => window.__shellCalls.some((c) => c.command === 'portal_show'));
  assert.deepEqual(await callsOf(page, 'credentials_sign_in'), []);
});

test('a day’s block reads the same beside the dot, in its tip and in the settings, and Cerca shows the banner', async () => {
  const { page } = await frame({ session: 'ready' });
  await page.evaluate(() => {
    const d = new Date();
    localStorage.setItem('block', JSON.stringify({ day: `${d.getFullYear()}-${d.getMonth() + 1}-${d.getDate()}`, message: 'Utenza bloccata' }));
  });
  await page.reload();
  await page.waitForFunction(() => document.getElementById('session').dataset.blocked === 'true');
  const shown = await row(page);
  assert.equal(shown.text, 'Accesso bloccato per oggi');
  assert.equal(shown.dot, 'Accesso bloccato per oggi');
  assert.equal(shown.tip, 'Accesso bloccato per oggi');
  await page.click('#settings-button');
  assert.equal(await page.textContent('#settings-status'), 'Accesso bloccato per oggi');
  await page.keyboard.press('Escape');
  assert.equal(await page.isHidden('#blocked'), true);
  await page.click('.views [data-view="search"]');
  assert.equal(await page.isVisible('#blocked'), true);
});

test('the notice of the search by codice fiscale offers the way in that fits', async () => {
  const { page } = await frame();
  await page.click('.views [data-view="search"]');
  const notice = () => page.evaluate(() => ({
    hidden: document.getElementById('access-notice').hidden,
    tone: document.getElementById('access-notice').dataset.tone,
    title: document.getElementById('access-title').textContent,
    text: document.getElementById('access-text').textContent,
    refused: document.getElementById('access-rejected').hidden ? null : document.getElementById('access-rejected').textContent,
    button: document.getElementById('access-credentials').textContent,
  }));
  const unsaved = 'Per cercare per codice fiscale devi entrare nell’area riservata. Con SPID o CIE l’accesso vale una sessione sola e va rifatto ogni volta che scade. Appena sei dentro, continuo da dove eri.';
  assert.deepEqual(await notice(), {
    hidden: false, tone: 'info', title: 'Serve l’accesso all’Agenzia', text: unsaved, refused: null, button: 'Salva le credenziali Fisconline',
  });

  // Saved credentials refused by the Agenzia: a warning, the refusal, and a way to update them.
  await answer(page, 'credentials_status', { result: { username: 'RSSMRA80A01H501U', rejected: true } });
  await page.evaluate(async () => (await import('/frame/desktop.js')).core.refreshCredentials());
  assert.deepEqual(await notice(), {
    hidden: false, tone: 'warn', title: 'Serve l’accesso all’Agenzia', text: unsaved,
    refused: 'L’Agenzia ha rifiutato le credenziali salvate. Aggiornale o accedi in un altro modo.', button: 'Aggiorna le credenziali',
  });
  await page.click('#access-credentials');
  assert.equal(await page.isVisible('#credentials-dialog'), true);
  await page.click('#credentials-cancel');

  await answer(page, 'credentials_status', { result: { username: 'RSSMRA80A01H501U', rejected: false } });
  await page.evaluate(async () => (await import('/frame/desktop.js')).core.refreshCredentials());
  const saved = await notice();
  assert.equal(saved.text, 'Per cercare per codice fiscale entro nell’area riservata con le credenziali salvate: premi Accedi e cerca.');
  assert.equal(saved.button, 'Accedi in un altro modo');
  await page.click('#access-credentials');
  await page.waitForFunction(() => window.__shellCalls.some((c) => c.command === 'portal_show'));

  // With the access active the notice goes; after an expiry it warns with its own title.
  await emit(page, 'ready');
  await page.waitForFunction(() => document.getElementById('access-notice').hidden);
  await emit(page, 'login');
  await page.waitForFunction(() => !document.getElementById('access-notice').hidden);
  const expired = await notice();
  assert.equal(expired.title, 'L’accesso all’Agenzia è scaduto');
  assert.equal(expired.tone, 'warn');
});

test('the settings show the sign-out only with the access active, and signing out says so', async () => {
  const { page } = await frame({ session: 'ready', credentials: { username: 'RSSMRA80A01H501U' } });
  await page.click('#settings-button');
  assert.equal(await page.textContent('#settings-status'), 'Accesso attivo');
  assert.equal(await page.textContent('#credentials-meta'), 'Salvate per RSSMRA80A01H501U');
  assert.equal(await page.isVisible('#sign-out-button'), true);
  await page.click('#sign-out-button');
  await page.waitForFunction(() => document.getElementById('session').dataset.state === 'login');
  const closed = page.locator('#toasts .toast[data-text="Accesso chiuso."]');
  assert.deepEqual(await closed.evaluate((toast) => ({
    kind: toast.dataset.kind, role: toast.getAttribute('role'), alarm: Boolean(toast.querySelector('.lucide-circle-alert')),
  })), { kind: 'info', role: 'status', alarm: false }, 'a sign-out chosen is told without alarm');
  assert.equal(await page.isHidden('#sign-out-button'), true);
  // Signed out by the user: not an expiry.
  assert.equal((await row(page)).action, 'Accedi');

  await emit(page, 'ready');
  await page.waitForFunction(() => !document.getElementById('sign-out-button').hidden);
  await answer(page, 'sign_out', { error: { code: 'WINDOW', message: 'no' } });
  await page.click('#sign-out-button');
  await page.waitForFunction(() => [...document.querySelectorAll('#toasts .toast')].some((t) => t.dataset.kind === 'error'));
  assert.ok((await toastTexts(page)).includes('Non riesco a chiudere l’accesso. Riprova tra poco.'));
});

test('a dialog opened from the settings brings them back when closed without doing anything', async () => {
  const { page } = await frame();
  await page.keyboard.press('Control+Comma');
  assert.equal(await page.isVisible('#settings-dialog'), true);
  assert.equal(await page.textContent('#credentials-meta'), 'Non salvate');

  const ways = [
    { open: '#credentials-button', dialog: '#credentials-dialog', close: () => page.click('#credentials-cancel') },
    { open: '#credentials-button', dialog: '#credentials-dialog', close: () => page.keyboard.press('Escape') },
    { open: '#credentials-button', dialog: '#credentials-dialog', close: () => page.click('#credentials-dialog .dialog-close') },
    { open: '#log-button', dialog: '#log-dialog', close: () => page.click('#log-dialog .dialog-close') },
  ];
  for (const { open, dialog, close } of ways) {
    await page.click(open);
    assert.equal(await page.isVisible('#settings-dialog'), false, open);
    assert.equal(await page.isVisible(dialog), true, open);
    await close();
    assert.equal(await page.isVisible(dialog), false, open);
    // The settings come back when the dialog has told that it closed.
    await page.waitForSelector('#settings-dialog', { state: 'visible' });
  }
  // The settings closed on their own do not come back.
  await page.keyboard.press('Escape');
  assert.equal(await page.isVisible('#settings-dialog'), false);

  // Saving forgets the way back.
  await page.keyboard.press('Control+Comma');
  await page.click('#credentials-button');
  await page.fill('#credentials-username', 'RSSMRA80A01H501U');
  await page.fill('#credentials-password', 'Prova-Segreta-1');
  await page.fill('#credentials-pin', '1234567890');
  await page.click('#credentials-save');
  await page.waitForFunction(() => window.__shellCalls.some((c) => c.command === 'credentials_save'));
  await afterTasks(page);
  assert.equal(await page.isVisible('#credentials-dialog'), false);
  assert.equal(await page.isVisible('#settings-dialog'), false);

  // So does removing them.
  await page.waitForFunction(() => window.__shellCalls.filter((c) => c.command === 'credentials_status').length >= 3);
  await page.keyboard.press('Control+Comma');
  assert.equal(await page.textContent('#credentials-meta'), 'Salvate per RSSMRA80A01H501U');
  await page.click('#credentials-button');
  await page.click('#credentials-forget');
  await page.waitForFunction(() => [...document.querySelectorAll('#toasts .toast')].some((t) => t.dataset.text === 'Credenziali rimosse.'));
  await afterTasks(page);
  assert.equal(await page.isVisible('#settings-dialog'), false);
});

test('the credentials dialog keeps nothing typed once closed, however it closes', async () => {
  const { page } = await frame({ credentials: { username: 'RSSMRA80A01H501U' } });
  const typedStays = () => page.evaluate(() => [...document.querySelectorAll('input')].some((input) => /Segreta|24680/.test(input.value)));
  const closings = [
    () => page.click('#credentials-cancel'),
    () => page.keyboard.press('Escape'),
    () => page.click('#credentials-dialog .dialog-close'),
  ];
  for (const close of closings) {
    await page.click('#settings-button');
    await page.click('#credentials-button');
    assert.equal(await page.isVisible('#credentials-saved'), true);
    assert.equal(await page.textContent('#credentials-saved-text'), 'Salvate per RSSMRA80A01H501U. Password e PIN non vengono mostrati.');
    assert.equal(await page.inputValue('#credentials-username'), 'RSSMRA80A01H501U');
    assert.equal(await page.getAttribute('#credentials-password', 'placeholder'), 'Salvata');
    assert.equal(await page.getAttribute('#credentials-pin', 'placeholder'), 'Salvato');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'credentials-password');
    await page.fill('#credentials-password', 'Prova-Segreta-1');
    await page.fill('#credentials-pin', '24680');
    await page.check('#credentials-reveal');
    assert.equal(await page.getAttribute('#credentials-password', 'type'), 'text');
    assert.equal(await page.$eval('#credentials-pin', (pin) => pin.classList.contains('concealed')), false);
    await close();
    assert.equal(await page.isVisible('#credentials-dialog'), false);
    assert.equal(await typedStays(), false);
    assert.equal(await page.inputValue('#credentials-password'), '');
    assert.equal(await page.inputValue('#credentials-pin'), '');
    assert.equal(await page.isChecked('#credentials-reveal'), false);
    assert.equal(await page.getAttribute('#credentials-password', 'type'), 'password');
    assert.equal(await page.$eval('#credentials-pin', (pin) => pin.classList.contains('concealed')), true);
    // Back in the settings, closed again for the next round.
    await page.waitForSelector('#settings-dialog', { state: 'visible' });
    await page.keyboard.press('Escape');
  }
  assert.deepEqual(await callsOf(page, 'credentials_save'), []);
});

test('saving sends what was typed, the user name in capitals, and empties the fields at once', async () => {
  const { page } = await frame({ session: 'ready' });
  await page.click('#settings-button');
  await page.click('#credentials-button');
  assert.equal(await page.isHidden('#credentials-saved'), true);
  assert.equal(await page.getAttribute('#credentials-password', 'placeholder'), '');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'credentials-username');
  assert.equal(await page.isVisible('#credentials-relogin'), true);
  await page.type('#credentials-username', 'rss-mra 80a01h501u');
  assert.equal(await page.inputValue('#credentials-username'), 'RSSMRA80A01H501U');

  // The browser's own check: an empty field keeps the form from being sent.
  await page.click('#credentials-save');
  assert.equal(await page.isVisible('#credentials-dialog'), true);
  assert.deepEqual(await callsOf(page, 'credentials_save'), []);

  await page.fill('#credentials-password', ' Prova Segreta ');
  await page.fill('#credentials-pin', ' 24680 ');
  await page.press('#credentials-pin', 'Enter');
  await page.waitForFunction(() => window.__shellCalls.some((c) => c.command === 'credentials_save'));
  assert.deepEqual((await callsOf(page, 'credentials_save'))[0].args,
    { username: 'RSSMRA80A01H501U', password: ' Prova Segreta ', pin: '24680' });
  assert.equal(await page.isVisible('#credentials-dialog'), false);
  assert.equal(await page.evaluate(() => [...document.querySelectorAll('input')].some((input) => /Segreta|24680/.test(input.value))), false);
  // The credentials are read again afterwards.
  await page.waitForFunction(() => window.__shellCalls.filter((c) => c.command === 'credentials_status').length >= 2);
});

test('a keychain that refuses says so in this system’s words, and on the Mac in the Mac’s', async () => {
  const cases = [
    { platform: null, save: 'Non riesco a salvare le credenziali nel portachiavi del sistema.', forget: 'Non riesco a togliere le credenziali dal portachiavi del sistema.', lead: 'L’app le usa per accedere da sola. Restano nel portachiavi del sistema.' },
    { platform: 'MacIntel', save: 'Non riesco a salvare le credenziali nel Portachiavi.', forget: 'Non riesco a togliere le credenziali dal Portachiavi.', lead: 'L’app le usa per accedere da sola. Restano nel Portachiavi di questo Mac.' },
  ];
  for (const { platform, save, forget, lead } of cases) {
    const { page } = await frame({ credentials: { username: 'RSSMRA80A01H501U' } }, platform ? { platform } : {});
    await answer(page, 'credentials_save', { error: { code: 'KEYCHAIN', message: 'locked' } });
    await answer(page, 'credentials_forget', { error: { code: 'KEYCHAIN', message: 'locked' } });
    await page.click('#settings-button');
    await page.click('#credentials-button');
    assert.equal(await page.textContent('#credentials-dialog form > p'), lead);
    await page.fill('#credentials-password', 'Prova-Segreta-1');
    await page.fill('#credentials-pin', '24680');
    await page.click('#credentials-save');
    await page.waitForFunction((text) => [...document.querySelectorAll('#toasts .toast')].some((t) => t.dataset.text === text), save);
    await page.click('#settings-button');
    await page.click('#credentials-button');
    await page.click('#credentials-forget');
    await page.waitForFunction((text) => [...document.querySelectorAll('#toasts .toast')].some((t) => t.dataset.text === text), forget);
  }
});

test('the activity log opens at its last line, copies, and empties without asking', async () => {
  const { page } = await frame({ session: 'ready' });
  await page.evaluate(async () => {
    const { core } = await import('/frame/desktop.js');
    core.clearLog();
  });
  await page.click('#settings-button');
  await page.click('#log-button');
  assert.equal(await page.textContent('#log-text'), 'Ancora niente.');
  await page.keyboard.press('Escape');
  await page.waitForSelector('#settings-dialog', { state: 'visible' });
  await page.keyboard.press('Escape');

  // Lines the core writes: one per session change.
  for (let i = 0; i < 40; i += 1) await emit(page, i % 2 ? 'ready' : 'checking');
  await settle(page);
  await page.click('#settings-button');
  await page.click('#log-button');
  const text = await page.textContent('#log-text');
  assert.match(text, /session checking/);
  assert.equal(text.split('\n').length >= 40, true);
  assert.equal(await page.$eval('#log-text', (box) => box.scrollHeight > box.clientHeight
    ? Math.abs(box.scrollTop + box.clientHeight - box.scrollHeight) <= 1 : true), true);

  await page.click('#log-copy');
  await page.waitForFunction(() => [...document.querySelectorAll('#toasts .toast')].some((t) => t.dataset.text === 'Registro copiato'));
  await page.click('#log-clear');
  assert.equal(await page.isVisible('#confirm-dialog'), false);
  assert.equal(await page.textContent('#log-text'), 'Ancora niente.');
  assert.ok((await toastTexts(page)).includes('Registro svuotato'));
  assert.equal(await page.evaluate(async () => (await import('/frame/desktop.js')).core.log.length), 0);
});
