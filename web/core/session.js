// The access to the reserved area as the shell tells it: the session's changes, the
// credentials' status, signing in and out, and the one action held until the access is active.

import { PENDING_TIME } from './core.js';

/**
 * @param {object} parts what the core shares: its state, `tell`, `record`, the gate's `invoke`,
 *   the shell, who is signed in (`identify`, `forgetAccount`), the clock, `sleep` and `warn`
 */
export function createSession({ state, tell, record, invoke, shell, identify, forgetAccount, now, sleep, warn }) {
  const nowMs = () => now().getTime();

  let hadAccess = false;
  let pending = null;

  function applySession(next) {
    const before = state.session;
    state.session = next;
    if (next !== 'ready') forgetAccount();
    if (next === 'ready') {
      if (before !== 'ready') identify();
      hadAccess = true;
      state.expired = false;
    }
    if (next === 'login' && hadAccess) state.expired = true;
  }

  async function sessionEvent(next) {
    record(`session ${next}`);
    applySession(next);
    await refreshCredentials();
    runPending();
  }

  function runPending() {
    if (state.session !== 'ready' || !pending) return;
    const { run, at } = pending;
    pending = null;
    if (nowMs() - at >= PENDING_TIME) return;
    sleep(0)
      .then(run)
      .catch((error) => warn('pending action', error));
  }

  async function refreshCredentials() {
    try {
      const status = await shell.invoke('credentials_status');
      state.credentials = { username: status?.username ?? null, rejected: Boolean(status?.rejected) };
    } catch (error) {
      warn('credentials_status', error);
    }
    tell('session');
  }

  const signedOut = () => state.session === 'login';
  const reachable = () => state.session === 'ready' || state.session === 'login';
  const savedAccess = () => Boolean(state.credentials.username) && !state.credentials.rejected;

  function signIn() {
    return savedAccess() ? invoke('credentials_sign_in') : invoke('portal_show');
  }

  function signOut() {
    hadAccess = false;
    pending = null;
    return invoke('sign_out');
  }

  async function withAccess(run) {
    if (state.session === 'ready') return run();
    pending = { run, at: nowMs() };
    if (state.session === 'login') await signIn();
    return null;
  }

  return { applySession, sessionEvent, refreshCredentials, signedOut, reachable, savedAccess, signIn, signOut, withAccess };
}
