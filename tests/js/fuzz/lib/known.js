'use strict';
// Faults the fuzzers found in other modules and that are not mended yet. The short runs of
// `make test` leave their inputs out (`skips`), so that the suite stays green while they wait;
// the long runs still meet them and name them "known". Each has its sample under findings/ and a
// skipped reproducer in the harness's test file. Remove an entry once its fault is mended.

const KNOWN = [
  {
    id: 'pdfjs-huge-object-number',
    harness: 'harness-visura',
    fn: 'pdfLines',
    kinds: ['hang', 'slow'],
    sample: 'findings/pdfjs-huge-object-number.pdf',
    // pdfLines now stops the reader after its time limit, but under Node pdf.js parses on the main
    // thread and lets no timer run in the middle of this one long step (findings/README.md).
    what: 'pdfLines takes time in proportion to an object number of a broken PDF: 4.5 s for 99999999, 39 s ' +
      'for 999999999, about a minute for a 20-digit one, before it rejects (under Node, past its time limit)',
    /** @param {Uint8Array} bytes */
    skips: (bytes) => /\d{8,}\s+\d+\s+obj/.test(Buffer.from(bytes).toString('latin1')),
  },
  {
    id: 'pdfjs-many-q-operators',
    harness: 'harness-visura',
    fn: 'pdfLines',
    kinds: ['hang', 'slow'],
    sample: 'findings/pdfjs-many-q-operators.pdf',
    what: 'pdfLines takes seconds to minutes on a PDF whose page saves its graphics state tens of thousands ' +
      'of times (9 s for 32000 "q" in a 1.4 KB file; under Node the time limit rejects it only at the end)',
    skips: (bytes) => /(?:q\s+){1000}/.test(Buffer.from(bytes).toString('latin1')),
  },
];

/** The known fault a finding is, or null. */
function knownFor(f) {
  return KNOWN.find((k) => f.harness === k.harness && f.fn === k.fn && k.kinds.includes(f.kind)) || null;
}

/** Whether a short run leaves this input out, and for which known fault. */
function skippedBy(harness, fn, input) {
  return KNOWN.find((k) => k.harness === harness && k.fn === fn && k.skips(input)) || null;
}

module.exports = { KNOWN, knownFor, skippedBy };
