// A list of codes in the real binary against the simulated agency, with the pause between codes
// set to zero:
// 1. a run of 50 codes (the sample's subjects and valid codes the agency does not know, in the same
//    mix as the single searches below): the time per code from "Cerca N codici" to the run's end,
//    against a single search's time from "Cerca" to its result (the button busy, then free again),
//    both timed in the page; and the requests the agency served per code against a single search's;
// 2. the memory of the application's processes (PSS of the binary and every descendant) after a
//    run of 200 codes against after start; beside it, as the floor, a fresh application that sends
//    the same 200 searches straight through the bridge, without the run, its table or its file.
// Run: ZOLVIRA_BIN=$PWD/build/zolvira scripts/with-session.sh node bench/codes-run-app.mjs


import { startSimulator, launchPortalApp, value, waitFor } from '../tests/e2e/helpers/portal.mjs';
import { uiOf, dismissWelcome } from '../tests/e2e/helpers/ui.mjs';
import { pidOf } from '../tests/e2e/helpers/faults.mjs';
import { checkCode } from '../web/core/codes.js';
import { pssOf } from './lib/memory.mjs';

const RUN = 50;
const LONG_RUN = 200;
const UNKNOWN_SINGLES = 8;
const RATIO_AIM = 1.2;
const ROUNDS = 3;

const figure = (name, amount, unit, target = '—', holds = '—') =>
  console.log(['FIGURE', name, amount, unit, target, holds].join('\t'));

/** Fictitious valid fiscal codes, none of the sample's: the check character is found by trying. */
function unknownCodes(count, from = 0) {
  const codes = [];
  for (let i = from; codes.length < count; i += 1) {
    let n = i;
    let letters = '';
    for (let k = 0; k < 6; k += 1) {
      letters += String.fromCharCode(65 + (n % 26));
      n = Math.floor(n / 26);
    }
    const base = `${letters}80A01H501`;
    const check = [...'ABCDEFGHIJKLMNOPQRSTUVWXYZ'].find((c) => checkCode(base + c).ok);
    codes.push(base + check);
  }
  return codes;
}

const mib = (kib) => `${(kib / 1024).toFixed(0)} MiB`;
const byProcess = ({ byName }) => Object.entries(byName).map(([name, kib]) => `${name} ${mib(kib)}`).join(', ');

const settle = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const lastSeq = async (agency) => ((await agency.log()).at(-1) ?? { seq: 0 }).seq;
const servedSince = async (agency, seq) => (await agency.log()).filter((e) => e.seq > seq).length;

// In the page: the conditions of the service accepted whenever they are asked.
const ACCEPT = `if (!window.__benchAccept) {
    window.__benchAccept = setInterval(() => {
      if (document.getElementById('terms-dialog')?.open) document.getElementById('terms-accept').click();
    }, 100);
  }
  return true;`;

/** One single search from the search screen's form; answers its time from "Cerca" to the result. */
async function single(page, code) {
  const timed = await page.executeAsync(`const [code, done] = arguments;
    const field = document.getElementById('code');
    const button = document.getElementById('search-button');
    field.value = code;
    field.dispatchEvent(new Event('input', { bubbles: true }));
    const started = performance.now();
    let seen = false;
    const look = setInterval(() => {
      const busy = button.getAttribute('aria-busy') === 'true';
      if (busy) seen = true;
      else if (seen) {
        clearInterval(look);
        done({ ms: performance.now() - started });
      }
    }, 5);
    document.getElementById('search-form').requestSubmit();`, [code]);
  // The history kept, before the next.
  await settle(300);
  return timed.ms;
}

/** A run of `codes` pasted in the code field; answers its time from "Cerca" to its end, in the page. */
async function run(page, codes) {
  await page.execute(`const field = document.getElementById('code');
    field.value = '';
    field.focus();
    const data = new DataTransfer();
    data.setData('text/plain', arguments[0]);
    field.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));`, [codes.join('\n')]);
  await waitFor(() => page.execute("return Boolean(document.getElementById('codes-dialog')?.open)"), { what: 'the list' });
  return page.executeAsync(`const done = arguments[0];
    const started = performance.now();
    document.getElementById('codes-start').click();
    const look = setInterval(() => {
      if (document.getElementById('batch-left')?.textContent !== 'finito') return;
      clearInterval(look);
      done({ ms: performance.now() - started, count: document.getElementById('batch-count').textContent });
    }, 10);`);
}

/** A fresh application signed in, on the search screen, the pause between codes at zero. */
async function freshApp(agency, account, name) {
  const made = await launchPortalApp(agency);
  const { page } = made;
  await dismissWelcome(uiOf(made.app, name));
  await value(page, 'credentials_save', { username: account.username, password: account.password, pin: account.pin });
  await waitFor(async () => (await page.execute("return document.getElementById('session')?.dataset.state")) === 'ready',
    { what: 'the access', limit: 90000, every: 200 });
  await page.execute(ACCEPT);
  await page.execute("document.querySelector('.views [data-view=\"search\"]').click()");
  await page.execute(`const input = document.getElementById('batch-pause-input');
    input.value = '0'; input.dispatchEvent(new Event('change'));`);
  await settle(3000);
  return made;
}

