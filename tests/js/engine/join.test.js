'use strict';
// engine/engine.js is committed as the join of engine/parts/: it must never drift from them.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const vm = require('node:vm');
const { spawnSync } = require('node:child_process');
const { ENGINE, PARTS: PARTS_DIR, readParts, join, firstDifference, tellDifference } = require('../../../engine/join.js');

// A part is read whole in one sitting.
const MAX_PART_LINES = 400;

test('engine.js is exactly the join of its parts', () => {
  const difference = firstDifference(fs.readFileSync(ENGINE, 'utf8'), readParts());
  if (difference) assert.fail(tellDifference(difference));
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

test('a part edited and not joined fails the check with where and what to run, until it is joined', (t) => {
  // A copy of the folder, so that the real engine.js is never written.
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'zolvira-join-'));
  t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
  fs.copyFileSync(path.join(__dirname, '../../../engine/join.js'), path.join(folder, 'join.js'));
  fs.copyFileSync(ENGINE, path.join(folder, 'engine.js'));
  fs.cpSync(PARTS_DIR, path.join(folder, 'parts'), { recursive: true });
  const parts = readParts(path.join(folder, 'parts'));
  const edited = parts[Math.floor(parts.length / 2)];
  const lines = edited.text.split('\n');
  lines.splice(2, 0, '  // a line added to the part');
  fs.writeFileSync(path.join(folder, 'parts', edited.name), lines.join('\n'));
  const check = () => spawnSync(process.execPath, [path.join(folder, 'join.js'), '--check'], { encoding: 'utf8' });

  const stale = check();
  assert.equal(stale.status, 1);
  assert.match(stale.stderr, new RegExp(`engine/parts/${edited.name} line 3\\b`));
  assert.match(stale.stderr, /run `node engine\/join\.js`/);

  const written = spawnSync(process.execPath, [path.join(folder, 'join.js')], { encoding: 'utf8' });
  assert.equal(written.status, 0, written.stderr);
  assert.match(written.stdout, /written from \d+ parts/);
  assert.equal(check().status, 0, check().stderr);
  assert.match(fs.readFileSync(path.join(folder, 'engine.js'), 'utf8'), /\n {2}\/\/ a line added to the part\n/);
});
