// What the changes since the last look cost: comparing two results of 500 and 5000 units in
// the core (every fifth rendita revised, 1 in 50 units gone and as many new), and in the browser
// a full drawing of a 500-unit result with its marks against the same result never compared,
// and "Solo i cambiamenti" turned on and off. Prints medians and the 95th percentile.

import { compareResults } from '../web/core/changes.js';
import {
  startSearchBench, openSearch, searchSubject, subjectWith, manyBuildings,
} from '../tests/ui/helpers/search-page.mjs';

const CODE = 'RSSMRA80A01H501U';
const ROUNDS = 30;

const spread = (times) => {
  const sorted = [...times].sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)], p95: sorted[Math.floor(sorted.length * 0.95)] };
};

/** The same units seen again: every fifth rendita revised, one in fifty gone, as many new. */
function later(units) {
  const kept = units.filter((_, i) => i % 50 !== 7).map((p, i) => (i % 5 === 0 ? { ...p, income: '9.999,00' } : p));
  const fresh = units.filter((_, i) => i % 50 === 7).map((p) => ({ ...p, sub: `${p.sub}99` }));
  return [...kept, ...fresh];
}

const asResult = (properties, at) => ({
  mode: 'subject', code: CODE, registries: ['F'], subjects: [{ id: '1', name: 'ROSSI MARIA', code: CODE }],
  properties: properties.map((p) => ({ subjectId: '1', ...p })), at,
});

const figure = (name, amount, unit, target = '—', holds = '—') => console.log(['FIGURE', name, amount, unit, target, holds].join('\t'));
const ms = (value) => `${value.toFixed(2)} ms`;

for (const n of [500, 5000]) {
  const units = manyBuildings(n);
  const earlier = asResult(units, '2026-11-12T09:00:00.000Z');
  const newer = asResult(later(units), '2026-12-04T09:00:00.000Z');
  const times = [];
  for (let i = 0; i < ROUNDS; i += 1) {
    const start = performance.now();
    compareResults(earlier, newer);
    times.push(performance.now() - start);
  }
  const { median, p95 } = spread(times);
  console.log(`search-changes: comparing ${n} units: median ${ms(median)}, p95 ${ms(p95)}`);
  figure(`changes: comparing ${n} units`, median.toFixed(2), 'ms');
}

const bench = await startSearchBench();
try {
  const units = manyBuildings(500);
  const { page, context } = await openSearch(bench, { subjects: { [CODE]: subjectWith(CODE, units) } });
  await searchSubject(page, CODE);
  await page.waitForFunction(() => document.querySelectorAll('#tables tbody tr').length === 500);

  const drawing = `async (rounds) => {
    const { screens } = await import('/frame/desktop.js');
    const settle = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    const times = [];
    for (let i = 0; i < rounds; i += 1) {
      const start = performance.now();
      screens.search.renderShown();
      void document.body.offsetHeight;
      times.push(performance.now() - start);
      await settle();
    }
    return times;
  }`;
  const plain = spread(await page.evaluate(`(${drawing})(${ROUNDS})`));

  await page.evaluate(({ code, properties }) => {
    window.__search.subjects[code].properties = properties.map((p) => ({ subjectId: '1', ...p }));
  }, { code: CODE, properties: later(units) });
  await searchSubject(page, CODE);
  await page.waitForSelector('#changes-line:not([hidden])');
  const marked = spread(await page.evaluate(`(${drawing})(${ROUNDS})`));

  const toggle = spread(await page.evaluate(async (rounds) => {
    const settle = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    const box = document.querySelector('#only-changes');
    const times = [];
    for (let i = 0; i < rounds; i += 1) {
      box.checked = !box.checked;
      const start = performance.now();
      box.dispatchEvent(new Event('change', { bubbles: true }));
      void document.body.offsetHeight;
      times.push(performance.now() - start);
      await settle();
      // Every row back in place before the next turn.
      while (!box.checked && document.querySelectorAll('#tables tbody tr').length < 500) {
        await new Promise((resolve) => requestAnimationFrame(resolve));
      }
    }
    return times;
  }, ROUNDS));

  console.log(`search-changes: drawing 500 units: never compared median ${ms(plain.median)}, with marks median ${ms(marked.median)} (ratio ${(marked.median / plain.median).toFixed(2)})`);
  console.log(`search-changes: "Solo i cambiamenti" on or off: median ${ms(toggle.median)}, p95 ${ms(toggle.p95)} (aim < 50 ms)`);
  figure('changes: drawing 500 units with marks', marked.median.toFixed(2), 'ms');
  figure('changes: with marks / never compared', (marked.median / plain.median).toFixed(2), '×');
  figure('changes: "Solo i cambiamenti", p95', toggle.p95.toFixed(2), 'ms', '< 50', toggle.p95 < 50 ? 'yes' : 'no');
  await context.close();
} finally {
  await bench.close();
}
