// The access to the Agenzia's reserved area wherever the window shows it: the row at the foot
// of the sidebar, the notice in the search by codice fiscale, the banner of a day's block, the
// settings with the credentials and the activity log, and `access`, which runs what needs it.

import { core, screens, state } from '../frame/desktop.js';
import { $, because, clearToasts, copyText, el, notice, tip, upperCode, WAIT_TIP, words } from '../frame/kit.js';
import { logText } from '../core/log.js';
import { SESSION_TEXT } from '../frame/view.js';

const TEXT = {
  wait: 'Il sito dell’Agenzia chiede una pausa: riprova tra qualche secondo.',
  blocked: 'Accesso bloccato per oggi',
  expired: 'Accesso scaduto',
  signedOut: 'Accesso chiuso.',
  signOutFailed: 'Non riesco a chiudere l’accesso. Riprova tra poco.',
  saveFailed: 'Non riesco a salvare le credenziali nel Portachiavi.',
  forgetFailed: 'Non riesco a togliere le credenziali dal Portachiavi.',
  forgotten: 'Credenziali rimosse.',
  noLog: 'Ancora niente.',
  logCopied: 'Registro copiato',
  logCleared: 'Registro svuotato',
};

const WORDS_BESIDE = { checking: 'Verifico…', unreachable: 'Il sito non risponde' };

const NOTICE = {
  expiredTitle: 'L’accesso all’Agenzia è scaduto',
  title: 'Serve l’accesso all’Agenzia',
  saved: 'Per cercare per codice fiscale entro nell’area riservata con le credenziali salvate: premi Accedi e cerca.',
  unsaved: 'Per cercare per codice fiscale devi entrare nell’area riservata. Con SPID o CIE l’accesso vale una sessione sola e va rifatto ogni volta che scade. Appena sei dentro, continuo da dove eri.',
  refused: 'L’Agenzia ha rifiutato le credenziali salvate. Aggiornale o accedi in un altro modo.',
  otherWay: 'Accedi in un altro modo',
  update: 'Aggiorna le credenziali',
  save: 'Salva le credenziali Fisconline',
};

/** Links this screen's style sheet once (the page's own sheet holds only the frame and the kit). */
function linkStyle(name) {
  const href = new URL(`./${name}`, import.meta.url).href;
  if ([...document.querySelectorAll('link[rel="stylesheet"]')].some((link) => link.href === href)) return;
  document.head.append(el('link', { rel: 'stylesheet', href }));
}
linkStyle('session.css');

/** The access is needed when the session is neither active nor being checked. */
export const needsAccess = () => state.session !== 'ready' && state.session !== 'checking';

/**
 * Runs what needs the reserved area: at once with the access active, otherwise after the sign-in
 * that the core offers. Resolves with what `run` gives, or null (also on failure).
 * @template T @param {() => Promise<T>|T} run @returns {Promise<T|null>}
 */
export async function access(run) {
  try {
    return (await core.withAccess(run)) ?? null;
  } catch (error) {
    if (error?.code !== 'CANCELLED') notice(error?.code === 'WAIT' ? TEXT.wait : core.explain(error), 'session');
    return null;
  }
}

/** A click handler that runs `run` with the access. @param {() => any} run */
export const withAccess = (run) => () => access(run);

/** Offers the sign-in. */
export const signIn = () => access(async () => null);

function accessState() {
  const ready = state.session === 'ready';
  return {
    ready,
    blocked: ready && Boolean(core.blockedMessage()),
    expired: state.session === 'login' && Boolean(core.state.expired),
  };
}

function accessWords({ blocked, expired }) {
  if (blocked) return TEXT.blocked;
  if (expired) return TEXT.expired;
  return SESSION_TEXT[state.session] ?? '';
}

function renderNotice({ expired }) {
  const box = $('access-notice');
  if (!box) return;
  const shown = state.view === 'search' && state.mode === 'subject' && needsAccess();
  box.hidden = !shown;
  if (!shown) return;
  const { username, rejected } = core.state.credentials;
  const refused = Boolean(username) && Boolean(rejected);
  const saved = core.savedAccess();
  box.dataset.tone = expired || refused ? 'warn' : 'info';
  const title = $('access-title');
  if (title) title.textContent = expired ? NOTICE.expiredTitle : NOTICE.title;
  const text = $('access-text');
  if (text) text.textContent = saved ? NOTICE.saved : NOTICE.unsaved;
  const refusal = $('access-rejected');
  if (refusal) {
    refusal.textContent = NOTICE.refused;
    refusal.hidden = !refused;
  }
  const button = $('access-credentials');
  if (button) button.textContent = saved ? NOTICE.otherWay : username ? NOTICE.update : NOTICE.save;
}

/** Draws everything that shows the access. */
export function render() {
  const now = accessState();
  const { blocked, expired } = now;
  const spoken = accessWords(now);
  const row = $('session');
  if (row) {
    row.dataset.state = expired ? 'expired' : state.session;
    if (blocked) row.dataset.blocked = 'true';
    else delete row.dataset.blocked;
  }
  const dot = $('session-dot');
  if (dot) {
    dot.setAttribute('aria-label', spoken);
    tip(dot, spoken);
  }
  const beside = $('session-text');
  if (beside) {
    const text = blocked ? TEXT.blocked : WORDS_BESIDE[state.session] ?? '';
    if (beside.textContent !== text) beside.textContent = text;
  }
  const status = $('settings-status');
  if (status) status.textContent = spoken;

  const action = $('session-action');
  if (action) {
    const label = state.session === 'unreachable' ? 'Riprova' : state.session === 'login' ? (expired ? TEXT.expired : 'Accedi') : '';
    action.hidden = !label;
    action.textContent = label;
    tip(action, label && expired ? 'Accedi di nuovo' : '');
  }
  const signOut = $('sign-out-button');
  if (signOut) {
    signOut.hidden = !now.ready;
    because(signOut, now.ready && core.portalBusy() ? WAIT_TIP : null);
  }
  const banner = $('blocked');
  if (banner) banner.hidden = !(blocked && state.view === 'search');

  renderNotice(now);
  screens.search?.renderControls?.();
  screens.map?.renderParcel?.();
}

