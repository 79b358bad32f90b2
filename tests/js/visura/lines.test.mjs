// Visual lines out of a PDF's text items: rows by baseline, columns by gaps, the right part.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import * as pdfjs from 'pdfjs-dist/legacy/build/pdf.mjs';
import { pageLines, pdfLines } from '../../../web/core/owners.js';

const require = createRequire(import.meta.url);
const { PDFDocument, StandardFonts } = require('pdf-lib');

const item = (str, x, y, width = 20) => ({ str, transform: [8, 0, 0, 8, x, y], width });

test('pageLines: columns, the right part and baselines', async (t) => {
  const cases = [
    { name: 'fragments 10 points apart are joined by a blank', items: [item('ROSSI', 40, 700, 30), item('Mario', 80, 700)], want: ['ROSSI Mario'] },
    { name: 'fragments 13 points apart are joined by a tab', items: [item('ROSSI', 40, 700, 30), item('Mario', 83, 700)], want: ['ROSSI\tMario'] },
    { name: 'exactly 12 points is still one column', items: [item('A', 40, 700, 10), item('B', 62, 700)], want: ['A B'] },
    { name: 'a line starting at 45% of the width begins with a tab', items: [item('1. Atto del', 270, 700)], want: ['\t1. Atto del'] },
    { name: 'a line starting at 40% exactly does not', items: [item('x', 240, 700)], want: ['x'] },
    { name: 'fragments are sorted by x within a row', items: [item('seconda', 100, 500), item('prima', 40, 500, 50)], want: ['prima seconda'] },
    { name: 'rows go from the top of the page down', items: [item('basso', 40, 100), item('alto', 40, 800), item('mezzo', 40, 400)], want: ['alto', 'mezzo', 'basso'] },
    { name: 'baselines 1 point apart share a row when they round alike', items: [item('a', 40, 699.1, 5), item('b', 50, 700.1)], want: ['a b'] },
    { name: 'baselines 1 point apart split when their rounding differs', items: [item('a', 40, 700.4, 5), item('b', 50, 701.6)], want: ['b', 'a'] },
    { name: 'blank items are skipped and text is trimmed', items: [item('  ', 40, 700), item(' uno ', 40, 600), { str: 'x' }, { type: 'beginMarkedContent' }], want: ['uno'] },
    { name: 'runs of blanks become one, tabs stay', items: [item('Diritto   di:  Proprieta\'', 40, 700, 60), item('2.  Atto', 300, 700)], want: ["Diritto di: Proprieta'\t2. Atto"] },
  ];
  for (const c of cases) {
    await t.test(c.name, () => assert.deepEqual(pageLines(c.items, 600), c.want));
  }
});

async function smallPdf(pages) {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  for (const texts of pages) {
    const page = doc.addPage([600, 800]);
    for (const [text, x, y] of texts) page.drawText(text, { x, y, size: 10, font });
  }
  return doc.save();
}

test('pdfLines reads a real PDF page by page with the same rules', async () => {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  const width = font.widthOfTextAtSize('Sinistra', 10);
  const bytes = await smallPdf([
    [['Sinistra', 40, 700], ['vicino', 40 + width + 10, 700], ['Sinistra', 40, 650], ['lontano', 40 + width + 13, 650], ['destra', 270, 600]],
    [['seconda pagina', 40, 700]],
  ]);
  const copy = bytes.slice();
  const lines = await pdfLines(pdfjs, bytes);
  assert.deepEqual(lines, ['Sinistra vicino', 'Sinistra\tlontano', '\tdestra', 'seconda pagina']);
  assert.deepEqual(bytes, copy, 'the caller keeps its bytes');
  const buffer = copy.buffer.slice(copy.byteOffset, copy.byteOffset + copy.byteLength);
  assert.deepEqual(await pdfLines(pdfjs, buffer), lines, 'an ArrayBuffer reads the same');
  assert.equal(buffer.byteLength, copy.byteLength, 'and stays whole');
});

test('pdfLines opens with system fonts and always releases the document', async () => {
  const calls = [];
  const fake = {
    getDocument(options) {
      calls.push(['open', options.useSystemFonts, options.data instanceof Uint8Array]);
      return {
        promise: Promise.resolve({
          numPages: 1,
          getPage: async (n) => ({
            getViewport: ({ scale }) => ({ width: 600 * scale }),
            getTextContent: async () => {
              if (n === 1) throw new Error('broken page');
              return { items: [] };
            },
          }),
          destroy: async () => { calls.push(['destroy']); },
        }),
      };
    },
  };
  await assert.rejects(pdfLines(fake, new Uint8Array([1, 2, 3])), { code: 'PDF_UNREADABLE', message: /broken page/ });
  assert.deepEqual(calls, [['open', true, true], ['destroy']]);
});

test('pdfLines fails with a code on bytes that are no PDF', async () => {
  const quiet = { getDocument: (options) => pdfjs.getDocument({ ...options, verbosity: 0 }) };
  await assert.rejects(pdfLines(quiet, new TextEncoder().encode('<html>non un pdf</html>')), (error) => {
    assert.equal(error.code, 'PDF_UNREADABLE');
    assert.match(error.message, /PDF/);
    return true;
  });
});

test('pdfLines gives up on a reading that takes too long, and stops the reader', async (t) => {
  // A document of one page whose text is given by `content`; the loading task records its end.
  const reader = (opened, content) => {
    const calls = [];
    return {
      calls,
      getDocument() {
        return {
          promise: opened ?? Promise.resolve({
            numPages: 2,
            getPage: async () => ({ getViewport: () => ({ width: 600 }), getTextContent: content }),
            destroy: async () => { calls.push('doc.destroy'); },
          }),
          destroy: async () => { calls.push('task.destroy'); },
        };
      },
    };
  };
  const busyUntilLate = async () => {
    // As pdf.js does on the main thread: one long step that lets no timer run.
    const until = Date.now() + 80;
    while (Date.now() < until) { /* busy */ }
    return { items: [{ str: 'tardi', transform: [8, 0, 0, 8, 40, 700], width: 20 }] };
  };
  const cases = [
    { name: 'a document that never opens', pdf: reader(new Promise(() => {})), limit: 50, bound: '50 ms' },
    { name: 'a bound of seconds is told in seconds', pdf: reader(new Promise(() => {})), limit: 1500, bound: '1.5 s' },
    { name: 'a page whose text never comes', pdf: reader(null, () => new Promise(() => {})), limit: 40, bound: '40 ms' },
    { name: 'a page read in one long step past the limit', pdf: reader(null, busyUntilLate), limit: 30, bound: '30 ms' },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      await assert.rejects(pdfLines(c.pdf, new Uint8Array([1]), { timeLimit: c.limit }), (error) => {
        assert.equal(error.code, 'PDF_UNREADABLE');
        assert.equal(error.message, `PDF cannot be read: reading it took longer than ${c.bound}`);
        return true;
      });
      assert.deepEqual(c.pdf.calls, ['task.destroy']);
    });
  }
  await t.test('a reading within the limit is whole', async () => {
    const pdf = reader(null, busyUntilLate);
    assert.deepEqual(await pdfLines(pdf, new Uint8Array([1]), { timeLimit: 60000 }), ['tardi', 'tardi']);
    assert.deepEqual(pdf.calls, ['doc.destroy']);
  });
});
