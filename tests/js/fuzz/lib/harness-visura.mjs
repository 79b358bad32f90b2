// Reading a visura from mutated PDFs and mutated lines. pdfLines reads or rejects with its coded
// record, and ends within its time limit (pdf.js parses in a worker thread, as in the page, so the
// limit can end a runaway reading); readVisura never throws and always gives a reading of its shape.
import { createRequire } from 'node:module';
import { pdfLines, readVisura, sameKind } from '../../../../web/core/owners.js';
import { threadReader } from './pdf-reader.mjs';

const require = createRequire(import.meta.url);
const { makeVisura, sampleRecords } = require('../../../../tools/agency/visure.js');
const { mutateBytes, mutateLines } = require('./mutate.js');
const { skippedBy } = require('./known.js');
const { timed, timedAsync, textRecord, listOf, brief, describeError, signature, isText } = require('./checks.js');

const KINDS = new Set(['', 'current', 'historySummary', 'historyFull', 'history']);
const CODE = /^(?:[A-Z]{6}[0-9LMNPQRSTUV]{2}[A-Z][0-9LMNPQRSTUV]{2}[A-Z][0-9LMNPQRSTUV]{3}[A-Z]|\d{11})$/;
/** pdfLines's time limit in the harness: shorter than the application's, so that runaway files cost little. */
export const PDF_LIMIT_MS = 2000;
/** How long past its limit a reading may take to end before it counts as a hang. */
export const PDF_MARGIN_MS = 3000;
/** How a reading stopped for its time says so. */
const STOPPED = /^PDF cannot be read: reading it took longer than /;

/**
 * The visure the simulated agency draws, made with a fixed clock: pdf-lib stamps the time into the
 * file, and the bytes must be the same at every run for a seed to replay.
 */
async function sampleVisure() {
  const RealDate = globalThis.Date;
  const fixed = RealDate.UTC(2026, 11, 4, 10, 0, 0);
  class FixedDate extends RealDate {
    constructor(...args) {
      if (args.length) super(...args);
      else super(fixed);
    }

    static now() {
      return fixed;
    }
  }
  globalThis.Date = FixedDate;
  try {
    const out = [];
    for (const name of Object.keys(sampleRecords).sort()) {
      for (const kind of ['current', 'historySummary', 'historyFull', 'map', 'subject']) {
        if (kind === 'subject' && name !== 'milano' && name !== 'padova') continue;
        out.push({ name: `${name}-${kind}`, bytes: new Uint8Array(await makeVisura(kind, sampleRecords[name])) });
      }
    }
    return out;
  } finally {
    globalThis.Date = RealDate;
  }
}

/**
 * A line as pdfLines can give it: fragments without outer blanks, blank runs made one blank, a tab
 * between columns and at the start of a line in the right part, never an empty line.
 */
function asPdfLine(line) {
  const lead = line.startsWith('\t') ? '\t' : '';
  const columns = line.split('\t').map((c) => c.replace(/[^\S\t]+/g, ' ').trim()).filter(Boolean);
  return columns.length ? lead + columns.join('\t') : '';
}

function readingProblem(r, lines) {
  const problem = textRecord(r, ['title', 'kind'], { owners: () => null, deeds: () => null, incomplete: () => null });
  if (problem) return problem;
  if (!KINDS.has(r.kind)) return `kind ${brief(r.kind)}`;
  if ((r.title === '') !== (r.kind === '')) return `title ${brief(r.title)} with kind ${brief(r.kind)}`;
  if (r.title && !lines.some((l) => isText(l) && l.trim() === r.title)) return 'the title is none of the lines';
  if (typeof r.incomplete !== 'boolean') return `incomplete is ${brief(r.incomplete)}`;
  return listOf(r.owners, (o) => textRecord(o, ['name', 'birth', 'code', 'right']) ||
    (o.code === '' || CODE.test(o.code) ? null : `code ${brief(o.code)}`)) ||
    listOf(r.deeds, (d) => (isText(d) ? null : `deed ${brief(d)} is not text`));
}

/** What is wrong with the way pdfLines failed, or null: every failure is an Error with its code and words. */
function failureProblem(error) {
  if (!(error instanceof Error)) return `rejected with a non-Error: ${describeError(error)}`;
  if (error.code !== 'PDF_UNREADABLE') return `rejected with code ${brief(error.code)}: ${describeError(error)}`;
  if (!/^PDF cannot be read: \S/.test(error.message)) return `rejected with the words ${brief(error.message)}`;
  return null;
}

