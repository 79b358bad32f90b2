// Acting on the main window as a person would, through WebDriver: finding elements by CSS,
// clicking and typing into them, pressing at a point of the window, and screenshots kept in the
// run's output folder (ZOLVIRA_TEST_OUT, else /tmp/shots).

import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';

import { waitFor } from './webdriver.mjs';

export { waitFor };

const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
export const KEY = Object.freeze({ ENTER: '\uE007', ESCAPE: '\uE00C', TAB: '\uE004' });
export const SHOTS = process.env.ZOLVIRA_TEST_OUT || '/tmp/shots';

/**
 * The operations on one launched application (`launchPortalApp`'s `app`).
 * @param {{driver: {request: Function}, session: {id: string, screenshot: Function, execute: Function}}} app
 * @param {string} prefix the start of every screenshot's file name
 */
export function uiOf(app, prefix) {
  const { driver, session } = app;
  const at = (suffix) => `/session/${session.id}${suffix}`;
  const request = (method, suffix, body) => driver.request(method, at(suffix), body);
  let shots = 0;

  // Shown: in the page, with a box, and neither it nor an ancestor hidden from sight. Worked out
  // in the page: the driver's own test counts nothing inside an open modal dialog as shown.
  const VISIBLE = `const visible = (e) => e.isConnected && e.getClientRects().length > 0
      && getComputedStyle(e).visibility !== 'hidden';`;

  /** The first shown element matching `selector` whose text holds `words` (any text when empty). */
  async function firstShown(selector, words = '') {
    const found = await session.execute(`${VISIBLE}
      return [...document.querySelectorAll(arguments[0])]
        .find((e) => visible(e) && (!arguments[1] || e.innerText.includes(arguments[1]))) ?? null;`, [selector, words]);
    return found ? { element: found[ELEMENT] } : null;
  }

  /** Whether an element that matches is shown (false when none matches). */
  const shown = async (selector) => Boolean(await firstShown(selector));

  const elementOf = (target) => (typeof target === 'string' ? ui.find(target) : target);

  const ui = {
    /** The first element shown that matches `selector` (`{element}`), waiting until there is one. */
    async find(selector, { limit = 20000 } = {}) {
      return waitFor(() => firstShown(selector), { limit, every: 100, what: `"${selector}" to be shown` });
    },
    shown,
    /** Waits until `selector` is shown, or with `{gone: true}` until nothing matching is shown. */
    async waitShown(selector, { gone = false, limit = 20000 } = {}) {
      await waitFor(async () => (await shown(selector)) !== gone,
        { limit, every: 100, what: `"${selector}" to be ${gone ? 'hidden' : 'shown'}` });
    },
    /** Waits until the dialog `id` is open, or with `{closed: true}` until it is not. */
    async waitDialog(id, { closed = false, limit = 20000 } = {}) {
      await waitFor(async () => (await session.execute('return Boolean(document.getElementById(arguments[0])?.open)', [id])) !== closed,
        { limit, every: 100, what: `the dialog ${id} to ${closed ? 'close' : 'open'}` });
    },
    /** Clicks the element shown that matches a selector, or an element found before. */
    async click(target) {
      const found = await elementOf(target);
      await request('POST', `/element/${found.element}/click`, {});
      return found;
    },
    /** The first shown element matching `selector` whose text contains `words`. */
    async findByText(selector, words, { limit = 20000 } = {}) {
      return waitFor(() => firstShown(selector, words), { limit, every: 100, what: `"${selector}" with the words "${words}"` });
    },
    /** Types into the element (a click first puts the keyboard there, as a person would). */
    async type(target, text) {
      const found = await ui.click(target);
      await request('POST', `/element/${found.element}/value`, { text });
      return found;
    },
    /** Empties a field. */
    async clear(target) {
      await request('POST', `/element/${(await elementOf(target)).element}/clear`, {});
    },
    /** The shown text of an element (its innerText: the driver's own reads nothing inside a modal dialog). */
    async text(target) {
      const found = await elementOf(target);
      return session.execute('return arguments[0].innerText.trim()', [{ [ELEMENT]: found.element }]);
    },
    /** An attribute of an element (null when missing); the element need not be shown. */
    async attribute(selector, name) {
      return session.execute('const e = document.querySelector(arguments[0]); return e ? e.getAttribute(arguments[1]) : null;',
        [selector, name]);
    },
    /** Presses the left button at a point of the window's page (CSS pixels from its top left). */
    async pressAt(x, y) {
      await request('POST', '/actions', {
        actions: [{
          type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
          actions: [
            { type: 'pointerMove', duration: 0, origin: 'viewport', x: Math.round(x), y: Math.round(y) },
            { type: 'pointerDown', button: 0 },
            { type: 'pause', duration: 60 },
            { type: 'pointerUp', button: 0 },
          ],
        }],
      });
      await request('DELETE', '/actions');
    },
    /**
     * Takes a screenshot into SHOTS after a short pause (the driver's picture lags behind the
     * page by a frame or two, and fades take a moment); answers the file's path.
     */
    async shot(name) {
      await settle();
      mkdirSync(SHOTS, { recursive: true });
      shots += 1;
      const file = path.join(SHOTS, `${prefix}-${String(shots).padStart(2, '0')}-${name}.png`);
      writeFileSync(file, await session.screenshot());
      return file;
    },
    /** The texts of the cells of each row of the tables of results, by registry. */
    async tableRows() {
      return session.execute(`const out = {};
        for (const table of document.querySelectorAll('#tables table.results-table')) {
          out[table.dataset.registry] = [...table.tBodies[0].rows].map((row) => ({
            key: row.dataset.key, selected: row.getAttribute('aria-selected') === 'true',
            cells: [...row.cells].map((cell) => cell.textContent.trim()),
          }));
        }
        out.head = [...document.querySelectorAll('#tables table.results-table')].map((t) =>
          [...t.tHead.rows[0].cells].map((c) => c.textContent.trim()));
        return out;`);
    },
  };
  return ui;
}

