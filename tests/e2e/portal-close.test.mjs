// SISTER admits one session per user: the application closes its own when the person signs out
// and when it quits, so that the person's browser (played by the agency's "elsewhere") gets in.
// Run: ZOLVIRA_BIN=$PWD/build/zolvira scripts/with-session.sh node --test --test-concurrency=1 tests/e2e/portal-close.test.mjs

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';

import { invoke, value, signIn, waitForSessionState, waitFor } from './helpers/portal.mjs';
import { useSimulator } from './helpers/setup.mjs';

const CLOSE = ['GET /Servizi/CloseSessionsSis', 'GET /sam/UI/Logout'];
const LOCKED = { ok: false, locked: true, message: "Utente gia' in sessione" };

const sim = useSimulator();

const main = () => sim.sample.credentials.find((c) => c.status === 'active');
const run = (page, service, kind, payload) => invoke(page, 'engine_run', { service, kind, payload });

/** The requests served from now on, as "METHOD path". */
async function watchLog() {
  const seq = ((await sim.agency.log()).at(-1) || { seq: 0 }).seq;
  return async () => (await sim.agency.log()).filter((e) => e.seq > seq).map((e) => `${e.method} ${e.path}`);
}

/** Closes the main window as a person quits; answers once the binary has ended, and how long it took. */
async function quit(app) {
  const pid = Number(readFileSync(path.join(app.app.dir, 'pid'), 'utf8'));
  const alive = () => { try { process.kill(pid, 0); return true; } catch { return false; } };
  const started = Date.now();
  await app.page.closeWindow().catch(() => {}); // the session may end with the window
  await waitFor(() => !alive(), { limit: 15000, what: 'the application to end' });
  const ms = Date.now() - started;
  await sim.close(app);
  return { ms };
}

/** Launches the application, signs in and opens SISTER with a job; the launch. */
async function inSister() {
  await sim.agency.control('reset');
  const app = await sim.launch();
  await waitForSessionState(app.page, 'login');
  await signIn(app.page, main());
  const offices = await run(app.page, 'sister', 'sisterOffices', {});
  assert.equal(offices.ok, true, JSON.stringify(offices));
  // While the application holds SISTER, another browser of the same user is refused.
  assert.deepEqual(await sim.agency.control('elsewhere'), LOCKED);
  return app;
}

test('signing out closes the SISTER session: the person’s browser gets in afterwards', { timeout: 150000 }, async () => {
  const app = await inSister();
  const served = await watchLog();
  assert.deepEqual(await invoke(app.page, 'sign_out', {}), { ok: true, value: null });
  assert.deepEqual((await served()).filter((r) => CLOSE.includes(r)), CLOSE);
  assert.deepEqual(await sim.agency.control('elsewhere'), { ok: true, open: true });
  await waitForSessionState(app.page, 'login');
  assert.equal(await value(app.page, 'session_state'), 'login');
  await sim.agency.control('elsewhere', { off: true });
  await sim.close(app);
});

test('quitting closes the SISTER session, and the quit still ends when the agency does not answer', { timeout: 150000 }, async () => {
  const app = await inSister();
  const served = await watchLog();
  await quit(app);
  assert.deepEqual((await served()).filter((r) => CLOSE.includes(r)), CLOSE);
  assert.deepEqual(await sim.agency.control('elsewhere'), { ok: true, open: true });
  await sim.agency.control('elsewhere', { off: true });

  // The close's pages never answer: the application still ends by itself.
  const silent = await inSister();
  await sim.agency.control('slow', { ms: 60000, path: '/Servizi/CloseSessions' });
  await sim.agency.control('slow', { ms: 60000, path: '/sam/UI/Logout' });
  const bounded = await quit(silent);
  console.log(`# quit with a silent agency took ${bounded.ms} ms`);
});
