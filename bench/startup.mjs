// Start-up time: from the process's start to the main page's first script running, the median
// of 5 runs of the real binary. Run under a display:
//   scripts/with-session.sh node bench/startup.mjs      (ZOLVIRA_BIN overrides build/zolvira)
// The binary runs under WebKitWebDriver (--automation), which is how the page's timings are read.
// The page's scripts are external (its policy allows no inline script) and run by the time the
// document turns interactive: blocking ones just before, deferred and module ones at that moment.
// So "first script" is read as the navigation's domInteractive, an upper bound within a few ms;
// the navigation's start (when the web process began loading the page) is printed beside it,
// and the steps between, each the median over the runs: the page's document asked and received,
// and its modules run (DOMContentLoaded, when the page's own start begins).

import { launchApp, waitFor } from '../tests/e2e/helpers/webdriver.mjs';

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
