// A seeded stand-in for the sample shell, for the archive and session tests: the page loads
// the sample shell as usual, but through a small module served in its place that fills the
// archive first (searches, visure and their PDFs), answers chosen commands as a test says,
// notes every command sent and lets a test play shell events.

import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { PDFDocument, StandardFonts, rgb } from 'pdf-lib';
import { startServer, SAMPLE } from './server.mjs';
import { launch, openPage, openFrame } from './browser.mjs';

const SEEDED_SHELL = `
import { createSampleShell as createReal } from './real-sample-shell.js';

export async function createSampleShell(options = {}) {
  const seed = window.__testSeed ?? {};
  const real = createReal({ ...options, session: seed.session ?? 'login' });
  if (seed.searches) await real.invoke('data_write', { name: 'searches.json', content: JSON.stringify(seed.searches) });
  if (seed.visure) await real.invoke('data_write', { name: 'visure.json', content: JSON.stringify(seed.visure) });
  for (const [id, base64] of Object.entries(seed.pdfs ?? {})) await real.invoke('visura_store', { id, base64 });
  const credentials = { username: null, rejected: false, ...(seed.credentials ?? {}) };
  const calls = [];
  const answers = { ...(seed.answers ?? {}) };
  const handlers = new Map();
  window.__shellCalls = calls;
  window.__shellAnswers = answers;
  window.__shellEmit = (event, payload) => {
    for (const handler of [...(handlers.get(event) ?? [])]) handler({ payload });
  };
  return {
    version: seed.version ?? real.version,
    async invoke(command, args = {}) {
      calls.push({ command, args: JSON.parse(JSON.stringify(args ?? {})) });
      if (Object.hasOwn(answers, command)) {
        const answer = answers[command];
        if (answer.error) throw answer.error;
        if (answer.never) return new Promise(() => {});
        return answer.result;
      }
      if (command === 'credentials_status') return { ...credentials };
      if (command === 'credentials_save') credentials.username = args.username;
      if (command === 'credentials_forget') credentials.username = null;
      return real.invoke(command, args);
    },
    listen(event, handler) {
      if (!handlers.has(event)) handlers.set(event, new Set());
      handlers.get(event).add(handler);
      const stop = real.listen(event, handler);
      return () => { handlers.get(event).delete(handler); stop(); };
    },
  };
}
`;

/** Serves the interface with the seeded shell standing in for the sample shell. */
export async function startSeededServer() {
  const real = await readFile(path.join(SAMPLE, 'sample-shell.js'), 'utf8');
  return startServer({ overrides: { '/sample/sample-shell.js': SEEDED_SHELL, '/sample/real-sample-shell.js': real } });
}

/**
 * A PDF of fictitious pages, as Base64.
 * @param {{pages?: number, width?: number, height?: number, heading?: string}} [shape]
 */
export async function makePdf({ pages = 1, width = 595, height = 842, heading = 'Visura per immobile' } = {}) {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  const bold = await doc.embedFont(StandardFonts.HelveticaBold);
  for (let n = 1; n <= pages; n += 1) {
    const page = doc.addPage([width, height]);
    page.drawText('Agenzia delle Entrate', { x: 40, y: height - 50, size: 10, font, color: rgb(0.3, 0.3, 0.3) });
    page.drawText(heading, { x: 40, y: height - 80, size: 16, font: bold });
    page.drawText('Situazione degli atti informatizzati al 16/12/2026', { x: 40, y: height - 100, size: 9, font });
    for (let line = 0; line < 24; line += 1) {
      const y = height - 140 - line * 22;
      if (y < 60) break;
      page.drawRectangle({ x: 40, y, width: width - 80 - (line % 5) * 40, height: 6, color: rgb(0.86, 0.86, 0.86) });
    }
    page.drawText(`Pagina ${n} di ${pages}`, { x: width - 110, y: 30, size: 8, font });
  }
  return Buffer.from(await doc.save()).toString('base64');
}

const KEY = (sheet, parcel, sub = '') => `F|MI|MILANO||${sheet}|${parcel}|${sub}`;

/** A visura record as the archive keeps it (fictitious property and owners). */
export function visuraRecord({ id, kind = 'current', sheet = '100', parcel = '20', sub = '3', at = '2026-12-16T11:00:00.000Z', owners = [] }) {
  const label = `MILANO (MI) fg. ${sheet} part. ${parcel}${sub ? ` sub. ${sub}` : ''}`;
  return {
    id, key: KEY(sheet, parcel, sub), kind, at, label,
    property: { registry: 'F', municipality: 'MILANO', provinceCode: 'MI', section: '', sheet, parcel, sub },
    owners, deeds: [], incomplete: false,
  };
}

export const OWNERS = [
  { name: 'VERDI LUCIA', birth: '', code: 'VRDLCU70A41F205X', right: 'Proprieta\' per 1/2' },
  { name: 'NERI PAOLO', birth: '', code: 'NREPLA68B12F205Y', right: 'Proprieta\' per 1/2' },
];

/** A kept search by property (its result with a few units). */
export function searchEntry({ sheet = '100', parcel = '20', at = '2026-12-15T09:00:00.000Z', units = 2 } = {}) {
  const query = { office: 'MILANO#MI', municipality: 'F205#MILANO', registry: 'F', section: '', sheet, parcel, sub: '', open: false };
  const title = `MILANO (MI) fg. ${sheet} part. ${parcel}`;
  const properties = Array.from({ length: units }, (_, i) => ({
    registry: 'F', provinceCode: 'MI', provinceName: 'MILANO', municipality: 'MILANO', section: '', sheet, parcel,
    sub: String(i + 1), address: 'MILANO(MI) VIA DELLE PROVE n. 1', category: 'A/3', class: '2', size: '5 vani', income: '500,00',
  }));
  return {
    key: `property|MILANO#MI|F205#MILANO|F||${sheet}|${parcel}|`,
    label: title,
    at,
    result: { mode: 'property', registries: ['F'], query, title, subjects: [], properties, suppressed: 0, at },
  };
}

/**
 * Opens the frame over the seeded shell.
 * @param {import('playwright-core').Browser} browser
 * @param {string} url
 * @param {object} seed what the shell starts with: searches, visure, pdfs, session, credentials, answers, version
 * @param {object} [options] as openPage takes them, and `prepare` (the context) run before the page opens
 */
export async function openSeeded(browser, url, seed, { prepare = null, ...options } = {}) {
  // The welcome of the first launch is out of the way unless a test asks for it.
  const opened = await openPage(browser, { storage: { 'zolvira-welcomed': '1' }, ...options });
  await opened.context.addInitScript((value) => { window.__testSeed = value; }, seed);
  if (prepare) await prepare(opened.context);
  await openFrame(opened.page, url);
  return opened;
}

/** The commands the page sent, optionally only those of one name. */
export async function callsOf(page, command) {
  const calls = await page.evaluate(() => window.__shellCalls);
  return command ? calls.filter((call) => call.command === command) : calls;
}

/** Makes the shell answer a command with a result, or fail it with an error record. */
export async function answer(page, command, outcome) {
  await page.evaluate(([name, value]) => {
    if (value === null) delete window.__shellAnswers[name];
    else window.__shellAnswers[name] = value;
  }, [command, outcome]);
}

export { launch };
