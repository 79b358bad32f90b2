// A 5 MB visura of the archive in the real binary, timed inside the main page (performance.now()
// around the page's own calls, so WebDriver's round trips are left out):
// (a) `visura_read` through the bridge, median of 7, against a bare program's JSON bridge carrying
//     the same Base64 (bench/bridge_floor.cpp, read mode: the file read whole, encoded, written
//     into JSON, parsed by the page);
// (b) from the viewer's opening to its first page drawn, and to the visura's owners read, each
//     the way it was (the PDF through `visura_read` as Base64, decoded in the page) and the way
//     it is (the PDF's bytes from the shell's scheme), median of 7 each, in turns; and the
//     viewer itself (`showVisura` until its first page has ink);
// (c) the memory of the application's processes (PSS of the binary and every descendant) after
//     opening ten visure of 5 MB, the way it was and the way it is, each in a fresh application.
// Run: scripts/with-session.sh node bench/visura-app.mjs   (ZOLVIRA_BIN overrides build/zolvira)

import { readFileSync, writeFileSync, mkdtempSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { randomBytes } from 'node:crypto';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { launchApp } from '../tests/e2e/helpers/webdriver.mjs';
import { runFloor, median, list, figure } from './lib/floor.mjs';
import { pssOf } from './lib/memory.mjs';

const require = createRequire(import.meta.url);
const { makeVisura, sampleRecords } = require('../tools/agency/visure.js');
const { PDFDocument } = require('pdf-lib');

const SIZE = 5 * 1024 * 1024;
const READS = 7;
const OPENS = 7;
const TEN = 10;
// VISURA_BENCH=memory: the memory figures (c) alone.
const ONLY_MEMORY = process.env.VISURA_BENCH === 'memory';
const FIRST_ID = 2099000001;

/** A visura that a person can read, made 5 MB by an attachment that does not compress. */
async function bigVisura() {
  const doc = await PDFDocument.load(await makeVisura('current', sampleRecords.milano));
  const made = await doc.save();
  await doc.attach(randomBytes(SIZE - made.length - 2048), 'allegato.bin', { mimeType: 'application/octet-stream' });
  return Buffer.from(await doc.save({ useObjectStreams: false }));
}

const settle = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// In the page: the two ways of loading a visura's PDF, and what is done with it.
const PAGE_TOOLS = `
  const platform = await import('./frame/platform.js');
  // The way it was: visura_read, then its Base64 decoded with atob into bytes one by one.
  const before = async (id) => {
    const text = atob(await window.__zolviraShell.invoke('visura_read', { id }));
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i += 1) bytes[i] = text.charCodeAt(i);
    return bytes;
  };
  const after = (id) => platform.visuraBytes(id);
  const firstPage = async (bytes) => {
    const doc = await platform.openPdf(bytes);
    try {
      const page = await doc.getPage(1);
      const viewport = page.getViewport({ scale: 1.25 * (window.devicePixelRatio || 1) });
      const canvas = Object.assign(document.createElement('canvas'), { width: Math.round(viewport.width), height: Math.round(viewport.height) });
      await page.render({ canvasContext: canvas.getContext('2d'), viewport }).promise;
      return doc.numPages;
    } finally {
      await doc.destroy();
    }
  };
  const owners = async (bytes) => (await platform.readPdf(bytes)).owners.length;
`;

const pdf = await bigVisura();
const work = mkdtempSync(path.join(tmpdir(), 'zolvira-visura-bench-'));
const pdfFile = path.join(work, 'visura.pdf');
writeFileSync(pdfFile, pdf);
const base64 = pdf.toString('base64');

/** A fresh application with the ten visure in its archive. */
async function launchWithVisure() {
  const app = await launchApp();
  for (let i = 0; i < TEN; i += 1) {
    const stored = await app.session.invoke('visura_store', { id: String(FIRST_ID + i), base64 });
    if (!stored.ok) throw new Error(`visura_store: ${JSON.stringify(stored.rejection)}`);
  }
  return app;
}

try {
  console.log(`visura: ${pdf.length} bytes (${(base64.length / 1024 / 1024).toFixed(1)} MiB of Base64)`);
  const app = ONLY_MEMORY ? null : await launchWithVisure();
  if (app) try {
    const page = app.session;
    // (a) visura_read through the bridge.
    const reads = await page.executeAsync(`const [id, runs, size, done] = arguments;
      (async () => {
        const times = [];
        for (let i = 0; i < runs; i += 1) {
          const started = performance.now();
          const text = await window.__zolviraShell.invoke('visura_read', { id });
          times.push(performance.now() - started);
          if (text.length !== size) throw new Error('wrong length ' + text.length);
        }
        return { times };
      })().then(done, (error) => done({ error: String(error) }));`, [String(FIRST_ID), READS, base64.length]);
    if (reads.error) throw new Error(`visura_read: ${reads.error}`);
    const floor = JSON.parse(runFloor(['read', pdfFile, String(READS)]));
    if (floor.size !== base64.length) throw new Error(`the floor read ${floor.size} characters`);
    const readMs = median(reads.times);
    const floorMs = median(floor.times);
    console.log(`visura_read of 5 MB: median ${readMs.toFixed(1)} ms (${list(reads.times)}); a bare JSON bridge ` +
      `carrying the same Base64: median ${floorMs.toFixed(1)} ms (${list(floor.times)}); ${(readMs / floorMs).toFixed(2)}×`);
    figure('visura_read 5 MB via bridge', readMs.toFixed(1), 'ms');
    figure('bare JSON bridge, same Base64', floorMs.toFixed(1), 'ms');
    figure('visura_read / bare JSON bridge', (readMs / floorMs).toFixed(2), '×', '≤ 0.5', readMs / floorMs <= 0.5 ? 'yes' : 'no');

    // (b) the viewer's first page and the owners, the way it was and the way it is, in turns.
    const opened = await page.executeAsync(`const [id, runs, done] = arguments;
      (async () => {
        ${PAGE_TOOLS}
        const out = { beforePage: [], afterPage: [], beforeOwners: [], afterOwners: [], pages: 0, owners: [] };
        for (let i = 0; i < runs; i += 1) {
          for (const [name, load] of [['before', before], ['after', after]]) {
            let started = performance.now();
            out.pages = await firstPage(await load(id));
            out[name + 'Page'].push(performance.now() - started);
            started = performance.now();
            out.owners.push(await owners(await load(id)));
            out[name + 'Owners'].push(performance.now() - started);
          }
        }
        return out;
      })().then(done, (error) => done({ error: String(error) }));`, [String(FIRST_ID), OPENS]);
    if (opened.error) throw new Error(`opening: ${opened.error}`);
    if (new Set(opened.owners).size !== 1 || opened.owners[0] < 1) throw new Error(`owners read: ${opened.owners}`);
    // The viewer itself: from showVisura to its first page with ink.
    const viewer = await page.executeAsync(`const [id, runs, done] = arguments;
      (async () => {
        const { showVisura } = await import('./screens/viewer.js');
        const dialog = document.getElementById('pdf-dialog');
        const times = [];
        for (let i = 0; i < runs; i += 1) {
          const started = performance.now();
          await showVisura({ id, kind: 'current', label: 'MILANO 1/2/3', at: new Date().toISOString() });
          const canvas = document.querySelector('#pdf-pages canvas.viewer-page');
          const inked = () => {
            if (!canvas.width) return false;
            const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, Math.min(canvas.height, 200)).data;
            for (let k = 0; k < data.length; k += 4) if (data[k + 3] > 0 && data[k] < 200) return true;
            return false;
          };
          while (!inked()) await new Promise((resolve) => setTimeout(resolve, 2));
          times.push(performance.now() - started);
          dialog.close();
          await new Promise((resolve) => setTimeout(resolve, 50));
        }
        return { times };
      })().then(done, (error) => done({ error: String(error) }));`, [String(FIRST_ID), OPENS]);
    if (viewer.error) throw new Error(`viewer: ${viewer.error}`);
    const row = (name, was, is) => {
      console.log(`${name}: was ${median(was).toFixed(0)} ms (${list(was)}), is ${median(is).toFixed(0)} ms (${list(is)})`);
      figure(`${name}, was`, median(was).toFixed(0), 'ms');
      figure(`${name}, is`, median(is).toFixed(0), 'ms');
    };
    console.log(`the visura has ${opened.pages} pages and ${opened.owners[0]} owners`);
    row('5 MB visura: open to first page drawn', opened.beforePage, opened.afterPage);
    row('5 MB visura: open to owners read', opened.beforeOwners, opened.afterOwners);
    console.log(`the viewer (showVisura to its first page with ink): median ${median(viewer.times).toFixed(0)} ms (${list(viewer.times)})`);
    figure('viewer open to first page with ink', median(viewer.times).toFixed(0), 'ms');
  } finally {
    await app.close();
  }

  // (c) memory after opening ten visure of 5 MB, each way in a fresh application.
  const memory = {};
  for (const way of ['before', 'after']) {
    const fresh = await launchWithVisure();
    try {
      const pid = Number(readFileSync(path.join(fresh.dir, 'pid'), 'utf8'));
      await settle(2000);
      const start = pssOf(pid);
      const done = await fresh.session.executeAsync(`const [first, count, way, done] = arguments;
        (async () => {
          ${PAGE_TOOLS}
          const load = way === 'before' ? before : after;
          for (let i = 0; i < count; i += 1) await firstPage(await load(String(first + i)));
          return 'ok';
        })().then(done, (error) => done(String(error)));`, [FIRST_ID, TEN, way]);
      if (done !== 'ok') throw new Error(`ten visure (${way}): ${done}`);
      await settle(2000);
      memory[way] = { start, after: pssOf(pid) };
    } finally {
      await fresh.close();
    }
  }
  const mib = (kib) => (kib / 1024).toFixed(1);
  for (const [way, { start, after }] of Object.entries(memory)) {
    const grown = Object.entries(after.byName).map(([name, kib]) => `${name} +${mib(kib - (start.byName[name] ?? 0))}`).join(', ');
    console.log(`memory of the application's processes, ${way === 'before' ? 'the way it was' : 'the way it is'}: ` +
      `${mib(start.total)} MiB at start, ${mib(after.total)} MiB after ten visure of 5 MB opened ` +
      `(+${mib(after.total - start.total)}: ${grown})`);
    figure(`PSS after ten 5 MB visure opened, ${way === 'before' ? 'was' : 'is'}`, mib(after.total), 'MiB');
    figure(`PSS growth for ten 5 MB visure, ${way === 'before' ? 'was' : 'is'}`, mib(after.total - start.total), 'MiB');
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