// ---- the row of the access

$('session-action')?.addEventListener('click', () => {
  if (state.session === 'login') {
    signIn();
  } else if (state.session === 'unreachable') {
    core.invoke('portal_recheck').catch((error) => {
      // The row says the site does not answer already; a failed look changes nothing.
      console.info('portal_recheck', error?.code ?? error);
    });
  }
});

$('settings-button')?.addEventListener('click', () => openSettings());

// The notice belongs to the search screen's place, which is built after this module starts.
document.addEventListener('click', (event) => {
  if (!(event.target instanceof Element) || !event.target.closest('#access-credentials')) return;
  if (core.savedAccess()) {
    core.invoke('portal_show').catch((error) => notice(core.explain(error), 'session'));
  } else {
    openCredentials();
  }
});

// ---- the settings, and the way back to them

const settings = $('settings-dialog');
/** The dialog opened from the settings, which brings them back when it closes. */
let backTo = null;

/** Opens the settings. */
export function openSettings() {
  const { username } = core.state.credentials;
  $('credentials-meta').textContent = username ? `Salvate per ${username}` : 'Non salvate';
  render();
  if (!settings.open) settings.showModal();
}

function fromSettings(dialog, open) {
  settings.close();
  backTo = dialog;
  open();
}

function wayBack(dialog) {
  dialog.addEventListener('close', () => {
    if (backTo !== dialog.id) return;
    backTo = null;
    openSettings();
  });
}

$('credentials-button').addEventListener('click', () => fromSettings('credentials-dialog', openCredentials));
$('log-button').addEventListener('click', () => fromSettings('log-dialog', openLog));

$('sign-out-button').addEventListener('click', async () => {
  try {
    await core.signOut();
    // Chosen by the user: told plainly, not as an alarm.
    notice(TEXT.signedOut, 'info');
  } catch (error) {
    console.info('sign_out', error?.code ?? error);
    notice(TEXT.signOutFailed, 'error');
  }
});

// ---- the credentials: what is typed lives only while the dialog is open

const credentials = $('credentials-dialog');
const username = $('credentials-username');
const password = $('credentials-password');
const pin = $('credentials-pin');
const reveal = $('credentials-reveal');

function conceal() {
  password.type = 'password';
  pin.classList.add('concealed');
}

function openCredentials() {
  const saved = core.state.credentials.username;
  $('credentials-saved').hidden = !saved;
  $('credentials-saved-text').textContent = saved ? `Salvate per ${saved}. Password e PIN non vengono mostrati.` : '';
  password.placeholder = saved ? 'Salvata' : '';
  pin.placeholder = saved ? 'Salvato' : '';
  password.value = '';
  pin.value = '';
  username.value = saved ?? '';
  reveal.checked = false;
  conceal();
  $('credentials-relogin').hidden = state.session !== 'ready';
  because($('credentials-save'), core.portalBusy() ? WAIT_TIP : null);
  if (!credentials.open) credentials.showModal();
  (saved ? password : username).focus();
}

upperCode(username);

reveal.addEventListener('change', () => {
  if (reveal.checked) {
    password.type = 'text';
    pin.classList.remove('concealed');
  } else {
    conceal();
  }
});

/** Empties what was typed. However the dialog closes, nothing typed stays behind in the page. */
function forgetTyped() {
  password.value = '';
  pin.value = '';
  username.value = '';
  reveal.checked = false;
  conceal();
}

function closeCredentials() {
  forgetTyped();
  credentials.close();
}

$('credentials-cancel').addEventListener('click', closeCredentials);
// Escape and the cross: emptied at once, before the dialog has even gone.
credentials.addEventListener('cancel', forgetTyped);
credentials.addEventListener('close', forgetTyped);
wayBack(credentials);

$('credentials-form').addEventListener('submit', async (event) => {
  event.preventDefault();
  backTo = null;
  // The secrets go straight from the fields into the command; closing then empties the fields.
  const saving = core.invoke('credentials_save', {
    username: username.value.trim(),
    password: password.value,
    pin: pin.value.trim(),
  });
  closeCredentials();
  try {
    await saving;
    clearToasts('session');
  } catch (error) {
    console.info('credentials_save', error?.code ?? error);
    notice(words(TEXT.saveFailed), 'error');
  }
  await core.refreshCredentials();
});

$('credentials-forget').addEventListener('click', async () => {
  backTo = null;
  closeCredentials();
  try {
    await core.invoke('credentials_forget');
    notice(TEXT.forgotten, 'info');
  } catch (error) {
    console.info('credentials_forget', error?.code ?? error);
    notice(words(TEXT.forgetFailed), 'error');
  }
  await core.refreshCredentials();
});

// ---- the activity log

const log = $('log-dialog');
const logBox = $('log-text');

function openLog() {
  logBox.textContent = core.log.length ? logText(core.log) : TEXT.noLog;
  if (!log.open) log.showModal();
  logBox.scrollTop = logBox.scrollHeight;
}
wayBack(log);

$('log-copy').addEventListener('click', () => copyText(logText(core.log), TEXT.logCopied));
$('log-clear').addEventListener('click', () => {
  core.clearLog();
  logBox.textContent = TEXT.noLog;
  notice(TEXT.logCleared, 'info');
});

screens.session = { render, signIn, openSettings, access, withAccess, needsAccess };
