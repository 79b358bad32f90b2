'use strict';
// A search by subject, a visura taken from the requests of the last days and the units of a parcel
// (five, so three pages in the hardest shape), through the engine
// against the simulated agency, in the regular shape of its pages and in the hardest one: the time
// of each, and the requests sent against the portal's minimum. The minimum is the regular shape's
// count plus the further pages that the hardest shape's lists have (paging adds only those).
// Prints figures only.
const { startAgency } = require('../tests/js/helpers/agency.js');
const { createEngine } = require('../engine/engine.js');
const { createShape } = require('../tools/agency/shape.js');

const RUNS = 5;
const SEEDS = [0, 'hard'];

function figure(name, amount, unit, target = '—', holds = '—') {
  console.log(['FIGURE', name, amount, unit, target, holds].join('\t'));
}

async function main() {
  const agency = await startAgency({ args: ['--visure-ready-after', '0'] });
  try {
    const sample = await agency.sample();
    const aldo = sample.subjects.find((s) => s.name === 'FERRANTE ALDO');
    const flat = sample.properties.find((p) => p.municipality === 'MILANO' && p.sheet === '261' && p.parcel === '92' && p.sub === '7');
    const lastSeq = async () => ((await agency.log()).at(-1) || { seq: 0 }).seq;
    const counted = {};
    // The requests of the Milan office's list, for the pages the hardest shape splits it into.
    const parcel = { office: 'MILANO Territorio-MI', municipality: 'F205#MILANO#0', registry: 'F', sheet: '261', parcel: '92' };
    const unitsOfParcel = sample.properties.filter((p) => p.registry === 'F' && p.municipality === 'MILANO' && p.sheet === '261' && p.parcel === '92').length;
    const requestsOfMilan = sample.requests.filter((r) => /MILANO/.test(r.subject)).length;

    for (const seed of SEEDS) {
      await agency.control('reset');
      await agency.control('shape-seed', { seed });
      const name = seed === 0 ? 'regular' : `shape ${seed}`;
      const tasks = {
        'search by subject': {
          open: async (visitor) => {
            const home = await agency.signIn(visitor);
            return createEngine(visitor.transport('telematic'), { page: () => home.text });
          },
          run: (engine) => engine.risultanzeSearch({ code: aldo.code }),
        },
        'visura reused': {
          open: async (visitor) => {
            await agency.signIn(visitor, 'sister');
            return createEngine(visitor.transport('sister'), {});
          },
          run: (engine) => engine.sisterVisura({ property: flat }),
        },
        'units of a parcel': {
          open: async (visitor) => {
            await agency.signIn(visitor, 'sister');
            return createEngine(visitor.transport('sister'), {});
          },
          run: (engine) => engine.sisterUnits(parcel),
        },
      };
      for (const [task, { open, run }] of Object.entries(tasks)) {
        const times = [];
        let requests = null;
        let failure = null;
        for (let i = 0; i < RUNS && !failure; i += 1) {
          // Signing in is the same in every shape: only the engine's own requests are timed and counted.
          const engine = await open(agency.visitor());
          const from = await lastSeq();
          const started = process.hrtime.bigint();
          try {
            const result = await run(engine);
            if (result && result.status && result.status !== 'ok') failure = `answered ${result.status}`;
          } catch (err) {
            failure = `${err.code || 'ERROR'} ${String(err.message).slice(0, 80)}`;
          }
          times.push(Number(process.hrtime.bigint() - started) / 1e6);
          requests = (await agency.log()).filter((e) => e.seq > from).length;
        }
        times.sort((a, b) => a - b);
        counted[`${name}|${task}`] = failure ? null : requests;
        if (failure) console.log(`${task}, ${name}: the engine failed: ${failure}`);
        figure(`${task}, ${name}: median time`, times[Math.floor(times.length / 2)].toFixed(1), 'ms');
        figure(`${task}, ${name}: requests`, failure ? `(failed after ${requests})` : String(requests), 'requests');
      }
    }

    // The minimum in the hardest shape: the regular count and the further pages of the lists read.
    const size = createShape('hard').traits.pageSize;
    const extraPages = (n) => (size ? Math.max(1, Math.ceil(n / size)) - 1 : 0);
    const minimum = {
      'search by subject': counted['regular|search by subject'],
      // The reuse reads the list of requests once; every page of it may hold the request.
      'visura reused': counted['regular|visura reused'] + extraPages(requestsOfMilan),
      'units of a parcel': counted['regular|units of a parcel'] + extraPages(unitsOfParcel),
    };
    for (const [task, least] of Object.entries(minimum)) {
      const hard = counted[`shape hard|${task}`];
      figure(`${task}, hardest shape: requests against the minimum`, `${hard ?? '(failed)'}/${least}`, 'requests', '= minimum', hard === least ? 'yes' : 'no');
    }
  } finally {
    await agency.stop();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