const agency = await startSimulator();
let launched;
try {
  const sample = await agency.sample();
  const account = sample.credentials.find((c) => c.status === 'active');
  launched = await freshApp(agency, account, 'bench-codes');
  const { page } = launched;

  // The first search asks the conditions; it is left out of the figures.
  const known = sample.subjects.map((s) => s.code);
  await single(page, unknownCodes(1, 900000)[0]);

  // Rounds of singles (each subject of the sample once, and some codes the agency does not know)
  // then a run of the same mix, so that the agency's own pace weighs on both alike.
  const mean = (values) => values.reduce((a, b) => a + b, 0) / values.length;
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
  const unknownInRun = RUN - known.length;
  const rounds = [];
  for (let round = 0; round < ROUNDS; round += 1) {
    const singles = { known: [], unknown: [], requests: { known: 0, unknown: 0 } };
    for (const [kind, codes] of [['known', known], ['unknown', unknownCodes(UNKNOWN_SINGLES, 500000 + round * 1000)]]) {
      for (const code of codes) {
        const seq = await lastSeq(agency);
        singles[kind].push(await single(page, code));
        singles.requests[kind] += await servedSince(agency, seq);
      }
    }
    const singleMs = (mean(singles.known) * known.length + mean(singles.unknown) * unknownInRun) / RUN;
    const singleRequests = (singles.requests.known + singles.requests.unknown / UNKNOWN_SINGLES * unknownInRun) / RUN;

    await page.execute("document.getElementById('batch-forget')?.click()");
    const seq = await lastSeq(agency);
    const timed = await run(page, [...known, ...unknownCodes(unknownInRun, round * 1000)]);
    const runRequests = await servedSince(agency, seq);
    if (timed.count !== `${RUN} di ${RUN}`) throw new Error(`the run ended at ${timed.count}`);
    const perCode = timed.ms / RUN;
    rounds.push({ singleMs, perCode, ratio: perCode / singleMs, requests: runRequests / RUN, singleRequests });
    console.log(`round ${round + 1}: single search known ${mean(singles.known).toFixed(0)} ms, unknown ${mean(singles.unknown).toFixed(0)} ms, ` +
      `in the run's mix ${singleMs.toFixed(0)} ms; run of ${RUN} codes at pause 0 ${(timed.ms / 1000).toFixed(1)} s, ` +
      `${perCode.toFixed(0)} ms per code (${(perCode / singleMs).toFixed(2)}×)`);
  }
  const ratio = median(rounds.map((r) => r.ratio));
  const requests = median(rounds.map((r) => r.requests));
  const singleRequests = median(rounds.map((r) => r.singleRequests));
  figure(`run of ${RUN} codes: time per code against a single search (median of ${ROUNDS})`, ratio.toFixed(2), '×', `≤ ${RATIO_AIM}`, ratio <= RATIO_AIM ? 'yes' : 'no');
  figure(`run of ${RUN} codes: requests per code`, requests.toFixed(2), 'requests', `single search ${singleRequests.toFixed(2)}`,
    requests <= singleRequests + 0.01 ? 'yes' : 'no');

  await launched.close();
  launched = null;

  // Memory, each in a fresh application: a run of 200 codes, then the same searches straight
  // through the bridge, without the run, its table or its file (the floor).
  const codes = [...known, ...unknownCodes(LONG_RUN - known.length, 100000)];
  const memory = {};
  for (const way of ['run', 'floor']) {
    launched = await freshApp(agency, account, `bench-codes-${way}`);
    const pid = pidOf(launched.app);
    const start = pssOf(pid);
    if (way === 'run') {
      const long = await run(launched.page, codes);
      if (long.count !== `${LONG_RUN} di ${LONG_RUN}`) throw new Error(`the long run ended at ${long.count}`);
      console.log(`run of ${LONG_RUN} codes at pause 0: ${(long.ms / 1000).toFixed(1)} s`);
    } else {
      const straight = await launched.page.executeAsync(`const [codes, done] = arguments;
        (async () => {
          for (const code of codes) {
            await window.__zolviraShell.invoke('engine_run', { service: 'risultanze', kind: 'risultanzeSearch', payload: { code, registries: ['F', 'T'] } });
          }
          return { ok: true };
        })().then(done, (error) => done({ error }));`, [codes]);
      if (straight.error) throw new Error(`engine_run: ${JSON.stringify(straight.error)}`);
    }
    await settle(3000);
    memory[way] = { start, after: pssOf(pid) };
    console.log(`${way}: memory at start ${mib(start.total)} (${byProcess(start)}), after ${LONG_RUN} codes ${mib(memory[way].after.total)} ` +
      `(${byProcess(memory[way].after)})`);
    await launched.close();
    launched = null;
  }
  for (const [way, { start, after }] of Object.entries(memory)) {
    figure(way === 'run' ? `memory after a run of ${LONG_RUN} codes against after start` : `memory after ${LONG_RUN} searches without the run (floor)`,
      (after.total / start.total).toFixed(2), '×', `${after.total >= start.total ? '+' : '−'}${mib(Math.abs(after.total - start.total))}`, '—');
  }
} finally {
  if (launched) await launched.close();
  await agency.stop();
}
