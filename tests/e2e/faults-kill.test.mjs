// The real binary killed with SIGKILL while the page writes the data files and a visura without
// pause: after every kill each file on disk is whole, either the old or the new contents, and the
// next launch reads exactly that file (a temporary file left by the kill never stands in for it).
// Run: ZOLVIRA_BIN=/tmp/build-faults/zolvira scripts/with-session.sh node --test --test-concurrency=1 tests/e2e/faults*.test.mjs

import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { launchOn, killApp, filesUnder, delay } from './helpers/faults.mjs';

const KILLS = Number(process.env.ZOLVIRA_FAULT_KILLS || 50);
const NAMES = ['lists.json', 'searches.json', 'visure.json', 'codes.json'];
const VISURA_ID = '4242';
const VISURA_BYTES = 2 * 1024 * 1024;

// The two whole contents each file alternates between, made the same way here and in the page.
const dataText = (name, generation) => JSON.stringify({ name, generation, rows: Array.from({ length: 3000 },
  (_, i) => ({ i, text: `${generation}-${name}-${i}`.padEnd(60, generation === 'old' ? 'o' : 'n') })) });
const visuraBytes = (generation) => Buffer.from(`%PDF-1.4\n%${generation}\n`.padEnd(VISURA_BYTES, generation === 'old' ? 'O' : 'N'), 'latin1');

const EXPECTED = Object.fromEntries(NAMES.map((name) => [name, { old: dataText(name, 'old'), new: dataText(name, 'new') }]));
const VISURA = { old: visuraBytes('old'), new: visuraBytes('new') };

// Started in the page: one loop per file (each file written from one place at a time), old and
// new contents in turn, without end; the script answers at once.
const WRITER = `const [names, id, size, done] = arguments;
  const dataText = ${dataText.toString()};
  const pdf = (generation) => btoa(('%PDF-1.4\\n%' + generation + '\\n').padEnd(size, generation === 'old' ? 'O' : 'N'));
  const shell = window.__zolviraShell;
  window.__faults = { writes: 0, errors: [] };
  const loop = async (write) => {
    for (let n = 0; ; n += 1) {
      try {
        await write(n % 2 === 0 ? 'new' : 'old');
        window.__faults.writes += 1;
      } catch (error) {
        window.__faults.errors.push(JSON.stringify(error));
        return;
      }
    }
  };
  const visura = { old: pdf('old'), new: pdf('new') };
  for (const name of names) {
    const texts = { old: dataText(name, 'old'), new: dataText(name, 'new') };
    loop((generation) => shell.invoke('data_write', { name, content: texts[generation] }));
  }
  loop((generation) => shell.invoke('visura_store', { id, base64: visura[generation] }));
  done(true);`;

const root = mkdtempSync(path.join(tmpdir(), 'zolvira-faults-kill-'));
after(() => rmSync(root, { recursive: true, force: true }));

/** Which whole contents a data file holds on disk: "old", "new", or null when missing. */
function generationOnDisk(archive, name) {
  const file = path.join(archive, name);
  if (!existsSync(file)) return null;
  const text = readFileSync(file, 'utf8');
  assert.doesNotThrow(() => JSON.parse(text), `${name} parses (${text.length} characters)`);
  const found = Object.keys(EXPECTED[name]).find((g) => EXPECTED[name][g] === text);
  assert.ok(found, `${name} is one of the two whole contents (${text.length} characters, parsed generation ${JSON.parse(text).generation})`);
  return found;
}

function visuraOnDisk(archive) {
  const file = path.join(archive, 'visure', `${VISURA_ID}.pdf`);
  if (!existsSync(file)) return null;
  const bytes = readFileSync(file);
  const found = Object.keys(VISURA).find((g) => VISURA[g].equals(bytes));
  assert.ok(found, `the visura is one of the two whole contents (${bytes.length} bytes)`);
  return found;
}

test(`${KILLS} kills in the middle of writes leave every file whole, old or new, and read back as such`, { timeout: 240000 }, async () => {
  const dataDir = path.join(root, 'data');
  const archive = path.join(dataDir, 'archive');
  const seen = { writes: 0, leftovers: 0, generations: { old: 0, new: 0 } };
  const existed = new Set();
  for (let round = 0; round < KILLS; round += 1) {
    const app = await launchOn(dataDir);
    try {
      const page = app.session;
      // What the kill before left is what the shell reads now, whatever temporary file lies beside it.
      for (const name of NAMES) {
        const onDisk = generationOnDisk(archive, name);
        const read = await page.invoke('data_read', { name });
        assert.equal(read.ok, true, `${name}: ${JSON.stringify(read)}`);
        assert.equal(read.value, onDisk === null ? null : EXPECTED[name][onDisk], `round ${round}: ${name} reads as on disk`);
      }
      const onDisk = visuraOnDisk(archive);
      const read = await page.invoke('visura_read', { id: VISURA_ID });
      if (onDisk === null) assert.deepEqual(read.rejection, { code: 'FILE_MISSING', message: '' });
      else assert.ok(read.ok && Buffer.from(read.value, 'base64').equals(VISURA[onDisk]), `round ${round}: the visura reads as on disk`);

      assert.equal(await page.executeAsync(WRITER, [NAMES, VISURA_ID, VISURA_BYTES]), true);
      await delay(150 + Math.floor(Math.random() * 600));
      const faults = await page.execute('return window.__faults');
      assert.deepEqual(faults.errors, [], `round ${round}: no write failed`);
      seen.writes += faults.writes;
    } finally {
      await killApp(app);
    }
    for (const name of NAMES) {
      const generation = generationOnDisk(archive, name);
      if (generation) {
        existed.add(name);
        seen.generations[generation] += 1;
      } else {
        assert.ok(!existed.has(name), `round ${round}: ${name} was there before a kill and is gone`);
      }
    }
    const visura = visuraOnDisk(archive);
    if (visura) existed.add('visura');
    else assert.ok(!existed.has('visura'), `round ${round}: the visura was there before a kill and is gone`);
    seen.leftovers = Math.max(seen.leftovers, filesUnder(archive).filter((f) => f.endsWith('.tmp')).length);
  }
  // The loop did write: every file exists, and both contents were met at the kills.
  assert.deepEqual([...existed].sort(), [...NAMES, 'visura'].sort());
  assert.ok(seen.writes > KILLS, `writes completed before the kills: ${seen.writes}`);
  assert.ok(seen.generations.old > 0 && seen.generations.new > 0, JSON.stringify(seen.generations));
  console.log(`# ${KILLS} kills, ${seen.writes} writes seen, generations at kill ${JSON.stringify(seen.generations)}, `
    + `most temporary files left by a kill: ${seen.leftovers}`);
});
