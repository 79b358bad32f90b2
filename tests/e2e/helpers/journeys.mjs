// What the journeys share: a simulated agency for the file, the application launched against it
// with folders of the journey's own (data, cache, Downloads) that a second launch can reuse, and
// the person-like operations of helpers/ui.mjs with screenshots named after the journey.

import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { randomBytes } from 'node:crypto';

import { startSimulator, launchPortalApp, value, waitFor } from './portal.mjs';
import { uiOf, settle } from './ui.mjs';

export { waitFor, settle };

/** Folders of one journey, kept across its launches; `remove()` deletes them. */
export function journeyFolders(name) {
  const dir = mkdtempSync(path.join(tmpdir(), `zolvira-journey-${name}-`));
  const folders = {
    dataDir: path.join(dir, 'data'),
    cacheDir: path.join(dir, 'cache'),
    downloadsDir: path.join(dir, 'Downloads'),
  };
  for (const folder of Object.values(folders)) mkdirSync(folder, { recursive: true });
  return { dir, ...folders, appId: `it.zolvira.journey.${name}.${randomBytes(3).toString('hex')}`,
    remove: () => rmSync(dir, { recursive: true, force: true }) };
}

/**
 * Launches the application against `agency` with the journey's folders and the agency's map
 * services; answers the launch of portal.mjs with `ui` (screenshots prefixed `journey-NAME`).
 */
export async function launchJourney(agency, folders, name) {
  const { mapService, geoService, geoKey } = agency.config;
  const { dataDir, cacheDir, downloadsDir, appId } = folders;
  const launched = await launchPortalApp(agency, {
    settings: { appId, mapService, geoService, geoKey, dataDir, cacheDir, downloadsDir },
  });
  return { ...launched, ui: uiOf(launched.app, `journey-${name}`) };
}

/** The simulator for one file. */
export const startJourneyAgency = (args = []) => startSimulator(args);

/** The sample's active account. */
export const mainAccount = (sample) => sample.credentials.find((c) => c.status === 'active');

/** Waits for the session row to settle on `state` (its data-state). */
export function waitSessionRow(ui, state, limit = 90000) {
  return waitFor(async () => (await ui.attribute('#session', 'data-state')) === state,
    { limit, every: 200, what: `the session row to say "${state}"` });
}

/** Saves the account's credentials through the shell and waits for the access to turn active. */
export async function saveCredentials(page, ui, account) {
  const { username, password, pin } = account;
  await value(page, 'credentials_save', { username, password, pin });
  await waitSessionRow(ui, 'ready');
}

/** Takes a screenshot after the page has settled. */
export async function shot(ui, name) {
  await settle();
  return ui.shot(name);
}

/**
 * Waits until `check` answers truthy; whenever the agency's conditions are asked meanwhile (the
 * first use of a service), reads them as a person would, with a screenshot, and accepts them.
 */
export async function waitAccepting(ui, page, check, { limit = 120000, what = 'a condition' } = {}) {
  return waitFor(async () => {
    if (await page.execute("return Boolean(document.getElementById('terms-dialog')?.open)")) {
      await shot(ui, 'terms');
      await ui.click('#terms-accept');
      await ui.waitDialog('terms-dialog', { closed: true });
    }
    return check();
  }, { limit, every: 200, what });
}

/** Runs `fn`; when it fails, keeps a screenshot of the window as it was (then fails the same). */
export async function pictured(ui, name, fn) {
  try {
    return await fn();
  } catch (failure) {
    await ui.shot(`FAILED-${name}`).catch(() => {});
    throw failure;
  }
}
