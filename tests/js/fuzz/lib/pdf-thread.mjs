// The thread in which pdf-reader.mjs has pdf.js parse: pdf.js's own worker, on this thread's port.
import { parentPort } from 'node:worker_threads';
import { WorkerMessageHandler } from 'pdfjs-dist/legacy/build/pdf.worker.mjs';

WorkerMessageHandler.initializeFromPort(parentPort);
