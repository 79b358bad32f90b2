// The state of the buttons of "Cerca": the searches, the lists of provinces and municipalities,
// "Aggiorna", "Tutti gli intestatari" and the failure's "Riprova", from the core's state now.

import { core, screens } from '../../frame/desktop.js';
import { WAIT_TIP, BLOCKED_TIP, because, busy } from '../../frame/kit.js';
import { SESSION_TEXT } from '../../frame/view.js';
import { ui, needsAccess, blockedToday, swap } from './state.js';
import { unlisted } from './forms.js';
import { renderOwnersProgress } from './owners-bar.js';

const UNREACHABLE = SESSION_TEXT.unreachable;

export const renderSession = () => {
  if (typeof screens.session?.render === 'function') screens.session.render();
  else renderControls();
};

export function renderControls() {
  const portalBusy = core.portalBusy();
  const reachable = core.reachable();
  const queue = core.state.queue;
  const ready = core.state.session === 'ready';

  swap(ui.searchButton, needsAccess());
  for (const [button, kind] of [[ui.searchButton, 'subject'], [ui.propertyButton, 'property']]) {
    const mine = core.state.busy && core.state.searching === kind;
    busy(button, mine);
    because(button, !mine && portalBusy ? WAIT_TIP : null);
  }

  ui.office.disabled = !reachable || portalBusy || !core.state.offices?.length;
  ui.municipality.disabled = !reachable || portalBusy || ui.municipality.options.length < 2;
  ui.municipalityRetry.hidden = !unlisted || ui.office.value !== unlisted;
  because(ui.municipalityRetry, portalBusy ? WAIT_TIP : null);

  // Only a site that does not answer stops "Aggiorna"; while the access is checked it may wait for it.
  let refresh = null;
  if (core.state.session === 'unreachable') refresh = UNREACHABLE;
  else if (ready && !queue && portalBusy) refresh = WAIT_TIP;
  because(ui.savedRefresh, refresh);

  swap(ui.ownersAll, Boolean(queue));
  busy(ui.ownersAll, Boolean(queue?.stop));
  let owners = null;
  if (core.state.session === 'unreachable') owners = UNREACHABLE;
  else if (ready && !queue && blockedToday()) owners = BLOCKED_TIP;
  else if (ready && !queue && portalBusy) owners = WAIT_TIP;
  because(ui.ownersAll, owners);
  renderOwnersProgress(queue);

  because(ui.searchFailureRetry, portalBusy ? WAIT_TIP : null);
}
