'use strict';
// Records the pages the simulated agency answers to the engine's operations, so that the fuzzers
// start from what the portal really serves. The recording is saved (corpus/agency.json) because
// the simulator's request numbers and dates change at every start, and a finding must replay from
// its seed alone. Run it again when the simulator's pages change:
//   node tests/js/fuzz/lib/record-agency.js
const fs = require('node:fs');
const path = require('node:path');
const { startAgency } = require('../../helpers/agency.js');
const { createEngine } = require('../../../../engine/engine.js');

const OUT = path.join(__dirname, 'corpus', 'agency.json');
// Downloads are kept whole up to this size; the engine reads only their first bytes and Base64.
const MAX_DOWNLOAD = 64 * 1024;

function recorder() {
  const exchanges = [];
  const calls = [];
  let current = -1; // the operation that is running, whose exchanges these are
  const pages = new Map(); // text -> index, so that a page answered many times is kept once
  const keep = (text) => {
    if (!pages.has(text)) pages.set(text, pages.size);
    return pages.get(text);
  };
  const wrap = (transport) => {
    const note = async (op, requestPath, run) => {
      try {
        const answer = await run();
        if (typeof answer === 'string') exchanges.push({ call: current, op, path: requestPath, page: keep(answer) });
        else {
          const bytes = Buffer.from(answer.bytes).subarray(0, MAX_DOWNLOAD);
          exchanges.push({ call: current, op, path: requestPath, bytes: bytes.toString('base64'), contentType: answer.contentType });
        }
        return answer;
      } catch (err) {
        exchanges.push({ call: current, op, path: requestPath, error: { code: err.code, message: String(err.message) } });
        throw err;
      }
    };
    return {
      get: (p) => note('get', p, () => transport.get(p)),
      post: (p, f) => note('post', p, () => transport.post(p, f)),
      bytes: (p, f) => note('bytes', p, () => (f === undefined ? transport.bytes(p) : transport.bytes(p, f))),
    };
  };
  /** Runs one operation and keeps its payload and how it ended. */
  const run = async (engine, kind, payload) => {
    current = calls.length;
    try {
      await engine[kind](payload);
      calls.push({ kind, payload, ok: true });
    } catch (err) {
      calls.push({ kind, payload, ok: false, code: err.code });
    }
  };
  return { wrap, run, keep, exchanges, calls, pages: () => [...pages.keys()] };
}

