// "Cerca" with a result of 500 units, in the browser: how long choosing a row takes (only the
// unit panel is drawn again) and how long one character typed in the filter takes (the tables
// are drawn again), each up to the next layout: while typing a word, with all 500 rows staying,
// and with the filter emptied so that 400 rows come back (those below the first ones come in the
// following frames: the time until all are there is printed too). Prints the median and the
// 95th percentile. Aims: choosing under 16 ms, filtering under 50 ms.

import {
  startSearchBench, openSearch, searchSubject, subjectWith, manyBuildings,
} from '../tests/ui/helpers/search-page.mjs';

const UNITS = 500;
const ROUNDS = 60;
const CODE = 'RSSMRA80A01H501U';

const bench = await startSearchBench();
try {
  const { page, context } = await openSearch(bench, { subjects: { [CODE]: subjectWith(CODE, manyBuildings(UNITS)) } });
  await searchSubject(page, CODE);
  await page.waitForFunction((n) => document.querySelectorAll('#tables tbody tr').length === n, UNITS);

  const figures = await page.evaluate(async ({ rounds }) => {
    const settle = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    const spread = (times) => {
      const sorted = [...times].sort((a, b) => a - b);
      return { median: sorted[Math.floor(sorted.length / 2)], p95: sorted[Math.floor(sorted.length * 0.95)] };
    };
    const choose = [];
    const rows = [...document.querySelectorAll('#tables tbody tr')];
    for (let i = 0; i < rounds; i += 1) {
      const cell = rows[(i * 37) % rows.length].cells[1];
      const start = performance.now();
      cell.dispatchEvent(new MouseEvent('click', { bubbles: true }));
      void document.body.offsetHeight;
      choose.push(performance.now() - start);
      await settle();
    }
    const filter = document.querySelector('#filter');
    const typing = [];
    const words = ['a', 'ap', 'app', 'appi', 'appia', 'appi', 'app', 'ap', 'a', ''];
    for (let i = 0; i < rounds; i += 1) {
      filter.value = words[i % words.length];
      const start = performance.now();
      filter.dispatchEvent(new InputEvent('input', { bubbles: true }));
      void document.body.offsetHeight;
      typing.push(performance.now() - start);
      await settle();
    }
    // The floor under a full redraw: the browser laying out a bare table of the same size.
    const bare = [];
    const host = document.createElement('div');
    document.querySelector('#tables').after(host);
    for (let i = 0; i < 10; i += 1) {
      const table = document.createElement('table');
      for (const row of rows) {
        const tr = table.insertRow();
        for (const cell of row.cells) tr.insertCell().textContent = cell.textContent;
      }
      const start = performance.now();
      host.replaceChildren(table);
      void document.body.offsetHeight;
      bare.push(performance.now() - start);
      await settle();
    }
    host.remove();
    const all = [];
    for (let i = 0; i < 20; i += 1) {
      filter.value = i % 2 ? '' : 'a';
      const start = performance.now();
      filter.dispatchEvent(new InputEvent('input', { bubbles: true }));
      void document.body.offsetHeight;
      all.push(performance.now() - start);
      await settle();
    }
    // The filter emptied after "appia": 400 rows come back. The keystroke is timed up to its
    // layout, and apart the time until every row is in the table again.
    const back = [];
    const whole = [];
    const rowCount = () => document.querySelectorAll('#tables tbody tr').length;
    for (let i = 0; i < 20; i += 1) {
      filter.value = 'appia';
      filter.dispatchEvent(new InputEvent('input', { bubbles: true }));
      await settle();
      filter.value = '';
      const start = performance.now();
      filter.dispatchEvent(new InputEvent('input', { bubbles: true }));
      void document.body.offsetHeight;
      back.push(performance.now() - start);
      while (rowCount() < rows.length) await new Promise((resolve) => requestAnimationFrame(resolve));
      void document.body.offsetHeight;
      whole.push(performance.now() - start);
      await settle();
    }
    return {
      choose: spread(choose), typing: spread(typing), all: spread(all), bare: spread(bare), back: spread(back), whole: spread(whole),
    };
  }, { rounds: ROUNDS });

  const ms = (value) => `${value.toFixed(2)} ms`;
  console.log(`results-redraw: ${UNITS} units, ${ROUNDS} rounds each`);
  console.log(`  choosing a row:        median ${ms(figures.choose.median)}, p95 ${ms(figures.choose.p95)} (aim < 16 ms)`);
  console.log(`  one character typed:   median ${ms(figures.typing.median)}, p95 ${ms(figures.typing.p95)} (aim < 50 ms)`);
  console.log(`  typed, all 500 shown:  median ${ms(figures.all.median)}, p95 ${ms(figures.all.p95)}`);
  console.log(`  400 rows come back:    median ${ms(figures.back.median)}, p95 ${ms(figures.back.p95)}; all in place after median ${ms(figures.whole.median)}, p95 ${ms(figures.whole.p95)}`);
  console.log(`  bare 500-row table:    median ${ms(figures.bare.median)} (layout alone; ratio ${(figures.all.median / figures.bare.median).toFixed(2)})`);
  const figure = (name, amount, unit, target = '—', holds = '—') =>
    console.log(['FIGURE', name, amount, unit, target, holds].join('\t'));
  figure('results: choosing a row', figures.choose.median.toFixed(2), 'ms', '< 16', figures.choose.median < 16 ? 'yes' : 'no');
  figure('results: one character typed', figures.typing.median.toFixed(2), 'ms', '< 50', figures.typing.median < 50 ? 'yes' : 'no');
  figure('results: one character typed, p95', figures.typing.p95.toFixed(2), 'ms', '< 50', figures.typing.p95 < 50 ? 'yes' : 'no');
  figure('results: typed, all shown, p95', figures.all.p95.toFixed(2), 'ms', '< 50', figures.all.p95 < 50 ? 'yes' : 'no');
  figure('results: filter emptied, 400 rows back, p95', figures.back.p95.toFixed(2), 'ms', '< 50', figures.back.p95 < 50 ? 'yes' : 'no');
  figure('results: filter emptied, every row in place', figures.whole.median.toFixed(2), 'ms');
  figure('results: typed, all shown vs bare table', `${figures.all.median.toFixed(2)} vs ${figures.bare.median.toFixed(2)}`, 'ms');
  figure('results: all shown / bare table', (figures.all.median / figures.bare.median).toFixed(2), '×');
  await context.close();
} finally {
  await bench.close();
}
