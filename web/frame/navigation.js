// The history of places of the window and the keys that move between them. Pure: no page, no
// timers, so the way back can be tested as data.

/**
 * A place of the window: `view` ("map", "search" or "archive"), `mode` for the search
 * ("subject" or "property"), `from` (the name of the place it was opened from).
 * @typedef {{view: string, mode?: string, from?: string, scroll?: object, field?: string}} Place
 */

/**
 * Two places are the same when view and mode match; a missing mode counts as the empty text
 * and `from` does not count.
 * @param {Place|null|undefined} a @param {Place|null|undefined} b
 */
export function samePlace(a, b) {
  if (!a || !b) return false;
  return a.view === b.view && (a.mode ?? '') === (b.mode ?? '');
}

/**
 * The place shown and the places left, the last one on top, at most `limit` of them.
 * @param {Place} start
 * @param {number} [limit]
 */
export function createHistory(start, limit = 50) {
  let current = start;
  const left = [];
  return {
    get current() { return current; },
    get canGoBack() { return left.length > 0; },
    /** How many places can be gone back to. */
    get depth() { return left.length; },
    /**
     * Leaves the current place (remembered with how it looked) for `place`.
     * @param {Place} place @param {object} [kept] how the place left looks: `scroll`, `field`
     * @returns {boolean} false, with nothing changed, when `place` is the place shown
     */
    go(place, kept = {}) {
      if (samePlace(place, current)) return false;
      left.push({ ...current, ...kept });
      // The oldest place is forgotten, the start place included.
      if (left.length > limit) left.splice(0, left.length - limit);
      current = place;
      return true;
    },
    /** @returns {Place|null} the place left last, now current; null when none was left */
    back() {
      if (!left.length) return null;
      current = left.pop();
      return current;
    },
  };
}

/** The shortcuts by key (read in lower case): what each one does. */
export const SHORTCUTS = Object.freeze({
  1: 'map',
  2: 'search',
  3: 'archive',
  k: 'field',
  f: 'find',
  e: 'excel',
  p: 'print',
  '[': 'back',
  ',': 'settings',
});

/**
 * What a key press asks of the window, or null. Command on the Mac, Control elsewhere, never
 * with Option or Shift. The key right of P goes back whatever character it gives on the
 * keyboard in use ("[" in English, "è" in Italian), so its key code is read first.
 * @param {{key?: string, code?: string, metaKey?: boolean, ctrlKey?: boolean, altKey?: boolean, shiftKey?: boolean}} event
 * @param {boolean} mac
 * @returns {string|null}
 */
export function readShortcut(event, mac) {
  const command = mac ? event.metaKey : event.ctrlKey;
  if (!command || event.altKey || event.shiftKey) return null;
  if (event.code === 'BracketLeft') return 'back';
  const key = String(event.key ?? '').toLowerCase();
  return Object.hasOwn(SHORTCUTS, key) ? SHORTCUTS[key] : null;
}

/**
 * The key shortcut of a sidebar button for assistive technology, and its visible hint.
 * @param {string} digit @param {boolean} mac
 */
export function keyShortcut(digit, mac) {
  return mac
    ? { aria: `Meta+${digit}`, hint: `⌘${digit}` }
    : { aria: `Control+${digit}`, hint: `Ctrl+${digit}` };
}