async function main() {
  const agency = await startAgency({ args: ['--visure-ready-after', '1'] });
  try {
    const sample = await agency.sample();
    const rec = recorder();
    const property = (municipality, sheet, parcel, sub, registry = 'F') =>
      sample.properties.find((p) => p.municipality === municipality && p.sheet === sheet && p.parcel === parcel &&
        p.sub === sub && p.registry === registry);

    // Search by subject.
    const visitor = agency.visitor();
    const home = await agency.signIn(visitor);
    const homePage = rec.keep(home.text);
    const risultanze = createEngine(rec.wrap(visitor.transport('telematic')), { page: () => home.text });
    await rec.run(risultanze, 'account', {});
    for (const s of sample.subjects) await rec.run(risultanze, 'risultanzeSearch', { code: s.code });
    await rec.run(risultanze, 'risultanzeSearch', { code: 'RSSMRA85T10A562S', registries: ['F'] });

    // SISTER.
    const sisterVisitor = agency.visitor();
    await agency.signIn(sisterVisitor, 'sister');
    const sister = createEngine(rec.wrap(sisterVisitor.transport('sister')), {});
    await rec.run(sister, 'sisterOffices', {});
    for (const office of ['MILANO Territorio-MI', 'VENEZIA Territorio-VE', 'NAPOLI Territorio-NA']) {
      await rec.run(sister, 'sisterMunicipalities', { office });
    }
    const unitQueries = [
      { office: 'MILANO Territorio-MI', municipality: 'F205#MILANO#0', registry: 'F', sheet: '261', parcel: '92' },
      { office: 'VENEZIA Territorio-VE', municipality: 'L736#VENEZIA#1', registry: 'F', section: 'A', sheet: '12', parcel: '345' },
      { office: 'NAPOLI Territorio-NA', municipality: 'F839#NAPOLI#0', registry: 'F', sheet: 'CHI/5', parcel: '210' },
      { office: 'PADOVA Territorio-PD', municipality: 'G224#PADOVA#0', registry: 'T', sheet: '87', parcel: '142' },
      { office: 'MILANO Territorio-MI', municipality: 'F205#MILANO#0', registry: 'F', sheet: '261', parcel: '93' },
    ];
    for (const q of unitQueries) await rec.run(sister, 'sisterUnits', q);
    const flat = property('MILANO', '261', '92', '7');
    await rec.run(sister, 'sisterVisura', { property: flat });
    await rec.run(sister, 'sisterVisura', { property: flat, reuse: false });
    await rec.run(sister, 'sisterCollect', { property: flat, before: [] });
    const field = property('PADOVA', '87', '142', '', 'T');
    await rec.run(sister, 'sisterVisura', { property: field, kind: 'map' });
    await rec.run(sister, 'sisterCollect', { property: field, kind: 'map', before: [] });
    await rec.run(sister, 'sisterVisura', { property: field, kind: 'historySummary', reuse: false });
    const rome = property('ROMA', '1024', '55', '18');
    await rec.run(sister, 'sisterVisura', { property: rome });
    await rec.run(sister, 'sisterVisura', { property: rome, captcha: 'AAAAA' });
    await rec.run(sister, 'sisterVisura', { property: rome, captcha: await agency.captcha() });
    await rec.run(sister, 'sisterCollect', { property: rome, before: [] });
    await rec.run(sister, 'sisterVisura', { property: property('MILANO', '261', '92', '3') });
    await rec.run(sister, 'sisterCaptcha', {});
    await rec.run(sister, 'sisterRequests', { office: 'MILANO Territorio-MI' });
    await agency.control('block');
    await rec.run(sister, 'sisterUnits', unitQueries[0]);
    await rec.run(sister, 'sisterVisura', { property: property('MILANO', '261', '92', '8') });
    await agency.control('unblock');

    // The public service.
    const publicVisitor = agency.visitor();
    const open = createEngine(rec.wrap(publicVisitor.transport('sister')), {});
    await rec.run(open, 'publicOffices', {});
    await rec.run(open, 'publicMunicipalities', { office: 'VENEZIA Territorio-VE' });
    await rec.run(open, 'publicCaptcha', {});
    await rec.run(open, 'publicMunicipalities', { office: 'VENEZIA Territorio-VE', captcha: 'AAAAA' });
    await rec.run(open, 'publicCaptcha', {});
    await rec.run(open, 'publicMunicipalities', { office: 'VENEZIA Territorio-VE', captcha: await agency.captcha() });
    const publicQueries = [
      { office: 'VENEZIA Territorio-VE', municipality: 'L736#VENEZIA#1', registry: 'F', section: 'A', sheet: '12', parcel: '345' },
      { office: 'VENEZIA Territorio-VE', municipality: 'L736#VENEZIA#1', registry: 'T', section: 'A', sheet: '12', parcel: '345' },
    ];
    for (const q of publicQueries) await rec.run(open, 'publicUnits', q);
    await rec.run(open, 'publicCaptcha', {});
    await rec.run(open, 'publicUnits', { office: 'MILANO Territorio-MI', municipality: 'F205#MILANO#0', registry: 'F', sheet: '261', parcel: '92', captcha: await agency.captcha() });
    await rec.run(open, 'publicUnits', { office: 'MILANO Territorio-MI', municipality: 'F205#MILANO#0', registry: 'F', sheet: '261', parcel: '92', sub: '7' });

    fs.mkdirSync(path.dirname(OUT), { recursive: true });
    const corpus = { pages: rec.pages(), home: homePage, exchanges: rec.exchanges, calls: rec.calls };
    fs.writeFileSync(OUT, `${JSON.stringify(corpus)}\n`);
    const failed = rec.calls.filter((c) => !c.ok).map((c) => `${c.kind}:${c.code}`);
    process.stdout.write(`recorded ${corpus.pages.length} pages, ${corpus.exchanges.length} exchanges, ` +
      `${corpus.calls.length} operations (failed as expected or not: ${failed.join(' ') || 'none'}) in ${OUT}\n`);
  } finally {
    await agency.stop();
  }
}

main().catch((err) => {
  process.stderr.write(`record-agency: ${err && err.stack}\n`);
  process.exit(1);
});
