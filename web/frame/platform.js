// The adapter between the page and the native shell: it finds the shell's bridge, keeps small
// values in the page's storage, wires the PDF reader and creates the core with them.
// It is the only module that touches the bridge.

import { createCore } from '../core/core.js';
import { pdfLines, readVisura } from '../core/owners.js';

export const START_FAILED = 'L’app non si è avviata correttamente. Chiudila e riaprila.';

/** A failure of the adapter itself, with a code like every failure. */
export class PlatformError extends Error {
  /** @param {string} code @param {string} [message] */
  constructor(code, message = '') {
    super(message);
    this.name = 'PlatformError';
    this.code = code;
  }
}

const inPage = typeof window !== 'undefined' && typeof document !== 'undefined';

/**
 * Finds the shell's bridge in a window. On a development server (plain http with a port) a
 * sample shell stands in; anywhere else the page says it did not start, and loading stops.
 * @param {any} win
 * @param {() => Promise<{createSampleShell: Function}>} [loadSample]
 */
export async function locateShell(win, loadSample = () => import('../sample/sample-shell.js')) {
  if (win.__zolviraShell) return win.__zolviraShell;
  const { protocol, port } = win.location ?? {};
  if (protocol === 'http:' && port) {
    const { createSampleShell } = await loadSample();
    return createSampleShell({ fetch: win.fetch?.bind(win), base: new URL('../', import.meta.url).href });
  }
  const doc = win.document;
  if (doc) (doc.body ?? doc.documentElement).textContent = START_FAILED;
  throw new PlatformError('NO_SHELL', 'no shell bridge in this page');
}

/** The shell's bridge; null outside a page (under Node nothing is looked for). */
export const shell = inPage ? await locateShell(window) : null;

/** True on a Mac: the screens then use the command key. */
export const isMac = typeof navigator !== 'undefined' && /mac/i.test(navigator.platform ?? '');

/**
 * Small values kept as JSON in a storage; failures give the fallback or are ignored.
 * @param {() => Storage|undefined|null} getStorage
 */
export function createKv(getStorage) {
  return {
    get(name, fallback) {
      try {
        const text = getStorage()?.getItem(name);
        if (text === null || text === undefined) return fallback;
        return JSON.parse(text) ?? fallback;
      } catch {
        // Unreadable storage or bad JSON reads as nothing kept.
        return fallback;
      }
    },
    /** @returns {boolean} whether the value was kept across launches */
    set(name, value) {
      try {
        const storage = getStorage();
        if (!storage) return false;
        storage.setItem(name, JSON.stringify(value));
        return true;
      } catch {
        // No storage or storage full: the core keeps the value in memory for this launch.
        return false;
      }
    },
  };
}

/** The reading of a visura that could not be read: it is still filed. */
export const EMPTY_READING = Object.freeze({ title: '', kind: '', owners: [], deeds: [], incomplete: false });

/** @param {string} base64 */
export function base64Bytes(base64) {
  // The engine's own decoder where the browser has one; atob's text otherwise.
  if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(String(base64 ?? ''));
  const text = atob(String(base64 ?? ''));
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i += 1) bytes[i] = text.charCodeAt(i);
  return bytes;
}

/** Where the shell serves the archive's PDFs, by the visura's id alone (its own scheme). */
export const VISURA_PATH = '/visura/';

/**
 * The PDF of a visura of the archive as bytes. In the shell's own page they are read from its
 * scheme, with no Base64 on the way; elsewhere (a sample shell) through `visura_read`. Fails as
 * `visura_read` does: FILE_MISSING when it is no longer in the archive, FILE for a bad id.
 * @param {string} id
 * @param {object} [options]
 * @param {{invoke: Function}|null} [options.bridge]
 * @param {string|null} [options.page] the page's address; null when not served by the shell's scheme
 * @param {typeof fetch} [options.fetchBytes]
 * @returns {Promise<Uint8Array>}
 */
export async function visuraBytes(id, {
  bridge = shell,
  page = typeof location !== 'undefined' && location.protocol === 'zolvira:' ? location.href : null,
  fetchBytes = (url) => fetch(url, { cache: 'no-store' }),
} = {}) {
  if (!page) {
    if (!bridge) throw new PlatformError('NO_SHELL', 'no shell bridge in this page');
    return base64Bytes(await bridge.invoke('visura_read', { id }));
  }
  const path = VISURA_PATH + encodeURIComponent(String(id));
  const url = new URL(path, page);
  // "." and ".." are segments the address resolves away: no id can be spelled so.
  if (url.pathname !== path) throw new PlatformError('FILE', 'bad visura id');
  let answer;
  try {
    answer = await fetchBytes(url.href);
  } catch (failure) {
    throw new PlatformError('FILE', String(failure?.message ?? failure));
  }
  if (answer.status === 404) throw new PlatformError('FILE_MISSING', '');
  if (answer.status === 400) throw new PlatformError('FILE', 'bad visura id');
  if (!answer.ok) throw new PlatformError('FILE', `status ${answer.status}`);
  return new Uint8Array(await answer.arrayBuffer());
}

