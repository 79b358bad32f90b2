// The information dialog, opened from the mascot's head, and the welcome of the first launch.

import { screens } from '../frame/desktop.js';
import { appVersion } from '../frame/platform.js';
import { $, el } from '../frame/kit.js';

/** The credits, in step with the attributions of the map's services. */
export const CREDITS = Object.freeze([
  'Cartografia catastale: Agenzia delle Entrate, CC-BY 4.0',
  'Edifici: © OpenStreetMap contributors, Overture Maps Foundation',
  'Indirizzi: Istat, Agenzia delle Entrate, GeoNames, alcune regioni e comuni, CC BY 4.0',
  'Mappa di base: © OpenStreetMap contributors',
]);

export const WELCOMED = 'zolvira-welcomed';

/** Opens the information dialog; the version follows when the shell tells it. */
export async function open() {
  const dialog = $('info-dialog');
  $('info-credits').replaceChildren(...CREDITS.map((text) => el('li', { textContent: text })));
  if (!dialog.open) dialog.showModal();
  const version = await appVersion();
  const line = $('info-version');
  line.textContent = version ? `Versione ${version}` : '';
  line.hidden = !version;
}

/** Whether the welcome is still to be shown; remembered first, so it shows at most once. */
function firstLaunch(pageStorage) {
  try {
    const storage = pageStorage();
    if (storage.getItem(WELCOMED)) return false;
    storage.setItem(WELCOMED, '1');
    return storage.getItem(WELCOMED) === '1';
  } catch (error) {
    // No welcome without a way to remember it.
    console.info('welcome not shown: no page storage', error?.name ?? error);
    return false;
  }
}

/** The hello of the first launch, shown once per installation. */
export function welcome(pageStorage = () => globalThis.localStorage) {
  if (!firstLaunch(pageStorage)) return;
  const dialog = $('welcome-dialog');
  const before = document.activeElement;
  dialog.addEventListener('close', () => {
    if (before instanceof HTMLElement && before.isConnected) before.focus();
  }, { once: true });
  dialog.showModal();
  $('welcome-start').focus();
}

$('info-button')?.addEventListener('click', () => open());

screens.info = { open, welcome };
