'use strict';
// Faults the fuzzers found in other modules and that are not mended yet. The short runs of
// `make test` leave their inputs out (`skips`), so that the suite stays green while they wait;
// the long runs still meet them and name them "known". Each has its sample under findings/ and a
// skipped reproducer in the harness's test file. Remove an entry once its fault is mended.

// The two slow PDFs of pdf.js (findings/pdfjs-*.pdf) are mended on our side: pdfLines's time
// limit ends them, under Node as in the page, and visura.test.mjs keeps them.
const KNOWN = [
  {
    id: 'readvisura-many-rights',
    harness: 'harness-visura',
    fn: 'readVisura',
    kinds: ['hang', 'slow'],
    sample: 'findings/readvisura-many-rights.json',
    what: 'readVisura reads the birth of an owner block again from all its other lines at each right, in time that ' +
      'grows with the square of the block (100 rights between lines of 48,000 characters: 5 s; 400: 93 s)',
    /** @param {string[]} lines */
    skips: (lines) => lines.filter((l) => /^\s*Diritto di:/i.test(l)).length > 20 &&
      lines.reduce((n, l) => n + l.length, 0) > 500000,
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
