// Figures of the real binary against the simulated agency:
// (a) cold start to the map drawn: from the process's start to the map screen's map having loaded
//     (its library's `loaded()` and a `#map canvas` of non-zero size), median of 3 runs;
// (b) memory: the PSS of the application's processes (the binary and every descendant: the web
//     and network processes) after start, after 20 searches by subject and 10 visure, and after
//     20 more searches; the second growth should not be much above the first;
// (c) `visura_read` of a 5 MB PDF through the bridge, timed in the page (median of 5), against the
//     C++ floor of bench/visura-read-floor.sh (reading the file and encoding it).
// Run: scripts/with-session.sh node bench/app-figures.mjs [start]   (ZOLVIRA_BIN overrides build/zolvira)
//   "start" measures (a) only, with START_RUNS=n for more runs.
// With (a) goes its timeline, the median of each step over the runs, in ms from the process's
// start: the page's navigation and first script, the map's own marks ("map:asked" when its
// library, street map and lists are asked, "map:library", "map:style", "map:made" when the
// library's map exists, "map:styled" when it has taken the style, "map:areas" when the
// cadastral areas are in, "map:loaded"), and the page's requests to the two services.

import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { randomBytes } from 'node:crypto';
import { fileURLToPath } from 'node:url';

import { startSimulator, launchPortalApp, signIn, value, waitFor } from '../tests/e2e/helpers/portal.mjs';
import { pssOf } from './lib/memory.mjs';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const START_RUNS = Number(process.env.START_RUNS) || 3;
const ONLY_START = process.argv.includes('start');
const READ_RUNS = 5;
const PDF_BYTES = 5 * 1024 * 1024;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const list = (values) => values.map((v) => v.toFixed(0)).join(', ');
const figure = (name, amount, unit, target = '—', holds = '—') =>
  console.log(['FIGURE', name, amount, unit, target, holds].join('\t'));

/** The binary's pid, as the launcher's wrapper wrote it. */
const pidOf = (app) => Number(readFileSync(path.join(app.dir, 'pid'), 'utf8'));

const settle = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/** Read in the page once the map has loaded: its navigation, marks and requests, in its own time. */
const TIMELINE = `const nav = performance.getEntriesByType('navigation')[0];
  return {
    origin: performance.timeOrigin,
    navigation: nav ? { responseEnd: nav.responseEnd, domInteractive: nav.domInteractive, domContentLoaded: nav.domContentLoadedEventStart } : null,
    marks: performance.getEntriesByType('mark').map((m) => [m.name, m.startTime]),
    requests: performance.getEntriesByType('resource').filter((r) => /^https?:/.test(r.name))
      .map((r) => [r.name, r.startTime, r.responseEnd]),
  };`;

/** The steps of one run as [name, ms from the process's start]; requests by path, the key left out. */
function timeline({ origin, navigation, marks, requests }, started) {
  const at = (ms) => origin + ms - started;
  const steps = [['page: navigation start', at(0)]];
  if (navigation) {
    steps.push(['page: document received', at(navigation.responseEnd)],
      ['page: first script', at(navigation.domInteractive)],
      ['page: modules run (DOMContentLoaded)', at(navigation.domContentLoaded)]);
  }
  for (const [name, ms] of marks) steps.push([name, at(ms)]);
  const seen = new Set();
  for (const [address, start, end] of requests) {
    const { pathname } = new URL(address);
    // The same path asked again (the library's own glyph request after the warm one) is told apart.
    const name = seen.has(pathname) ? `${pathname} (again)` : pathname;
    seen.add(pathname);
    steps.push([`request ${name} sent`, at(start)], [`request ${name} answered`, at(end)]);
  }
  return steps;
}

