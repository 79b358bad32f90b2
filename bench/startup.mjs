// Start-up time, two ways, both under a display:
//   scripts/with-session.sh node bench/startup.mjs      (ZOLVIRA_BIN overrides build/zolvira)
// 1. Against the floor: from the process's start to the main page's first bridge answer, the
//    real binary (started directly, its end mark written by the shell where ZOLVIRA_START_MARK
//    says) against bench/bridge_floor.cpp (a bare GTK 3 + WebKitGTK 4.1 program: one window on a
//    custom scheme with the same content security policy, whose page calls one command), run
//    in turns, the median of 9 runs each, and their ratio.
// 2. The page's timeline under WebKitWebDriver (--automation), median of 5 runs: from the
//    process's start to the main page's first script running. The page's scripts are external
//    (its policy allows no inline script) and run by the time the document turns interactive:
//    blocking ones just before, deferred and module ones at that moment. So "first script" is
//    read as the navigation's domInteractive, an upper bound within a few ms; the navigation's
//    start (when the web process began loading the page) is printed beside it, and the steps
//    between, each the median over the runs: the page's document asked and received, and its
//    modules run (DOMContentLoaded, when the page's own start begins).

import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { ROOT, buildFloor, median as middle, figure } from './lib/floor.mjs';
import { launchApp, waitFor } from '../tests/e2e/helpers/webdriver.mjs';

const BINARY = path.resolve(ROOT, process.env.ZOLVIRA_BIN || 'build/zolvira');
const FLOOR_RUNS = 9;
const settle = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Runs `command` until `mark` holds a time; answers ms from the spawn to it. */
async function timeToMark(command, args, env, mark) {
  rmSync(mark, { force: true });
  const started = Date.now();
  const child = spawn(command, args, { env: { ...process.env, ...env }, stdio: 'ignore' });
  let ended = false;
  child.once('exit', () => { ended = true; });
  try {
    for (let waited = 0; waited < 60000; waited += 5) {
      if (existsSync(mark)) {
        const text = readFileSync(mark, 'utf8').trim();
        if (text) return Number(BigInt(text) / 1000n) / 1000 - started;
      }
      if (ended) throw new Error(`${path.basename(command)} ended before its mark`);
      await settle(5);
    }
    throw new Error(`${path.basename(command)} wrote no mark in 60 s`);
  } finally {
    if (!ended) {
      child.kill('SIGTERM');
      await new Promise((resolve) => { if (ended) resolve(); else child.once('exit', resolve); });
    }
  }
}

const floorBinary = buildFloor();
const work = mkdtempSync(path.join(tmpdir(), 'zolvira-startup-'));
const appTimes = [];
const floorTimes = [];
try {
  for (let run = 0; run < FLOOR_RUNS; run += 1) {
    // A fresh application each run, as launchApp makes it: its folders, agency hosts nothing answers on.
    const dir = path.join(work, `run${run}`);
    const folders = { dataDir: path.join(dir, 'data'), cacheDir: path.join(dir, 'cache'), downloadsDir: path.join(dir, 'downloads') };
    for (const folder of Object.values(folders)) mkdirSync(folder, { recursive: true });
    const config = path.join(dir, 'config.json');
    writeFileSync(config, JSON.stringify({
      hosts: { telematic: '127.0.0.1:9', sister: '127.0.0.1:9', login: '127.0.0.1:9', portal: '127.0.0.1:9' },
      domain: '127.0.0.1', mapService: 'https://127.0.0.1:9', geoService: 'https://127.0.0.1:9',
      appId: `it.zolvira.bench.startup.r${run}`, ...folders,
    }));
    const mark = path.join(dir, 'mark');
    appTimes.push(await timeToMark(BINARY, [], { ZOLVIRA_CONFIG: config, ZOLVIRA_START_MARK: mark }, mark));
    floorTimes.push(await timeToMark(floorBinary, ['start', mark], {}, mark));
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
const appMs = middle(appTimes);
const floorMs = middle(floorTimes);
const ratio = appMs / floorMs;
const few = (values) => values.map((v) => v.toFixed(0)).join(', ');
console.log(`start-up to the main page's first bridge answer: the application median ${appMs.toFixed(0)} ms ` +
  `(${few(appTimes)}), the bare floor ${floorMs.toFixed(0)} ms (${few(floorTimes)}): ${ratio.toFixed(2)}×`);
figure('start-up to first answer', appMs.toFixed(0), 'ms');
figure('start-up floor (bare GTK + WebKit)', floorMs.toFixed(0), 'ms');
figure('start-up / floor', ratio.toFixed(2), '×', '≤ 1.1', ratio <= 1.1 ? 'yes' : 'no');

const RUNS = 5;
const firstScript = [];
const navigation = [];
const steps = { 'document asked': [], 'document received': [], 'modules run (DOMContentLoaded)': [] };
for (let run = 0; run < RUNS; run += 1) {
  const app = await launchApp();
  try {
    const timing = await waitFor(() => app.session.execute(`
      const entry = performance.getEntriesByType('navigation')[0];
      return entry && entry.domInteractive > 0 && entry.domContentLoadedEventStart > 0
        ? { origin: performance.timeOrigin, interactive: entry.domInteractive, requestStart: entry.requestStart,
          responseEnd: entry.responseEnd, contentLoaded: entry.domContentLoadedEventStart } : null;`),
    { what: 'the main page to turn interactive' });
    const started = app.startedAt();
    navigation.push(timing.origin - started);
    firstScript.push(timing.origin + timing.interactive - started);
    steps['document asked'].push(timing.origin + timing.requestStart - started);
    steps['document received'].push(timing.origin + timing.responseEnd - started);
    steps['modules run (DOMContentLoaded)'].push(timing.origin + timing.contentLoaded - started);
  } finally {
    await app.close();
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const list = (values) => values.map((v) => v.toFixed(0)).join(', ');
console.log(`start-up to the main page's first script: median ${median(firstScript).toFixed(0)} ms ` +
  `over ${RUNS} runs (${list(firstScript)} ms)`);
console.log(`start-up to the main page's navigation start: median ${median(navigation).toFixed(0)} ms ` +
  `(${list(navigation)} ms)`);
for (const [name, values] of Object.entries(steps)) {
  console.log(`  ${name}: median ${median(values).toFixed(0)} ms (${list(values)} ms)`);
}
// The aim is measured here under WebKitWebDriver and Xvfb, which add their own share to it.
const first = median(firstScript);
console.log(['FIGURE', 'start-up to first script', first.toFixed(0), 'ms', '< 400', first < 400 ? 'yes' : 'no'].join('\t'));
console.log(['FIGURE', 'start-up to navigation start', median(navigation).toFixed(0), 'ms', '—', '—'].join('\t'));
