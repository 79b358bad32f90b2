#!/usr/bin/env node
// From Enter in the field at the top, on a parcel typed as a person types it ("Milano 261 92"),
// to the parcel chosen on the map (its card shown), on the demo map services over loopback
// (WebGL through SwiftShader). A fresh page each run: its first search of a parcel. Aim: under
// 700 ms. Prints figures; asserts nothing.
//   node bench/map-place-enter.mjs [runs]

import { startMapServer } from '../tests/ui/helpers/map-server.mjs';
import { launchMap, openMapPage } from '../tests/ui/helpers/map-page.mjs';

const runs = Number(process.argv[2] ?? 7);
const TYPED = ['Milano 261 92', 'Milano 100 20', 'Padova 87 142'];

const server = await startMapServer();
const browser = await launchMap();
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
try {
  const timings = Object.fromEntries(TYPED.map((t) => [t, []]));
  for (let run = 0; run < runs; run += 1) {
    for (const typed of TYPED) {
      const { page, context } = await openMapPage(browser, server.url, { storage: { 'zolvira-welcomed': '1', mapView: JSON.stringify({ center: [12.5, 42.5], zoom: 6 }) } });
      await page.evaluate(() => {
        const card = document.getElementById('parcel-card');
        window.__chosen = new Promise((resolve) => {
          new MutationObserver(() => { if (!card.hidden) resolve(performance.now()); }).observe(card, { attributes: true });
        });
        document.getElementById('omnibox-query').addEventListener('keydown', (event) => {
          if (event.key === 'Enter') window.__enter = performance.now();
        }, { capture: true });
      });
      await page.fill('#omnibox-query', typed);
      await page.waitForSelector('.omnibox-option');
      await page.press('#omnibox-query', 'Enter');
      const ms = await page.evaluate(async () => (await window.__chosen) - window.__enter);
      timings[typed].push(ms);
      await context.close();
    }
  }
  for (const [typed, list] of Object.entries(timings)) {
    process.stdout.write(`Enter → parcel chosen, "${typed}": median ${median(list).toFixed(0)} ms, min ${Math.min(...list).toFixed(0)}, max ${Math.max(...list).toFixed(0)} (${list.length} runs)\n`);
    process.stdout.write(['FIGURE', `map place search Enter to parcel chosen (${typed})`, median(list).toFixed(0), 'ms', '700', '—'].join('\t') + '\n');
  }
} finally {
  await browser.close();
  await server.close();
}
