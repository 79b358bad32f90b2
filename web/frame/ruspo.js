// Ruspo, the mole surveyor: his lines and his pictures. He speaks only while the user waits,
// when nothing is found, when something fails and on the first launch; never over data.

import { el } from './kit.js';

export const NOTHING_HERE = 'Qui non c’è niente: terreno libero.';

export const WAITING_LINES = Object.freeze([
  'Scavo negli archivi, ci vuole un attimo.',
  'Scavo tra le carte dell’Agenzia…',
  'Ancora qualche palata e ci sono.',
]);

/** The pictures of each pose; `digging` is one stroke of the shovel in four drawings. */
export const POSES = Object.freeze({
  empty: ['ruspo-empty'],
  error: ['ruspo-error'],
  hello: ['ruspo-hello'],
  head: ['ruspo-head'],
  digging: ['ruspo-dig-0', 'ruspo-dig-1', 'ruspo-digging', 'ruspo-dig-3'],
});

/** Where a picture of Ruspo is, relative to the page. @param {string} name */
export const ruspoSource = (name) => `img/ruspo/${name}.svg`;

let lastLine = -1;

/**
 * One of the waiting lines at random, never the one picked last.
 * @param {() => number} [random]
 */
export function waitingLine(random = Math.random) {
  let at = Math.floor(random() * WAITING_LINES.length) % WAITING_LINES.length;
  if (at === lastLine) at = (at + 1) % WAITING_LINES.length;
  lastLine = at;
  return WAITING_LINES[at];
}

/**
 * A picture of Ruspo, hidden from assistive technology: the words beside it say it all.
 * @param {string} pose
 */
export function ruspoPicture(pose) {
  const names = POSES[pose] ?? POSES.hello;
  return el('div', { className: pose === 'digging' ? 'ruspo-picture digging' : 'ruspo-picture', 'aria-hidden': 'true' },
    names.map((name) => el('img', { src: ruspoSource(name), alt: '', draggable: false })));
}

/**
 * Ruspo with his words: a line and, under it, a muted detail. `large` fills an empty place.
 * @param {{pose: string, line: string, detail?: string, large?: boolean}} what
 */
export function ruspoSays({ pose, line, detail = '', large = false }) {
  return el('div', {
    className: large ? 'ruspo-says large' : 'ruspo-says',
    dataset: { pose },
    role: pose === 'digging' ? 'status' : undefined,
  }, [
    ruspoPicture(pose),
    el('div', { className: 'ruspo-words' }, [
      el(large ? 'h2' : 'p', { className: 'ruspo-line', textContent: line }),
      detail && el('p', { className: 'ruspo-detail', textContent: detail }),
    ]),
  ]);
}
