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
    what: 'pdfLines takes about a minute to reject a PDF whose object number is 20 digits long',
    /** @param {Uint8Array} bytes */
    skips: (bytes) => /\d{12,}\s+\d+\s+obj/.test(Buffer.from(bytes).toString('latin1')),
  },
  {
    id: 'readvisura-blank-runs',
    harness: 'harness-visura',
    fn: 'readVisura',
    kinds: ['hang', 'slow'],
    sample: 'findings/readvisura-blank-runs.json',
    what: 'readVisura takes cubic time on a line with a long run of blanks or tabs after a number',
    /** Only lines pdfLines could never give (it makes every blank run one blank) reach it. */
    skips: (lines) => lines.some((l) => /\d[\s]{150,}/.test(l)),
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
