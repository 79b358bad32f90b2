// Hostile lines and deeds read in time that grows with their length, and read as they should.
// Each reading runs in a worker thread, so that a reading gone slow is stopped by the hang guard
// and reported, instead of holding up the whole run.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Worker } from 'node:worker_threads';

const HANG_GUARD_MS = 60000;
const OWNERS = new URL('../../../web/core/owners.js', import.meta.url).href;
const DEEDS = new URL('../../../web/core/deeds.js', import.meta.url).href;

// A long text is written {repeat, times, before, then} and built where it is read.
const WORKER = `
const { parentPort, workerData } = require('node:worker_threads');
const build = (t) => (typeof t === 'string' ? t : (t.before || '') + t.repeat.repeat(t.times) + (t.then || ''));
import(workerData.module).then((m) => {
  const input = workerData.lines ? workerData.lines.map(build) : build(workerData.text);
  parentPort.postMessage(m[workerData.fn](input));
});
`;

/** What `fn` of `module` gives for the input, or a failure once the hang guard is over. */
function readApart(module, fn, input) {
  return new Promise((resolve, reject) => {
    const worker = new Worker(WORKER, { eval: true, workerData: { module, fn, ...input } });
    const guard = setTimeout(() => {
      worker.terminate();
      reject(new Error(`${fn} did not end within ${HANG_GUARD_MS / 1000} s`));
    }, HANG_GUARD_MS);
    worker.once('message', (value) => { clearTimeout(guard); worker.terminate(); resolve(value); });
    worker.once('error', (error) => { clearTimeout(guard); reject(error); });
  });
}

const NOTHING = { title: '', kind: '', owners: [], deeds: [], incomplete: false };
const ROSSI = { name: 'ROSSI Mario', birth: '', code: '', right: "Proprieta' per 1/1" };
const CODE = 'RSSMRA80A01H501U';

test('readVisura on hostile lines', async (t) => {
  const cases = [
    { name: 'a number, then 3,000 tabs', lines: [{ before: '1', repeat: '\t', times: 3000 }], want: NOTHING },
    { name: 'a number, then 200,000 blanks', lines: [{ before: '1', repeat: ' ', times: 200000 }], want: NOTHING },
    {
      name: 'a block whose other line is "nato a " 36,000 times without a date',
      lines: ['Visura attuale per immobile', '1. ROSSI Mario', { repeat: 'nato a ', times: 36000, then: 'x il' }, "Diritto di: Proprieta' per 1/1"],
      want: { ...NOTHING, title: 'Visura attuale per immobile', kind: 'current', owners: [ROSSI] },
    },
    {
      name: 'a block with 20,000 dates and no "nato a"',
      lines: ['1. ROSSI Mario', { repeat: ' il 01/02/1980', times: 20000 }, "Diritto di: Proprieta' per 1/1"],
      want: { ...NOTHING, owners: [ROSSI] },
    },
    {
      name: 'a subject row whose name holds 200,000 blanks, then "nato a" 20,000 times',
      lines: [{ before: '1 ROSSI', repeat: ' ', times: 200000, then: `Mario${' nato a'.repeat(20000)} ${CODE} Proprieta' per 1/1` }],
      want: { ...NOTHING, owners: [{ name: `ROSSI${' '.repeat(200000)}Mario`, birth: '', code: CODE, right: "Proprieta' per 1/1" }] },
    },
    {
      name: 'a subject row of 20,000 codes: the first is the code, the others its right',
      lines: [{ before: '1 X', repeat: ` ${CODE}*`, times: 20000 }],
      want: { ...NOTHING, owners: [{ name: 'X', birth: '', code: CODE, right: Array(19999).fill(`${CODE}*`).join(' ') }] },
    },
    {
      name: 'a subject row of 20,000 codes, each right broken by a line break at the end',
      lines: [{ before: '1 X', repeat: ` ${CODE}*`, times: 20000, then: ' x\n' }],
      want: NOTHING,
    },
    {
      name: 'a block whose first line ends in 200,000 blanks and its code',
      lines: [{ before: '1. ROSSI', repeat: ' ', times: 200000, then: `(CF ${CODE})` }, { before: 'Diritto di: Proprieta', repeat: ' ', times: 200000, then: 'per 1/1' }],
      want: { ...NOTHING, owners: [{ name: 'ROSSI', birth: '', code: CODE, right: `Proprieta${' '.repeat(200000)}per 1/1` }] },
    },
    {
      name: 'a block whose seat is "sede in" 30,000 times',
      lines: ['1. SOCIETA SRL', { repeat: 'con sede in ', times: 30000 }, 'Diritto di: Proprieta'],
      want: { ...NOTHING, owners: [{ name: 'SOCIETA SRL', birth: 'con sede in '.repeat(29999).trim(), code: '', right: 'Proprieta' }] },
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => assert.deepEqual(await readApart(OWNERS, 'readVisura', { lines: c.lines }), c.want));
  }
});

test('describeDeed on hostile texts', async (t) => {
  const cases = [
    { name: '200,000 blanks between two words', text: { before: 'Atto', repeat: ' ', times: 200000, then: 'x' }, title: `Atto${' '.repeat(200000)}x`, facts: [] },
    {
      name: 'an officer of 200,000 blanks without a seat',
      text: { before: 'Atto del 01/02/2003 Pubblico ufficiale A', repeat: ' ', times: 200000, then: 'B' },
      title: 'Atto del 01/02/2003', facts: [],
    },
    {
      name: 'a seat followed by 200,000 blanks and a part',
      text: { before: 'Atto del 01/02/2003 Pubblico ufficiale A Sede: B', repeat: ' ', times: 200000, then: 'Repertorio n. 7' },
      title: 'Atto del 01/02/2003', facts: [['Pubblico ufficiale', 'A'], ['Sede', 'B'], ['Repertorio', 'n. 7']],
    },
    {
      name: '"Rogante:" 20,000 times',
      text: { before: 'Atto del 01/02/2003 ', repeat: 'Rogante: ', times: 20000 },
      title: 'Atto del 01/02/2003', facts: [],
    },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const deed = await readApart(DEEDS, 'describeDeed', { text: c.text });
      assert.equal(deed.title, c.title);
      assert.deepEqual(deed.facts.map((f) => [f.label, f.value]), c.facts);
    });
  }
});
