// pdf.js under Node with its parsing in a worker thread, as in the page, where it parses in a web
// worker. pdf.js's legacy build otherwise parses on the calling thread through a fake worker that
// lets no timer run in the middle of a long step, so pdfLines's time limit could only take effect
// when the step was over (57 s for one hostile file). Here the calling thread keeps its timers:
// the limit fires on time and ending the reading's PDFWorker terminates its thread.
//
//   const pdfjs = threadReader();   // then pdfLines(pdfjs, bytes) as with pdf.js itself
import { Worker } from 'node:worker_threads';
import * as pdfjs from 'pdfjs-dist/legacy/build/pdf.mjs';

const THREAD = new URL('./pdf-thread.mjs', import.meta.url);

/** A port of the kind pdf.js's MessageHandler uses (messages as events with `data`) over a thread. */
function portOf(thread) {
  const forwards = new Map();
  const remove = (listener) => {
    const forward = forwards.get(listener);
    if (forward) thread.off('message', forward);
    forwards.delete(listener);
  };
  return {
    postMessage: (message, transfer) => (transfer ? thread.postMessage(message, transfer) : thread.postMessage(message)),
    addEventListener(type, listener, options = {}) {
      if (type !== 'message') return;
      const forward = (data) => listener({ data });
      forwards.set(listener, forward);
      thread.on('message', forward);
      options.signal?.addEventListener('abort', () => remove(listener), { once: true });
    },
    removeEventListener: (type, listener) => remove(listener),
  };
}

/** Heap bound of one reading's thread: a file that makes pdf.js build something huge ends its thread, not the process. */
const THREAD_HEAP_MB = 1024;

/**
 * A PDF reader for pdfLines: pdf.js's getDocument, and a PDFWorker whose parsing runs in a thread.
 * A thread whose documents were all released when its PDFWorker ends is kept for the next reading
 * (starting one costs about 150 ms); a thread still busy, as after a reading stopped for its time,
 * is terminated.
 * @param {{verbosity?: number}} [options] pdf.js's verbosity (errors only by default)
 * @returns {{getDocument: Function, PDFWorker: typeof pdfjs.PDFWorker, failures: () => Error[], threads: () => number,
 *   close: () => Promise<void>}}
 */
export function threadReader({ verbosity = pdfjs.VerbosityLevel.ERRORS } = {}) {
  let spare = null;
  const running = new Set();
  const failures = [];

  /** A thread that runs pdf.js's worker; `alive` until it exits. */
  function startThread() {
    const thread = new Worker(THREAD, { resourceLimits: { maxOldGenerationSizeMb: THREAD_HEAP_MB } });
    thread.alive = true;
    // A thread that fails leaves its reading to the time limit and is never used again; its
    // failure is kept for the caller to tell (`failures`).
    thread.on('error', (error) => {
      thread.alive = false;
      failures.push(error);
    });
    thread.on('exit', () => { thread.alive = false; });
    return thread;
  }

  class ThreadWorker extends pdfjs.PDFWorker {
    constructor() {
      const thread = spare && spare.alive ? spare : startThread();
      spare = null;
      thread.ref();
      super({ port: portOf(thread), verbosity });
      this.thread = thread;
      /** Loading tasks on this worker not yet released. */
      this.open = new Set();
      running.add(thread);
    }

    destroy() {
      if (this.destroyed) return;
      super.destroy();
      const { thread } = this;
      running.delete(thread);
      if (this.open.size === 0 && thread.alive && !spare) {
        thread.unref();
        spare = thread;
      } else {
        thread.terminate();
      }
    }
  }

  function getDocument(options) {
    const task = pdfjs.getDocument({ ...options, verbosity });
    const { worker } = options;
    if (worker instanceof ThreadWorker) {
      // Released once pdf.js's own destroy has ended, which it does only when the thread answered.
      worker.open.add(task);
      const destroy = task.destroy.bind(task);
      task.destroy = async () => {
        await destroy();
        worker.open.delete(task);
      };
    }
    return task;
  }

  return {
    getDocument,
    PDFWorker: ThreadWorker,
    /** The failures of threads since the last call (a thread out of memory, an error in pdf.js's worker). */
    failures: () => failures.splice(0),
    /** The threads alive: those reading and the spare. */
    threads: () => [...running, spare].filter((t) => t && t.alive).length,
    /** Ends every thread. */
    async close() {
      const all = [...running, spare].filter(Boolean);
      spare = null;
      running.clear();
      await Promise.all(all.map((t) => t.terminate()));
    },
  };
}
