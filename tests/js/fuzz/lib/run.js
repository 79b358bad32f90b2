#!/usr/bin/env node
'use strict';
// The fuzzers for a person: as long as asked, with a seed printed (random unless given), every
// distinct finding told once with how to replay it, and its input saved.
//
//   node tests/js/fuzz/lib/run.js --seconds 300 [--seed S] [--only parsers,operations,visura]
//        [--save DIR] [--raw-lines]
//   node tests/js/fuzz/lib/run.js --seed S --only parsers --replay 1234   (one iteration, told in full)
const fs = require('node:fs');
const path = require('node:path');
const crypto = require('node:crypto');
const { supervise } = require('./supervise.js');
const { signature } = require('./checks.js');
const { knownFor } = require('./known.js');
const { streamFor } = require('./random.js');

const HARNESSES = {
  parsers: path.join(__dirname, 'harness-parsers.js'),
  operations: path.join(__dirname, 'harness-operations.js'),
  visura: path.join(__dirname, 'harness-visura.mjs'),
};

function parseArgs(argv) {
  const args = { seconds: 60, seed: null, only: Object.keys(HARNESSES), save: null, replay: null, iterations: Infinity, rawLines: false, hangMs: 10000 };
  for (let i = 0; i < argv.length; i += 1) {
    const a = argv[i];
    const value = () => {
      i += 1;
      if (i >= argv.length) throw new Error(`${a} needs a value`);
      return argv[i];
    };
    if (a === '--seconds') args.seconds = Number(value());
    else if (a === '--seed') args.seed = value();
    else if (a === '--only') args.only = value().split(',').filter(Boolean);
    else if (a === '--save') args.save = value();
    else if (a === '--replay') args.replay = Number(value());
    else if (a === '--iterations') args.iterations = Number(value());
    else if (a === '--hang-ms') args.hangMs = Number(value());
    else if (a === '--raw-lines') args.rawLines = true;
    else throw new Error(`unknown argument ${a}`);
  }
  for (const name of args.only) if (!HARNESSES[name]) throw new Error(`no harness ${name} (${Object.keys(HARNESSES).join(', ')})`);
  if (!(args.seconds > 0)) throw new Error('--seconds must be a positive number');
  return args;
}

const options = (args) => ({ slowMs: 1000, operationMs: 5000, pdfMs: 5000, rawLines: args.rawLines });

async function replay(args, name) {
  const mod = await import(require('node:url').pathToFileURL(HARNESSES[name]).href);
  const h = mod.default || mod;
  const ctx = await h.setup(options(args));
  ctx.doing = () => {};
  const findings = await h.iteration(ctx, streamFor(args.seed, args.replay), args.replay);
  process.stdout.write(`${JSON.stringify(findings, null, 2)}\n`);
  process.stdout.write(`${findings.length} finding(s) at seed ${args.seed}, iteration ${args.replay} of ${name}\n`);
  return findings.length ? 1 : 0;
}

function saveInput(dir, f) {
  fs.mkdirSync(dir, { recursive: true });
  const file = path.join(dir, `${f.harness}-${f.fn}-${f.kind}-${f.seed}-${f.iteration}.json`.replace(/[^\w.-]+/g, '_'));
  fs.writeFileSync(file, `${JSON.stringify(f, null, 1)}\n`);
  return file;
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  if (args.seed === null) args.seed = args.replay === null ? String(crypto.randomInt(1, 2 ** 31)) : '1';
  if (args.replay !== null) return replay(args, args.only[0]);

  const saveDir = args.save || path.join(__dirname, '..', '..', '..', '..', 'out', 'fuzz');
  process.stdout.write(`fuzz: seed ${args.seed}, ${args.seconds} s for each of ${args.only.join(', ')}\n`);
  const runs = args.only.map(async (name) => {
    const started = Date.now();
    const distinct = new Map();
    const stopped = { count: 0, iterations: [] };
    const result = await supervise({
      harness: HARNESSES[name], seed: args.seed, seconds: args.seconds, iterations: args.iterations, hangMs: args.hangMs,
      options: options(args),
      onFinding: (f) => {
        if (f.kind === 'skipped') return;
        // A reading its time limit ended: the record the limit gives, no fault.
        if (f.kind === 'stopped') {
          stopped.count += 1;
          if (stopped.iterations.length < 20) stopped.iterations.push(f.iteration);
          return;
        }
        const key = signature(f);
        const seen = distinct.get(key);
        if (seen) {
          seen.count += 1;
          if (seen.iterations.length < 20) seen.iterations.push(f.iteration);
          return;
        }
        const known = knownFor(f);
        const entry = { finding: f, count: 1, known, iterations: [f.iteration] };
        distinct.set(key, entry);
        if (f.input || f.kind === 'hang' || f.kind === 'crash') entry.file = saveInput(saveDir, f);
        process.stdout.write(`fuzz: ${name}: ${known ? `known (${known.id})` : 'NEW'} ${f.kind} in ${f.fn} at iteration ${f.iteration}: ` +
          `${String(f.message).split('\n')[0].slice(0, 200)}\n`);
      },
    });
    return { name, result, distinct, stopped, seconds: (Date.now() - started) / 1000 };
  });
  const done = await Promise.all(runs);
  let fresh = 0;
  for (const { name, result, distinct, stopped, seconds } of done) {
    const faults = result.findings.filter((f) => f.kind !== 'skipped' && f.kind !== 'stopped').length;
    process.stdout.write(`\n== ${name}: ${result.iterations} iterations in ${Math.round(seconds)} s, ` +
      `${faults} finding(s), ${distinct.size} distinct, ${result.restarts} worker restart(s)\n`);
    if (stopped.count) {
      process.stdout.write(`  ${stopped.count} reading(s) ended by pdfLines's time limit, with its record, at iterations ` +
        `${stopped.iterations.join(' ')}${stopped.count > stopped.iterations.length ? ' …' : ''}\n`);
    }
    for (const { finding: f, count, known, file, iterations } of distinct.values()) {
      if (!known) fresh += 1;
      process.stdout.write(`  ${known ? `known ${known.id}` : 'NEW'}: ${f.kind} in ${f.fn}, ${count} time(s), at iterations ${iterations.join(' ')}${count > iterations.length ? ' …' : ''}\n` +
        `    ${String(f.message).split('\n')[0].slice(0, 300)}\n` +
        `    replay: node tests/js/fuzz/lib/run.js --seed ${args.seed} --only ${name} --replay ${f.iteration}${args.rawLines ? ' --raw-lines' : ''}\n` +
        (file ? `    input: ${file}\n` : ''));
    }
  }
  process.stdout.write(`\nfuzz: seed ${args.seed}: ${fresh} new distinct finding(s)\n`);
  return fresh ? 1 : 0;
}

main().then((code) => process.exit(code), (err) => {
  process.stderr.write(`fuzz: ${err && err.stack}\n`);
  process.exit(2);
});