/** Clicks "Iniziamo" when the welcome of the first launch shows (it comes after the opening). */
export async function dismissWelcome(ui) {
  await ui.waitDialog('welcome-dialog', { limit: 15000 });
  await ui.click('#welcome-start');
  await ui.waitDialog('welcome-dialog', { closed: true });
}

/**
 * A short pause before a screenshot, so that a dialog's or a message's own fade has ended and
 * the picture shows the state reached. Never part of what a test checks.
 */
export const settle = (ms = 450) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * How much of the first shown canvas matching `selector` is drawn: its size in pixels and the
 * pixels that are neither transparent nor near white.
 */
export function inkOf(session, selector) {
  return session.execute(`const canvas = [...document.querySelectorAll(arguments[0])].find((c) => c.width && c.height);
    if (!canvas) return { width: 0, height: 0, inked: 0 };
    const { width, height } = canvas;
    const data = canvas.getContext('2d').getImageData(0, 0, width, height).data;
    let inked = 0;
    for (let i = 0; i < data.length; i += 4) {
      if (data[i + 3] > 0 && (data[i] < 200 || data[i + 1] < 200 || data[i + 2] < 200)) inked += 1;
    }
    return { width, height, inked };`, [selector]);
}

// ---- reading an XLSX workbook: its own XML parts, taken out with unzip

const ENTITIES = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };
const unescapeXml = (text) => text.replace(/&(#x[0-9a-f]+|#\d+|\w+);/gi, (whole, name) => {
  if (name[0] === '#') return String.fromCodePoint(name[1].toLowerCase() === 'x' ? parseInt(name.slice(2), 16) : Number(name.slice(1)));
  return ENTITIES[name] ?? whole;
});
/** The text of every <t> inside a piece of XML, joined (a rich string has one per run). */
const textsIn = (xml) => [...xml.matchAll(/<t(?:\s[^>]*)?>([\s\S]*?)<\/t>/g)].map((m) => unescapeXml(m[1])).join('');

/** The column index of a cell reference ("C7" → 2). */
function columnOf(ref) {
  let n = 0;
  for (const ch of /^[A-Z]+/.exec(ref)[0]) n = n * 26 + (ch.charCodeAt(0) - 64);
  return n - 1;
}

/**
 * The sheets of a workbook in their order, each `{ name, rows }`: strings as text, numbers as
 * numbers, booleans as booleans; a cell not written is missing from its row (undefined).
 * @param {string} file
 */
export function readXlsx(file) {
  const part = (name) => {
    try {
      return execFileSync('unzip', ['-p', file, name], { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 });
    } catch (failure) {
      throw new Error(`${path.basename(file)}: no part ${name} (${failure.message})`);
    }
  };
  const workbook = part('xl/workbook.xml');
  const relations = part('xl/_rels/workbook.xml.rels');
  const targets = Object.fromEntries([...relations.matchAll(/<Relationship\s[^>]*>/g)].map(([tag]) => [
    /\bId="([^"]+)"/.exec(tag)[1], /\bTarget="([^"]+)"/.exec(tag)[1],
  ]));
  let shared = [];
  if (/sharedStrings\.xml/.test(relations)) {
    shared = [...part('xl/sharedStrings.xml').matchAll(/<si>([\s\S]*?)<\/si>/g)].map((m) => textsIn(m[1]));
  }
  return [...workbook.matchAll(/<sheet\s[^>]*>/g)].map(([tag]) => {
    const name = unescapeXml(/\bname="([^"]*)"/.exec(tag)[1]);
    const target = targets[/\br:id="([^"]+)"/.exec(tag)[1]].replace(/^\/?(xl\/)?/, 'xl/');
    const rows = [];
    for (const [, attributes, body] of part(target).matchAll(/<row\b([^>]*)>([\s\S]*?)<\/row>/g)) {
      const row = [];
      for (const [, cellAttributes, inner] of body.matchAll(/<c\b([^>]*?)(?:\/>|>([\s\S]*?)<\/c>)/g)) {
        const ref = /\br="([A-Z]+\d+)"/.exec(cellAttributes)[1];
        const type = /\bt="(\w+)"/.exec(cellAttributes)?.[1] ?? 'n';
        const raw = /<v>([\s\S]*?)<\/v>/.exec(inner ?? '')?.[1];
        let value;
        if (type === 's') value = shared[Number(raw)];
        else if (type === 'inlineStr') value = textsIn(inner ?? '');
        else if (type === 'str') value = unescapeXml(raw ?? '');
        else if (type === 'b') value = raw === '1';
        else value = raw === undefined ? undefined : Number(raw);
        if (value !== undefined) row[columnOf(ref)] = value;
      }
      rows[Number(/\br="(\d+)"/.exec(attributes)[1]) - 1] = row;
    }
    return { name, rows: Array.from(rows, (row) => row ?? []) };
  });
}
