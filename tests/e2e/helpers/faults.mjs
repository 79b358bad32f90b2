// Faults around the real binary: killing it outright, launching it again on the same data folder,
// and looking at that folder from outside.

import { existsSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import path from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';

import { launchApp, waitFor } from './webdriver.mjs';

export { waitFor, delay };

/** Launches the application on `dataDir` (kept across launches) and waits for its main page. */
export async function launchOn(dataDir, settings = {}) {
  const app = await launchApp({ settings: { dataDir, ...settings } });
  try {
    await waitFor(async () => (await app.session.execute('return document.readyState')) === 'complete'
      && (await app.session.execute('return Boolean(window.__zolviraShell)')),
    { what: 'the main page and its bridge', limit: 30000 });
  } catch (failure) {
    await app.close();
    throw failure;
  }
  return app;
}

/** The binary's pid, as the launcher's wrapper wrote it. */
export function pidOf(app) {
  return Number(readFileSync(path.join(app.dir, 'pid'), 'utf8'));
}

/**
 * Ends the binary with SIGKILL, then its driver and launcher folder (the data folder, given in the
 * settings, is left as the kill left it).
 */
export async function killApp(app) {
  try {
    process.kill(pidOf(app), 'SIGKILL');
  } catch (failure) {
    if (failure.code !== 'ESRCH') throw failure; // already gone
  }
  await waitFor(() => app.exitStatus() !== null, { limit: 5000, what: 'the killed binary to end' });
  await app.driver.stop();
  rmSync(app.dir, { recursive: true, force: true });
}

/** Every file under `dir`, as paths relative to it (sorted). */
export function filesUnder(dir) {
  if (!existsSync(dir)) return [];
  const found = [];
  const walk = (at) => {
    for (const entry of readdirSync(path.join(dir, at), { withFileTypes: true })) {
      const relative = path.join(at, entry.name);
      if (entry.isDirectory()) walk(relative);
      else found.push(relative);
    }
  };
  walk('');
  return found.sort();
}
