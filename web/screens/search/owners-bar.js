// The owners queue's bar of "Cerca": "Tutti gli intestatari" (and "Interrompi"), its progress
// with the time left, and its closing words.

import { core } from '../../frame/desktop.js';
import { notice, failed } from '../../frame/kit.js';
import { ui, panel, shownResult, access, visibleProperties } from './state.js';
import { renderTables } from './tables.js';
import { renderControls } from './controls.js';

const unitsCount = (n) => {
  if (n === 0) return 'nessun immobile';
  return n === 1 ? '1 immobile' : `${n} immobili`;
};

// The queue on its way (when it began) and the end of the last one, shown beside the button.
let ownersStart = 0;
let ownersEnd = null;

/** The time still needed, from the pace so far. @param {number} done @param {number} total @param {number} elapsed ms */
export function timeLeft(done, total, elapsed) {
  if (done <= 0) return 'stimo il tempo rimasto…';
  const left = (elapsed / done) * (total - done);
  if (left < 60000) return 'meno di un minuto';
  return `circa ${Math.round(left / 60000)} min`;
}

export function renderOwnersProgress(queue) {
  if (queue && !ownersStart) {
    ownersStart = Date.now();
    ownersEnd = null;
  }
  if (!queue) ownersStart = 0;
  const end = !queue && ownersEnd?.result === shownResult() ? ownersEnd : null;
  ui.ownersProgress.hidden = !queue && !end;
  const shown = queue ?? end;
  if (!shown) return;
  ui.ownersBar.max = Math.max(1, shown.total);
  ui.ownersBar.value = shown.done;
  ui.ownersCount.textContent = `${shown.done} di ${shown.total}`;
  if (queue) ui.ownersLeft.textContent = queue.stop ? 'mi fermo…' : timeLeft(queue.done, queue.total, Date.now() - ownersStart);
  else ui.ownersLeft.textContent = end.done < end.total ? 'interrotte' : 'finito';
}

// The closing words, also when the queue ran after a sign-in that its click asked for.
function ownersClosed(result, { done, failed: problems, total }) {
  if (!total) {
    notice('I proprietari di questi immobili sono già stati letti.');
    return;
  }
  ownersEnd = { result, done, total };
  let words = done < total ? `Richieste interrotte dopo ${done} di ${total}.` : `Visure richieste per ${unitsCount(done - problems)}.`;
  if (problems === 1) words += ' Una richiesta non è riuscita: il motivo è nella scheda dell’immobile.';
  else if (problems > 1) words += ` ${problems} richieste non sono riuscite: il motivo è nella scheda dell’immobile.`;
  notice(words);
  renderControls();
  const now = shownResult();
  if (now) {
    renderTables(now);
    panel.renderDetail();
  }
}

async function ownersAll() {
  if (core.state.queue) {
    core.stopOwners();
    renderControls();
    return;
  }
  const result = shownResult();
  if (!result || core.portalBusy()) return;
  await access(async () => {
    try {
      ownersClosed(result, await core.ownersAll(visibleProperties(result)));
    } catch (error) {
      failed(error);
    }
  });
}

/** Listens to the button, once the place is built. */
export function wireOwnersBar() {
  ui.ownersAll.addEventListener('click', ownersAll);
}
