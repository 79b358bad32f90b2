// Reading a hostile visura in the page: a 48-byte PDF on which pdf.js works for about a minute
// (tests/js/fuzz/findings/pdfjs-huge-object-number.pdf) is ended by the reading's 15 s limit, its
// pdf.js worker is terminated, the page answers all along, and the next visura reads as ever.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { ROOT } from './helpers/server.mjs';
import { openPage, openFrame } from './helpers/browser.mjs';
import { useFakeFrame } from './helpers/fake-screens.mjs';

const require = createRequire(import.meta.url);
const { makeVisura, sampleRecords } = require('../../tools/agency/visure.js');

const LIMIT_MS = 15_000;
// Bounds that end the test whatever the page does; pdf.js alone would take about 50 s.
const ENDS_WITHIN_MS = LIMIT_MS + 10_000;
const TIMEOUT = { timeout: 90_000 };

const HOSTILE = readFileSync(`${ROOT}/tests/js/fuzz/findings/pdfjs-huge-object-number.pdf`).toString('base64');

const shared = useFakeFrame();

/** Rejects after `ms`, saying what did not come. */
const within = (promise, ms, what) => {
  let timer;
  const late = new Promise((resolve, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} did not come within ${ms} ms`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
};

test('a PDF that keeps pdf.js busy for a minute is ended by the 15 s limit; the page answers meanwhile', TIMEOUT, async () => {
  const { context, page, problems } = await openPage(shared.browser);
  try {
    await openFrame(page, shared.server.url);
    const workers = [];
    let started;
    const pdfWorkerStarted = new Promise((resolve) => { started = resolve; });
    page.on('worker', (worker) => {
      workers.push({ url: worker.url(), closed: new Promise((resolve) => { worker.once('close', resolve); }) });
      if (/pdf\.worker/.test(worker.url())) started();
    });

    // The application's own reading: readPdf of the platform adapter, with pdf.js in its worker.
    await page.evaluate((base64) => {
      window.__warned = [];
      const warn = console.warn;
      console.warn = (...what) => {
        window.__warned.push(what.map((w) => (w instanceof Error ? { code: w.code, message: w.message } : w)));
        warn(...what);
      };
      window.__settled = false;
      window.__reading = import('/frame/platform.js')
        .then(({ readPdf }) => readPdf(base64))
        .finally(() => { window.__settled = true; console.warn = warn; });
    }, HOSTILE);
    await within(pdfWorkerStarted, 10_000, 'the pdf.js worker');

    // While pdf.js is busy the page still answers: a place of the frame is changed by a click.
    await page.click('.views [data-view="archive"]');
    assert.equal(await page.evaluate(() => document.body.dataset.view), 'archive');
    await page.click('.views [data-view="search"]');
    assert.equal(await page.evaluate(() => document.body.dataset.view), 'search');
    assert.equal(await page.evaluate(() => window.__settled), false, 'the clicks were answered while the reading went on');

    const reading = await within(page.evaluate(() => window.__reading), ENDS_WITHIN_MS, 'the end of the reading');
    // A visura that cannot be read is still kept, with an empty reading, and the failure is told.
    assert.deepEqual(reading, { title: '', kind: '', owners: [], deeds: [], incomplete: false });
    assert.deepEqual(await page.evaluate(() => window.__warned), [[
      'visura non leggibile',
      { code: 'PDF_UNREADABLE', message: 'PDF cannot be read: reading it took longer than 15 s' },
    ]]);

    // The pdf.js worker of that reading is terminated, not left to run its minute.
    const pdfWorkers = workers.filter((w) => /pdf\.worker/.test(w.url));
    assert.equal(pdfWorkers.length, 1, `pdf.js workers started: ${workers.map((w) => w.url).join(', ')}`);
    await within(pdfWorkers[0].closed, 5_000, 'the end of the pdf.js worker');

    // The next visura reads, in a worker of its own.
    const good = Buffer.from(await makeVisura('current', sampleRecords.milano)).toString('base64');
    const next = await within(page.evaluate(async (base64) => {
      const { readPdf } = await import('/frame/platform.js');
      return readPdf(base64);
    }, good), ENDS_WITHIN_MS, 'the next reading');
    assert.equal(next.kind, 'current');
    assert.ok(next.owners.length > 0, 'the owners of the next visura are read');
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});
