// Stand-ins for the screen modules, served in place of web/screens/*.js, so that the frame's
// tests see exactly which doors it calls, whatever state the real screens are in. Each fake
// records its calls in `window.__calls` as [door, member, ...arguments]. The test steers them:
// `window.__canExport` (boolean) and `window.__findPlaces(text)` (the answer of the map).

import { before, after } from 'node:test';
import { startServer } from './server.mjs';
import { launch } from './browser.mjs';

const RECORDER = `
import { screens } from '../frame/desktop.js';
const calls = (window.__calls ??= []);
const plain = (value) => (value === undefined ? null : JSON.parse(JSON.stringify(value)));
export const door = (name, members) => {
  const made = {};
  for (const [member, run] of Object.entries(members)) {
    made[member] = (...args) => {
      calls.push([name, member, ...args.map(plain)]);
      return run ? run(...args) : undefined;
    };
  }
  screens[name] = made;
  return made;
};
`;

// A pane that scrolls by itself, as the real screens have, to see scroll kept and restored.
const pane = (view, id) => `
const pane = document.createElement('div');
pane.id = '${id}';
pane.style.height = '200px';
pane.style.overflow = 'auto';
const tall = document.createElement('div');
tall.style.height = '2000px';
pane.append(tall);
document.getElementById('${view}').append(pane);
`;

/** @returns {Record<string, string>} the paths served instead of the real screens */
export function fakeScreens() {
  return {
    '/screens/fake-door.js': RECORDER,
    '/screens/dialogs.js': `import { ask } from '../frame/desktop.js';\nask.captcha = async () => null;\nask.terms = async () => false;\n`,
    '/screens/session.js': `import { door } from './fake-door.js';\ndoor('session', { render: null, signIn: null, openSettings: null });\n`,
    '/screens/search/index.js': `import { door } from '../fake-door.js';\n${pane('view-search', 'results-main')}
door('search', {
  setMode: null, renderControls: null, renderShown: null, renderBusy: null, progress: null, renderJobs: null,
  loadOffices: null, renderOffices: null, fillForm: null, formMessage: null, openSaved: null, searchCode: null,
  focusField: null, canExport: () => window.__canExport === true, exportCsv: null, exportXlsx: null, printPage: null,
});\n`,
    '/screens/archive.js': `import { door } from './fake-door.js';\n${pane('view-archive', 'archive-main')}
door('archive', { render: null, focusFind: null });\n`,
    '/screens/map/index.js': `import { door } from '../fake-door.js';
door('map', {
  open: null, renderParcel: null, goToPlace: null, forgetPlace: null, showProperty: null,
  findPlaces: (text) => (window.__findPlaces ? window.__findPlaces(text) : Promise.resolve({ places: [], failed: false })),
});\n`,
    '/screens/info.js': `import { door } from './fake-door.js';\ndoor('info', { open: null, welcome: () => { window.__welcomedAt = document.getElementById('splash') ? 'during' : 'after'; } });\n`,
  };
}

/** The calls recorded so far, optionally of one door and member. */
export async function callsOf(page, doorName, member) {
  const calls = await page.evaluate(() => window.__calls ?? []);
  return calls.filter(([d, m]) => (!doorName || d === doorName) && (!member || m === member));
}

/** Forgets the calls recorded so far. */
export async function forgetCalls(page) {
  await page.evaluate(() => { window.__calls.length = 0; });
}

/**
 * For a whole file: the frame served with these stand-ins, and a browser. `before` starts both,
 * `after` stops them; the answer's `server` and `browser` are read inside tests.
 */
export function useFakeFrame() {
  const held = { server: null, browser: null };
  before(async () => {
    held.server = await startServer({ overrides: fakeScreens() });
    held.browser = await launch();
  });
  after(async () => {
    await held.browser?.close();
    await held.server?.close();
  });
  return held;
}