export async function setup(options = {}) {
  // pdf.js tells every oddity of a broken file on the console; the harness judges the outcome instead.
  const pdfjs = threadReader();
  const visure = await sampleVisure();
  const lines = [];
  for (const v of visure) lines.push(await pdfLines(pdfjs, v.bytes));
  const pdfLimitMs = options.pdfLimitMs || PDF_LIMIT_MS;
  return {
    pdfjs,
    visure,
    files: visure.map((v) => v.bytes),
    lines,
    seen: new Set(),
    slowMs: options.slowMs || 1000,
    pdfLimitMs,
    pdfMs: Math.max(options.pdfMs || 0, pdfLimitMs + PDF_MARGIN_MS),
    rawLines: Boolean(options.rawLines),
    skipKnown: Boolean(options.skipKnown),
    maxLine: options.maxLine || 60000,
  };
}

export async function iteration(ctx, rng) {
  const findings = [];
  const trail = [];
  const add = (f, input) => {
    const finding = { ...f, mutations: trail.join(' ') };
    const key = signature({ ...finding, harness: 'harness-visura' });
    if (!ctx.seen.has(key)) {
      ctx.seen.add(key);
      finding.input = input();
    } else finding.repeat = true;
    findings.push(finding);
  };

  const readLines = (lines, input) => {
    ctx.doing('readVisura');
    const run = timed(() => readVisura(lines));
    if (run.error !== undefined) add({ kind: 'throw', fn: 'readVisura', message: describeError(run.error), stack: run.error && run.error.stack }, input);
    else {
      const problem = readingProblem(run.value, lines);
      if (problem) add({ kind: 'shape', fn: 'readVisura', message: problem }, input);
      else if (typeof sameKind(run.value.kind, rng.pick(['current', 'historySummary', 'historyFull', 'map'])) !== 'boolean') {
        add({ kind: 'shape', fn: 'sameKind', message: 'not a boolean' }, input);
      }
    }
    if (run.ms > ctx.slowMs) add({ kind: 'slow', fn: 'readVisura', message: `took ${Math.round(run.ms)} ms` }, input);
  };

  if (rng.chance(0.5)) {
    const base = rng.pick(ctx.visure);
    const bytes = mutateBytes(rng, base.bytes, ctx.files, trail);
    const input = () => ({ fn: 'pdfLines', base: base.name, base64: Buffer.from(bytes).toString('base64') });
    const known = ctx.skipKnown && skippedBy('harness-visura', 'pdfLines', bytes);
    if (known) return [{ kind: 'skipped', fn: 'pdfLines', message: known.id }];
    ctx.doing('pdfLines');
    const run = await timedAsync(() => pdfLines(ctx.pdfjs, bytes, { timeLimit: ctx.pdfLimitMs }), ctx.pdfMs);
    for (const failure of ctx.pdfjs.failures()) {
      add({ kind: 'crash', fn: 'pdfLines', message: `pdf.js's thread failed: ${describeError(failure)}` }, input);
    }
    if (run.unsettled) add({ kind: 'hang', fn: 'pdfLines', message: `not settled within ${ctx.pdfMs} ms (its limit is ${ctx.pdfLimitMs} ms)` }, input);
    else if (run.error !== undefined) {
      const problem = failureProblem(run.error);
      if (problem) add({ kind: 'throw', fn: 'pdfLines', message: problem }, input);
      // Not a fault: the limit did its work. Told, so that a long run says how often pdf.js ran away.
      else if (STOPPED.test(run.error.message)) findings.push({ kind: 'stopped', fn: 'pdfLines', message: run.error.message });
    } else if (!Array.isArray(run.value) || !run.value.every(isText)) {
      add({ kind: 'shape', fn: 'pdfLines', message: `not a list of lines: ${brief(run.value)}` }, input);
    } else {
      readLines(run.value, input);
    }
  } else {
    const i = rng.below(ctx.lines.length);
    const mutated = mutateLines(rng, ctx.lines[i], ctx.lines, trail, ctx.maxLine);
    const lines = ctx.rawLines ? mutated : mutated.map(asPdfLine).filter(Boolean);
    const known = ctx.skipKnown && skippedBy('harness-visura', 'readVisura', lines);
    if (known) return [{ kind: 'skipped', fn: 'readVisura', message: known.id }];
    readLines(lines, () => ({ fn: 'readVisura', base: ctx.visure[i].name, lines }));
  }
  return findings;
}

export async function teardown(ctx) {
  await ctx.pdfjs.close();
}