/** A PDF given as bytes, or as Base64 text. */
const pdfBytes = (source) => (source instanceof Uint8Array ? source : base64Bytes(source));

function pageLoader() {
  let loading = null;
  return () => {
    loading ??= import(new URL('../vendor/pdf.min.mjs', import.meta.url).href).then((pdfjs) => {
      pdfjs.GlobalWorkerOptions.workerSrc = new URL('../vendor/pdf.worker.min.mjs', import.meta.url).href;
      return pdfjs;
    });
    // A failed load is tried again next time rather than kept.
    loading.catch(() => { loading = null; });
    return loading;
  };
}

/**
 * The PDF functions over a PDF reader that is loaded on first use.
 * @param {object} options
 * @param {() => Promise<any>} options.loadPdfjs
 * @param {(width: number, height: number) => any} [options.makeCanvas]
 * @param {() => number} [options.pixelRatio]
 * @param {(...what: any[]) => void} [options.warn]
 */
export function createPdfTools({
  loadPdfjs,
  makeCanvas = (width, height) => Object.assign(document.createElement('canvas'), { width, height }),
  pixelRatio = () => (typeof window !== 'undefined' && window.devicePixelRatio) || 1,
  warn = (...what) => console.warn(...what),
}) {
  /** @param {Uint8Array|string} source the PDF's bytes, or its Base64 */
  async function openPdf(source) {
    const pdfjs = await loadPdfjs();
    return pdfjs.getDocument({ data: pdfBytes(source), isEvalSupported: false }).promise;
  }

  /** @param {Uint8Array|string} source the PDF's bytes, or its Base64 */
  async function readPdf(source) {
    try {
      const pdfjs = await loadPdfjs();
      return readVisura(await pdfLines(pdfjs, pdfBytes(source)));
    } catch (error) {
      warn('visura non leggibile', error);
      return { ...EMPTY_READING, owners: [], deeds: [] };
    }
  }

  async function readPdfPage(base64, width) {
    const doc = await openPdf(await base64());
    try {
      const page = await doc.getPage(1);
      const scale = (width / page.getViewport({ scale: 1 }).width) * (pixelRatio() || 1);
      const viewport = page.getViewport({ scale });
      const canvas = makeCanvas(Math.round(viewport.width), Math.round(viewport.height));
      await page.render({ canvasContext: canvas.getContext('2d'), viewport }).promise;
      return { canvas, count: doc.numPages };
    } finally {
      await doc.destroy();
    }
  }

  return { openPdf, readPdf, readPdfPage };
}

const pdfTools = createPdfTools({ loadPdfjs: pageLoader() });
export const { openPdf, readPdf, readPdfPage } = pdfTools;

/** The application's version as the shell reports it, or an empty text. */
export async function appVersion(bridge = shell) {
  try {
    const version = typeof bridge?.version === 'function' ? await bridge.version() : await bridge?.version;
    return typeof version === 'string' ? version : '';
  } catch {
    // The information screen then shows no version.
    return '';
  }
}

const noShell = () => Promise.reject(new PlatformError('NO_SHELL', 'no shell bridge in this page'));

/**
 * Creates the core of this window. The dialogs put `captcha` and `terms` into `ask`, possibly
 * after the core exists, so they are looked up at the moment of asking.
 * @param {{captcha?: Function, terms?: Function}} ask
 * @param {object} [options] the pieces to use instead of the page's own
 */
export function createDesktopCore(ask, {
  bridge = shell,
  storage = () => globalThis.localStorage,
  pdf = pdfTools,
  fetchJson = (url) => fetch(url).then((answer) => (answer.ok ? answer.json() : null)),
} = {}) {
  return createCore({
    shell: {
      invoke: (command, args) => (bridge ? bridge.invoke(command, args) : noShell()),
      listen: (event, handler) => (bridge ? bridge.listen(event, handler) : noShell()),
    },
    kv: createKv(storage),
    readPdf: pdf.readPdf,
    askCaptcha: async (image, wrong, label, service) =>
      (ask.captcha ? ask.captcha(image, wrong, label, service) : null),
    askTerms: async (terms) => (ask.terms ? ask.terms(terms) : false),
    bundledOffices: async () => fetchJson(new URL('../data/offices.json', import.meta.url).href),
  });
}
