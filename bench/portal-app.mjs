// The portal side of the real binary against the simulated agency, timed inside the main page
// (performance.now() around the bridge calls, so WebDriver's own round trips are left out):
// 1. from `credentials_save` to the "session" event "ready" (the login page, the sign-in request,
//    the agency's home page with the shell's fixed 2.5 s wait there, the way back to the reserved
//    area);
// 2. one `engine_run` of `account` on a page already on its service: the job sends no request to
//    the agency (checked in the simulator's log), so all of its time is the shell's and the
//    engine's own: lock, evaluation in the portal page, the engine's report and the answer.
// 3. for comparison, a search by subject that does send requests (one registry of a company),
//    through the shell and through the engine's Node transport straight to the simulator.
// Run: ZOLVIRA_BIN=/tmp/build-e2e/zolvira scripts/with-session.sh node bench/portal-app.mjs

import { createRequire } from 'node:module';

import { startSimulator, launchPortalApp, waitForSessionState } from '../tests/e2e/helpers/portal.mjs';

const require = createRequire(import.meta.url);
const { createEngine } = require('../engine/engine.js');

const SIGN_INS = 5;
const JOBS = 40;
const WARM_UP = 5;
const SEARCHES = 7;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const list = (values) => values.map((v) => v.toFixed(0)).join(', ');

const agency = await startSimulator();
let app;
try {
  const sample = await agency.sample();
  const { username, password, pin } = sample.credentials.find((c) => c.status === 'active');
  app = await launchPortalApp(agency);
  const { page } = app;
  await waitForSessionState(page, 'login');

  // Each save ends the open access and signs in anew with the saved credentials.
  const signIns = [];
  for (let i = 0; i < SIGN_INS; i += 1) {
    const timing = await page.executeAsync(`const [credentials, done] = arguments;
      const shell = window.__zolviraShell;
      const started = performance.now();
      const stop = shell.listen('session', (event) => {
        if (event.payload !== 'ready') return;
        stop();
        done({ ms: performance.now() - started });
      });
      shell.invoke('credentials_save', credentials).catch((error) => { stop(); done({ error }); });`,
    [{ username, password, pin }]);
    if (timing.error) throw new Error(`credentials_save: ${JSON.stringify(timing.error)}`);
    signIns.push(timing.ms);
  }

  // Jobs one after another on the reserved area's page; the first few let the page's own
  // start-up jobs through the jobs lock.
  const before = ((await agency.log()).at(-1) || { seq: 0 }).seq;
  const timing = await page.executeAsync(`const [count, done] = arguments;
    const shell = window.__zolviraShell;
    (async () => {
      const times = [];
      let code = null;
      for (let i = 0; i < count; i += 1) {
        const started = performance.now();
        const answer = await shell.invoke('engine_run', { service: 'risultanze', kind: 'account', payload: {} });
        times.push(performance.now() - started);
        code = answer && answer.code;
      }
      return { times, code };
    })().then(done, (error) => done({ error }));`, [JOBS + WARM_UP]);
  if (timing.error) throw new Error(`engine_run: ${JSON.stringify(timing.error)}`);
  if (timing.code !== username) throw new Error(`account answered ${timing.code}`);
  const served = (await agency.log()).filter((e) => e.seq > before);
  const jobs = timing.times.slice(WARM_UP);

  // The same search through the shell and through Node, alternately.
  const company = sample.subjects.find((s) => s.kind === 'company');
  const payload = { code: company.code, registries: ['F'] };
  const visitor = agency.visitor();
  await agency.signIn(visitor);
  const direct = createEngine(visitor.transport('telematic'), {});
  const viaShell = [];
  const viaNode = [];
  for (let i = 0; i < SEARCHES; i += 1) {
    const timed = await page.executeAsync(`const [payload, done] = arguments;
      const started = performance.now();
      window.__zolviraShell.invoke('engine_run', { service: 'risultanze', kind: 'risultanzeSearch', payload })
        .then((answer) => done({ ms: performance.now() - started, count: answer.properties.length }),
          (error) => done({ error }));`, [payload]);
    if (timed.error) throw new Error(`risultanzeSearch: ${JSON.stringify(timed.error)}`);
    const started = performance.now();
    const result = await direct.risultanzeSearch(payload);
    viaNode.push(performance.now() - started);
    if (result.properties.length !== timed.count) throw new Error('the two searches found different units');
    viaShell.push(timed.ms);
  }

  console.log(`credentials_save to "ready": median ${median(signIns).toFixed(0)} ms over ${SIGN_INS} sign-ins ` +
    `(${list(signIns)} ms; 2500 ms of it is the shell's fixed wait on the agency's home page, ` +
    `so ${(median(signIns) - 2500).toFixed(0)} ms beyond it)`);
  console.log(`engine_run of account on the reserved area's page: median ${median(jobs).toFixed(1)} ms, ` +
    `min ${Math.min(...jobs).toFixed(1)}, max ${Math.max(...jobs).toFixed(1)} over ${jobs.length} jobs; ` +
    `requests to the simulator meanwhile: ${served.length}, so the overhead is the whole time (aim: under 50 ms)`);
  console.log(`risultanzeSearch (one registry of a company): through the shell median ${median(viaShell).toFixed(0)} ms, ` +
    `the engine over Node straight to the simulator ${median(viaNode).toFixed(0)} ms (${SEARCHES} each; ` +
    `the web view's requests and the bridge together: ${(median(viaShell) - median(viaNode)).toFixed(0)} ms)`);
  const figure = (name, amount, unit, target = '—', holds = '—') =>
    console.log(['FIGURE', name, amount, unit, target, holds].join('\t'));
  figure('credentials_save to ready', median(signIns).toFixed(0), 'ms');
  figure('engine_run overhead (account)', median(jobs).toFixed(1), 'ms', '< 50', median(jobs) < 50 ? 'yes' : 'no');
  figure('risultanzeSearch shell vs Node', `${median(viaShell).toFixed(0)} vs ${median(viaNode).toFixed(0)}`, 'ms');
  figure('risultanzeSearch shell / Node', (median(viaShell) / median(viaNode)).toFixed(2), '×');
} finally {
  if (app) await app.close();
  await agency.stop();
}
