// The set-up and teardown that the end-to-end files share, as node:test hooks: an agency started
// for the file and stopped after it, and the application launched against it (a journey's, with
// its own folders, or any number of plain ones) and closed whatever the tests did.
// The hooks fill in the object they answer, so its fields are read inside tests and hooks only.
// A file's own set-up goes in `ready`, not in a `before` of its own: node 20 starts the `before`
// hooks of a file together, without waiting for the one before.

import { after, before } from 'node:test';

import { startSimulator, launchPortalApp } from './portal.mjs';
import {
  startJourneyAgency, journeyFolders, launchJourney, mainAccount, saveCredentials, waitSessionRow,
} from './journeys.mjs';
import { uiOf, dismissWelcome } from './ui.mjs';

const CLOSING_MS = 60000;

/**
 * One application for the whole file against an agency of its own: `before` starts the agency,
 * reads its sample, makes the folders and launches the application, dismisses the welcome, then
 * saves the main account's credentials (`signIn`) or waits for the session row to say `waitRow`;
 * `after` closes the application, runs `stopping(agency)`, stops the agency and removes the folders.
 * @param {string} name the journey's name (its folders, app id and screenshots)
 * @param {object} [options]
 * @param {boolean} [options.signIn] save the main account's credentials and wait for the access
 * @param {string} [options.waitRow] the state the session row must reach before the tests (60 s)
 * @param {boolean} [options.launch] launch in `before` (else only the agency and folders; the
 *   tests call `launch()` themselves)
 * @param {boolean} [options.folders] the journey's own folders, kept across launches; false: the
 *   launcher's fresh folders and app id, and screenshots named after `name` alone
 * @param {(journey: object) => unknown} [options.ready] the file's own set-up, last in `before`
 * @param {(agency: object) => Promise<unknown>} [options.stopping] run after the application closes, before the agency stops
 * @param {number} [options.timeout] the limit of `before`
 */
export function useJourney(name, {
  signIn = false, waitRow = null, launch = true, folders = true, ready = null, stopping = null,
  timeout = launch ? 120000 : 60000,
} = {}) {
  const journey = {
    agency: null,
    sample: null,
    folders: null,
    launched: null,
    ui: null,
    page: null,
    /** Launches the application (screenshots named after `as`); answers the launch with its `ui`. */
    async launch(as = name) {
      journey.launched = folders
        ? await launchJourney(journey.agency, journey.folders, as)
        : await launchPlain(journey.agency, as);
      ({ ui: journey.ui, page: journey.page } = journey.launched);
      return journey.launched;
    },
    /** Closes the application launched last. */
    async close() {
      await journey.launched.close();
      journey.launched = null;
    },
  };

  before(async () => {
    journey.agency = await startJourneyAgency();
    journey.sample = await journey.agency.sample();
    if (folders) journey.folders = journeyFolders(name);
    if (launch) {
      const { ui, page } = await journey.launch();
      await dismissWelcome(ui);
      if (signIn) await saveCredentials(page, ui, mainAccount(journey.sample));
      if (waitRow) await waitSessionRow(ui, waitRow, 60000);
    }
    if (ready) await ready(journey);
  }, { timeout });

  after(async () => {
    if (journey.launched) await journey.launched.close();
    if (journey.agency) {
      if (stopping) await stopping(journey.agency);
      await journey.agency.stop();
    }
    if (journey.folders) journey.folders.remove();
  }, { timeout: CLOSING_MS });

  return journey;
}

/** The application on the launcher's own folders, with the agency's map services. */
async function launchPlain(agency, prefix) {
  const { mapService, geoService, geoKey } = agency.config;
  const launched = await launchPortalApp(agency, { settings: { mapService, geoService, geoKey } });
  return { ...launched, ui: uiOf(launched.app, prefix) };
}

/**
 * An agency for the file (`start()`: the simulator, or the probe agency) and the applications the
 * tests launch against it, each closed after the file when the test has not closed it.
 * @param {() => Promise<object>} [start]
 * @param {{ready?: (simulator: object) => unknown, timeout?: number}} [options] the file's own set-up,
 *   last in `before`, and the limit of `before`
 */
export function useSimulator(start = startSimulator, { ready = null, timeout = 30000 } = {}) {
  const apps = new Set();
  const simulator = {
    agency: null,
    sample: null,
    /** Launches the application against the file's agency, or against `agency`. */
    async launch(options, agency = simulator.agency) {
      const app = await launchPortalApp(agency, options);
      apps.add(app);
      return app;
    },
    /** Closes an application launched by `launch`. */
    async close(app) {
      apps.delete(app);
      await app.close();
    },
  };

  before(async () => {
    simulator.agency = await start();
    simulator.sample = await simulator.agency.sample();
    if (ready) await ready(simulator);
  }, { timeout });

  after(async () => {
    for (const app of apps) await app.close();
    if (simulator.agency) await simulator.agency.stop();
  }, { timeout: CLOSING_MS });

  return simulator;
}