const agency = await startSimulator();
try {
  const { mapService, geoService, geoKey } = agency.config;
  const mapSettings = { settings: { mapService, geoService, geoKey } };

  // (a) cold start to the map drawn.
  const starts = [];
  const steps = new Map();
  for (let run = 0; run < START_RUNS; run += 1) {
    const launched = await launchPortalApp(agency, mapSettings);
    try {
      const drawn = await waitFor(() => launched.page.executeAsync(`const done = arguments[0];
        import('./frame/desktop.js').then(async ({ state }) => {
          const canvas = document.querySelector('#map canvas');
          if (!canvas || !canvas.width || !canvas.height || !state.map) return null;
          const map = await state.map;
          if (!map || !map.library || !map.library.loaded()) return null;
          return performance.timeOrigin + performance.now();
        }).then(done, () => done(null));`), { limit: 60000, every: 20, what: 'the map to load' });
      const started = launched.app.startedAt();
      starts.push(drawn - started);
      for (const [name, at] of timeline(await launched.page.execute(TIMELINE), started)) {
        if (!steps.has(name)) steps.set(name, []);
        steps.get(name).push(at);
      }
    } finally {
      await launched.close();
    }
  }
  console.log(`cold start to the map loaded: median ${median(starts).toFixed(0)} ms over ${START_RUNS} runs (${list(starts)} ms)`);
  console.log('  its timeline (median ms from the process\'s start):');
  const rows = [...steps].map(([name, ats]) => [name, median(ats), ats.length]).sort((a, b) => a[1] - b[1]);
  for (const [name, at, seen] of rows) console.log(`  ${at.toFixed(0).padStart(6)}  ${name}${seen < START_RUNS ? ` (in ${seen} runs)` : ''}`);
  figure('cold start to map', median(starts).toFixed(0), 'ms');
  if (!ONLY_START) {
    // (b) memory across searches and visure.
    const sample = await agency.sample();
    const account = sample.credentials.find((c) => c.status === 'active');
    const launched = await launchPortalApp(agency);
    try {
      const { page } = launched;
      const pid = pidOf(launched.app);
      await signIn(page, account);
      const run = async (service, kind, payload) => value(page, 'engine_run', { service, kind, payload });
      const codes = sample.subjects.map((s) => s.code);
      const searches = async (count) => {
        for (let i = 0; i < count; i += 1) await run('risultanze', 'risultanzeSearch', { code: codes[i % codes.length] });
      };
      const units = sample.properties.filter((p) => !p.suppressed);
      const visura = async (p) => {
        let answer = await run('sister', 'sisterVisura', { property: p, kind: 'current', reuse: false });
        for (let round = 0; answer?.status === 'captcha' && round < 5; round += 1) {
          answer = await run('sister', 'sisterVisura', { property: p, kind: 'current', reuse: false, captcha: await agency.captcha() });
        }
        for (let round = 0; answer?.status === 'pending' && round < 60; round += 1) {
          await settle(1000);
          answer = await run('sister', 'sisterCollect', { property: p, kind: 'current', before: answer.before });
        }
        if (answer?.status !== 'ok') throw new Error(`sisterVisura answered ${JSON.stringify(answer).slice(0, 200)}`);
        await value(page, 'visura_store', { id: String(answer.requestId), base64: answer.pdfBase64 });
      };

      await settle(2000);
      const atStart = pssOf(pid);
      await searches(20);
      for (let i = 0; i < 10; i += 1) await visura(units[i % units.length]);
      await settle(2000);
      const afterFirst = pssOf(pid);
      await searches(20);
      await settle(2000);
      const afterMore = pssOf(pid);
      const mib = (kib) => (kib / 1024).toFixed(1);
      const first = afterFirst.total - atStart.total;
      const second = afterMore.total - afterFirst.total;
      // "Not much": the second growth at most half the first, or under 5 MiB.
      const bounded = second <= Math.max(first / 2, 5 * 1024);
      console.log(`PSS of ${atStart.count} processes (${Object.keys(atStart.byName).join(', ')}): ` +
        `after start ${mib(atStart.total)} MiB, after 20 searches and 10 visure ${mib(afterFirst.total)} MiB ` +
        `(+${mib(first)}), after 20 more searches ${mib(afterMore.total)} MiB (+${mib(second)}): ` +
        `${bounded ? 'the growth does not go on' : 'the growth goes on'}`);
      figure('PSS after start', mib(atStart.total), 'MiB');
      figure('PSS after 20 searches + 10 visure', mib(afterFirst.total), 'MiB');
      figure('PSS after 20 more searches', mib(afterMore.total), 'MiB');
      figure('PSS growth, second vs first', `${mib(second)} vs ${mib(first)}`, 'MiB', 'second ≤ max(first/2, 5)', bounded ? 'yes' : 'no');

      // (c) visura_read of a 5 MB PDF through the bridge.
      const pdf = Buffer.concat([Buffer.from('%PDF-1.4\n'), randomBytes(PDF_BYTES - 15), Buffer.from('\n%%EOF')]);
      await value(page, 'visura_store', { id: '2099000001', base64: pdf.toString('base64') });
      const reads = await page.executeAsync(`const [count, size, done] = arguments;
        (async () => {
          const times = [];
          for (let i = 0; i < count; i += 1) {
            const started = performance.now();
            const base64 = await window.__zolviraShell.invoke('visura_read', { id: '2099000001' });
            times.push(performance.now() - started);
            if (base64.length !== Math.ceil(size / 3) * 4) throw new Error('wrong length ' + base64.length);
          }
          return { times };
        })().then(done, (error) => done({ error: String(error) }));`, [READ_RUNS, PDF_BYTES]);
      if (reads.error) throw new Error(`visura_read: ${reads.error}`);
      const readMs = median(reads.times);
      let floorMs = null;
      try {
        const out = execFileSync('bash', [path.join(ROOT, 'bench/visura-read-floor.sh'), String(PDF_BYTES)], { encoding: 'utf8' });
        floorMs = Number(/^floor\s+([\d.]+) ms/m.exec(out)?.[1]);
      } catch (failure) {
        console.log(`the C++ floor did not run: ${failure.message.split('\n')[0]}`);
      }
      const ratio = floorMs ? readMs / floorMs : null;
      console.log(`visura_read of ${PDF_BYTES / 1024 / 1024} MiB through the bridge: median ${readMs.toFixed(1)} ms ` +
        `over ${READ_RUNS} (${list(reads.times)} ms); C++ floor ${floorMs ? floorMs.toFixed(1) : '?'} ms; ` +
        `ratio ${ratio ? ratio.toFixed(2) : '?'} (aim: at most 3)`);
      figure('visura_read 5 MiB via bridge', readMs.toFixed(1), 'ms');
      figure('visura_read C++ floor', floorMs ? floorMs.toFixed(2) : '?', 'ms');
      figure('visura_read bridge / floor', ratio ? ratio.toFixed(2) : '?', '×', '≤ 3', ratio ? (ratio <= 3 ? 'yes' : 'no') : '—');
    } finally {
      await launched.close();
    }
  }
} finally {
  await agency.stop();
}
