import * as pdfjs from 'pdfjs-dist/legacy/build/pdf.mjs';
import { pdfLines } from '../../../../web/owners.js';
import fs from 'node:fs';
const bytes = new Uint8Array(fs.readFileSync(process.argv[2]));
const t = performance.now();
try { const l = await pdfLines({ getDocument: (o) => pdfjs.getDocument({ ...o, verbosity: 0 }) }, bytes); console.log('lines', l.length); } catch (e) { console.log('rejected', e.message); }
console.log(Math.round(performance.now() - t), 'ms');
