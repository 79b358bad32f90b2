'use strict';
// Makes engine/engine.js, the one script the shell injects and Node require()s, from the parts in
// engine/parts/: their texts joined in name order, nothing added. The joined file is committed, so
// that every checkout and every suite finds it; `--check` says whether it still matches its parts.
//
//   node engine/join.js           write engine/engine.js
//   node engine/join.js --check   exit 1, naming the first line that differs, when it is out of date

const fs = require('node:fs');
const path = require('node:path');

const ENGINE = path.join(__dirname, 'engine.js');
const PARTS = path.join(__dirname, 'parts');

/**
 * The parts in join order.
 * @param {string} [dir]
 * @returns {{name: string, text: string}[]}
 */
function readParts(dir = PARTS) {
  return fs
    .readdirSync(dir)
    .filter((name) => name.endsWith('.js'))
    .sort()
    .map((name) => ({ name, text: fs.readFileSync(path.join(dir, name), 'utf8') }));
}

/**
 * The joined script. A part that does not end its last line would glue it to the next part's first.
 * @param {{name: string, text: string}[]} parts
 */
function join(parts) {
  const unended = parts.find((part) => !part.text.endsWith('\n'));
  if (unended) throw new Error(`engine/parts/${unended.name} does not end with a line break`);
  return parts.map((part) => part.text).join('');
}

/**
 * Where `current` first differs from the join of `parts`, or null when it does not: the line of
 * engine.js (from 1) and the part holding that line with the line within it.
 * @param {string} current
 * @param {{name: string, text: string}[]} parts
 * @returns {{line: number, part: string, partLine: number} | null}
 */
function firstDifference(current, parts) {
  const joined = join(parts);
  if (current === joined) return null;
  const have = current.split('\n');
  const want = joined.split('\n');
  let line = 0;
  while (line < have.length && line < want.length && have[line] === want[line]) line += 1;
  let start = 0;
  let place = { line: line + 1, part: '', partLine: 0 };
  for (const part of parts) {
    // A line past the end of the last part (engine.js runs on) is counted in that part.
    place = { line: line + 1, part: part.name, partLine: line - start + 1 };
    const lines = part.text.split('\n').length - 1;
    if (line < start + lines) break;
    start += lines;
  }
  return place;
}

/** Writes the whole file or nothing: a temporary file beside it, then a rename. */
function writeEngine(text, file = ENGINE) {
  const temporary = `${file}.${process.pid}.tmp`;
  fs.writeFileSync(temporary, text);
  fs.renameSync(temporary, file);
}

/**
 * What a person reads when engine.js and its parts differ: where, and the one command that mends
 * the usual cause (a part edited, the join forgotten).
 * @param {{line: number, part: string, partLine: number}} difference
 */
function tellDifference(difference) {
  return (
    `engine/engine.js is not the join of engine/parts/: they differ at engine.js line ${difference.line}, ` +
    `engine/parts/${difference.part} line ${difference.partLine}. After editing a part, run ` +
    '`node engine/join.js` and commit engine/engine.js with it; a change made in engine.js itself ' +
    'belongs in that part, then join again.'
  );
}

function main(args) {
  const parts = readParts();
  const current = fs.existsSync(ENGINE) ? fs.readFileSync(ENGINE, 'utf8') : '';
  const difference = firstDifference(current, parts);
  if (args.includes('--check')) {
    if (!difference) return 0;
    process.stderr.write(`${tellDifference(difference)}\n`);
    return 1;
  }
  if (difference) writeEngine(join(parts));
  process.stdout.write(`engine/engine.js ${difference ? 'written' : 'already up to date'} from ${parts.length} parts\n`);
  return 0;
}

if (require.main === module) process.exitCode = main(process.argv.slice(2));

module.exports = { ENGINE, PARTS, readParts, join, firstDifference, tellDifference };
