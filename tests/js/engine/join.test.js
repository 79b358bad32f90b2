'use strict';
// engine/engine.js is committed as the join of engine/parts/: it must never drift from them.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const vm = require('node:vm');
const { ENGINE, readParts, join, firstDifference } = require('../../../engine/join.js');

const MAX_PART_LINES = 600;

test('engine.js is exactly the join of its parts', () => {
  const difference = firstDifference(fs.readFileSync(ENGINE, 'utf8'), readParts());
  assert.equal(
    difference,
    null,
    difference && `engine.js differs at line ${difference.line} (parts/${difference.part}:${difference.partLine}); run node engine/join.js`,
  );
});

test('every part is small, ends its last line, and the join is one classic script', () => {
  const parts = readParts();
  assert.ok(parts.length > 1);
  for (const part of parts) {
    assert.ok(part.text.endsWith('\n'), `${part.name} ends its last line`);
    const lines = part.text.split('\n').length - 1;
    assert.ok(lines <= MAX_PART_LINES, `${part.name} has ${lines} lines`);
  }
  assert.doesNotThrow(() => new vm.Script(join(parts), { filename: 'engine.js' }));
});

const PARTS = [
  { name: '00-a.js', text: 'one\ntwo\n' },
  { name: '01-b.js', text: 'three\nfour\nfive\n' },
];

test('a difference is told by its line in engine.js and in its part', () => {
  const cases = [
    { current: 'one\ntwo\nthree\nfour\nfive\n', want: null },
    { current: 'ONE\ntwo\nthree\nfour\nfive\n', want: { line: 1, part: '00-a.js', partLine: 1 } },
    { current: 'one\ntwo\nthree\nfour!\nfive\n', want: { line: 4, part: '01-b.js', partLine: 2 } },
    { current: 'one\ntwo\nthree\nfour\n', want: { line: 5, part: '01-b.js', partLine: 3 } },
    { current: 'one\ntwo\nthree\nfour\nfive\nsix\n', want: { line: 6, part: '01-b.js', partLine: 4 } },
    { current: '', want: { line: 1, part: '00-a.js', partLine: 1 } },
  ];
  for (const { current, want } of cases) assert.deepEqual(firstDifference(current, PARTS), want, JSON.stringify(current));
});

test('a part that does not end its last line is refused rather than glued to the next', () => {
  assert.throws(() => join([{ name: '00-a.js', text: 'one' }, ...PARTS]), /00-a\.js does not end with a line break/);
});
