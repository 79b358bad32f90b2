// The one core of the main window and what only this window keeps: the place shown, the kind
// of search shown, the map's selection, and the doors through which screens reach each other
// without importing each other.

import { shell, createDesktopCore } from './platform.js';

export { shell };

/** The dialogs put `captcha` and `terms` here (they may come after the core is made). */
export const ask = {};

/** The doors between screens: each screen puts its own here when it starts. */
export const screens = {};

export const core = createDesktopCore(ask);

const READ_THROUGH = ['session', 'credentials', 'jobs', 'queue', 'busy', 'searching', 'history', 'offices'];

/**
 * The window's state: its own fields, and the core's fields read through (`result` is the
 * core's result for the kind of search shown).
 * @param {{state: object}} windowCore
 */
export function createWindowState(windowCore) {
  const own = { view: 'map', mode: 'subject', parcelBusy: null, parcel: null, map: null, built: null };
  const windowState = { ...own };
  for (const name of READ_THROUGH) {
    Object.defineProperty(windowState, name, { enumerable: true, get: () => windowCore.state[name] });
  }
  Object.defineProperty(windowState, 'result', {
    enumerable: true,
    get: () => windowCore.state.results[windowState.mode] ?? null,
  });
  return windowState;
}

export const state = createWindowState(core);
