// Reading a 20-page visura: pdfLines (pdf.js text of every page) and readVisura, in Node.
// Prints milliseconds per reading; never fails on a figure.
import { createRequire } from 'node:module';
import { performance } from 'node:perf_hooks';
import * as pdfjs from 'pdfjs-dist/legacy/build/pdf.mjs';
import { pdfLines, readVisura } from '../web/core/owners.js';

const require = createRequire(import.meta.url);
const { makeVisura, sampleRecords } = require('../tools/agency/visure.js');
const { PDFDocument } = require('pdf-lib');

const PAGES = 20;
const RUNS = 7;

const letters = (n) => [0, 1, 2].map((k) => String.fromCharCode(65 + (Math.floor(n / 26 ** k) % 26))).join('');

function record(count) {
  const owners = Array.from({ length: count }, (_, i) => ({
    name: `CONDOMINO${String(i).padStart(4, '0')} Maria`,
    birthPlace: i % 3 ? 'MILANO (MI)' : 'SAN GIOVANNI IN PERSICETO (BO)',
    birthDate: '12/05/1970',
    code: `${letters(i)}MRA70E52F205X`,
    right: `Proprieta' per 1/${count}`,
    deed: 1 + (i % 12),
  }));
  const deeds = Array.from({ length: 12 }, (_, j) => `Atto del ${10 + j}/03/2011 Pubblico ufficiale NOTAIO NUMERO ${j + 1} Sede MILANO (MI) Repertorio n. ${3000 + j} - COMPRAVENDITA Nota presentata con Modello Unico n. ${1000 + j}.1/2011 Reparto PI di MILANO in atti dal 2${j % 8}/03/2011`);
  return { ...sampleRecords.milano, owners, deeds };
}

// The fewest owners that fill the pages wanted, so the visura runs to exactly that many.
const pagesOf = async (count) => {
  const made = await makeVisura('current', record(count));
  return { made, pages: (await PDFDocument.load(made)).getPageCount() };
};
let low = 1;
let high = 400;
while ((await pagesOf(high)).pages < PAGES) high *= 2;
while (low < high) {
  const middle = Math.floor((low + high) / 2);
  if ((await pagesOf(middle)).pages >= PAGES) high = middle;
  else low = middle + 1;
}
const { made: bytes, pages } = await pagesOf(high);

const times = [];
let reading;
let lines;
for (let run = 0; run < RUNS; run += 1) {
  const start = performance.now();
  lines = await pdfLines(pdfjs, bytes);
  reading = readVisura(lines);
  times.push(performance.now() - start);
}
const sorted = [...times].sort((a, b) => a - b);
const median = sorted[Math.floor(sorted.length / 2)];
console.log(`visura: ${pages} pages, ${(bytes.length / 1024).toFixed(0)} KiB, ${lines.length} lines, ${reading.owners.length} owners, ${reading.deeds.length} deeds`);
console.log(`pdfLines + readVisura: first ${times[0].toFixed(1)} ms, median of ${RUNS} ${median.toFixed(1)} ms, best ${sorted[0].toFixed(1)} ms`);
const start = performance.now();
for (let i = 0; i < 20; i += 1) readVisura(lines);
const alone = (performance.now() - start) / 20;
console.log(`readVisura alone: ${alone.toFixed(2)} ms`);
console.log(['FIGURE', `visura read (pdfLines + readVisura, ${pages} pages)`, median.toFixed(1), 'ms', '—', '—'].join('\t'));
console.log(['FIGURE', 'readVisura alone', alone.toFixed(2), 'ms', '—', '—'].join('\t'));
