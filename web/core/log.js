// The activity log: what the application asked of the portal, for whoever has to look
// into a failure. It says what was searched, never who.

/** Payload fields that may appear in a job line, in this order of preference. */
export const SEARCHED = [
  'office', 'municipality', 'provinceCode', 'registry', 'section', 'sheet', 'parcel', 'sub',
  'kind', 'reuse', 'registries',
];

export const LOG_MAX = 500;

// A fiscal code or an eleven-digit number can reach a line inside an error message or a
// path written by the portal; the log never keeps who was searched.
const PERSON_CODE = /\b[A-Z]{6}[0-9LMNPQRSTUV]{2}[A-Z][0-9LMNPQRSTUV]{2}[A-Z][0-9LMNPQRSTUV]{3}[A-Z]\b/gi;
const NUMBER_CODE = /(?<![\d.,])\d{11}(?![\d.,])/g;

/** @param {string} text */
export function scrub(text) {
  return String(text).replace(PERSON_CODE, '[codice]').replace(NUMBER_CODE, '[codice]');
}

const present = (value) =>
  value !== undefined && value !== null && value !== '' && !(Array.isArray(value) && value.length === 0);

const written = (value) => (Array.isArray(value) ? value.join(',') : String(value));

/**
 * The line of a job sent to the engine.
 * @param {string} service @param {string} kind @param {object} [payload]
 */
export function jobLine(service, kind, payload) {
  const own = payload && typeof payload === 'object' ? payload : {};
  const property = own.property && typeof own.property === 'object' ? own.property : {};
  const fields = { ...property, ...own };
  const searched = Object.entries(fields)
    .filter(([name, value]) => SEARCHED.includes(name) && present(value))
    .map(([name, value]) => `${name}=${written(value)}`)
    .join(' ');
  return scrub(`${service ?? ''} ${kind ?? ''} ${searched}`.trim());
}

/**
 * The line of a job's outcome.
 * @param {string} kind @param {number} ms @param {unknown} [error] absent or null on success
 */
export function outcomeLine(kind, ms, error) {
  const failed = error !== undefined && error !== null;
  const code = failed ? (typeof error === 'object' && error.code) || 'ERROR' : 'ok';
  let line = `${kind} ${code}, ${Math.round(ms)} ms`;
  const message = !failed ? '' : typeof error === 'string' ? error : error.message;
  if (message) line += `: ${message}`;
  return scrub(line);
}

/**
 * The line of one request of the engine (a request note).
 * @param {{method: string, path: string, fields?: string[], ms: number, size?: number, page?: string, error?: string}} note
 */
export function requestLine(note) {
  let line = `  ${note.method} ${note.path}`;
  if (Array.isArray(note.fields) && note.fields.length) line += ` [${note.fields.join(', ')}]`;
  line += ` ${note.ms} ms, `;
  line += note.error !== undefined ? note.error : `${note.size}: ${note.page ?? ''}`;
  return scrub(line);
}

const two = (n) => String(n).padStart(2, '0');

/** Local date and time as "YYYY-MM-DD HH:MM:SS". @param {Date} date */
export function localStamp(date) {
  return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())} ` +
    `${two(date.getHours())}:${two(date.getMinutes())}:${two(date.getSeconds())}`;
}

/**
 * A new log with the line added, the oldest lines dropped beyond `max`.
 * @param {{at: string, text: string}[]} log @param {string} text @param {Date} [now] @param {number} [max]
 */
export function addLine(log, text, now = new Date(), max = LOG_MAX) {
  const lines = Array.isArray(log) ? log : [];
  return [...lines, { at: localStamp(now), text }].slice(-max);
}

/** The whole log as text, one line each. @param {{at: string, text: string}[]} log */
export function logText(log) {
  return (Array.isArray(log) ? log : []).map((line) => `${line.at} ${line.text}`).join('\n');
}
