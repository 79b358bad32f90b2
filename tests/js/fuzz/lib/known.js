'use strict';
// Faults the fuzzers found in other modules and that are not mended yet. The short runs of
// `make test` leave their inputs out (`skips`), so that the suite stays green while they wait;
// the long runs still meet them and name them "known". Each has its sample under findings/ and a
// skipped reproducer in the harness's test file. Remove an entry once its fault is mended.

// The two slow PDFs of pdf.js (findings/pdfjs-*.pdf) are mended on our side: pdfLines's time
// limit ends them, under Node as in the page, and visura.test.mjs keeps them.
const KNOWN = [
  // readvisura-many-rights: mended (the birth read once per unchanged block, the block's text bounded).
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
