// The panel at the right of the result's table: the unit chosen with its data, its owners, the
// deed they got it from, and the buttons that ask its visure. It is drawn again alone whenever
// the choice or the unit's requests change, so the table never moves.

import {
  el, icon, WAIT_TIP, BLOCKED_TIP, because, busy, tip, notice, failed, copyText,
} from '../frame/kit.js';
import { waitingLine, ruspoSays } from '../frame/ruspo.js';
import { unitView, SESSION_TEXT, dateOnly } from '../frame/view.js';
import { identifiersText } from '../core/listing.js';
import { jobKey } from '../core/core.js';
import { latestVisura } from '../core/history.js';
import { unitChanges } from './search/changes.js';
import { ownerChangesSection } from './owners-compare.js';

const HISTORY_KINDS = [
  { kind: 'historySummary', open: 'Apri storica sintetica', ask: 'Visura storica sintetica' },
  { kind: 'historyFull', open: 'Apri storica analitica', ask: 'Visura storica analitica' },
];
const CATEGORY_NOTE = 'La categoria dice a cosa è destinata l’unità secondo il catasto.';

/**
 * @param {object} options
 * @param {HTMLElement} options.element the panel (`unit-detail`)
 * @param {object} options.core
 * @param {object} options.screens the doors between screens
 * @param {(run: Function) => Promise<any>} options.access runs what needs the reserved area
 * @param {() => boolean} options.needsAccess
 * @param {() => string|null} options.blockedToday the block message while the access is active
 * @param {() => {result: object|null, p: object|null}} options.unit the result shown and its unit chosen
 * @param {() => void} options.renderShown draws Cerca again
 */
export function createUnitPanel({ element, core, screens, access, needsAccess, blockedToday, unit, renderShown }) {
  // The waiting line of each unit whose current visura is being asked, for that request only.
  const visuraWaitLines = new Map();

  const jobOf = (p, kind) => core.state.jobs[jobKey(p, kind)] ?? null;
  const sessionWords = () => SESSION_TEXT[core.state.session] ?? SESSION_TEXT.unreachable;

  // Why a button that asks the portal cannot, or null.
  function askReason() {
    if (!core.reachable()) return sessionWords();
    if (blockedToday()) return BLOCKED_TIP;
    if (core.portalBusy()) return WAIT_TIP;
    return null;
  }

  async function openVisura(record) {
    if (!record) return;
    try {
      const viewer = await import('./viewer.js');
      await viewer.showVisura(record);
    } catch (error) {
      failed(error);
    }
  }

  async function loadDetail(p) {
    const asked = core.loadDetail(p);
    renderDetail();
    try {
      if ((await asked) === 'suppressed') notice('Questa unità è soppressa.');
    } catch (error) {
      failed(error);
    }
    renderShown();
  }

  function infoButton(name, words) {
    return tip(el('button', { type: 'button', className: 'icon info-button', 'aria-label': name }, icon('info')), words);
  }

  function chips(view) {
    const list = [];
    if (view.registry !== 'T' && view.category) {
      list.push(el('span', { className: view.meaning ? 'chip with-info' : 'chip' }, [
        el('strong', { textContent: view.category }),
        view.meaning && el('span', { className: 'chip-meaning', textContent: view.meaning.toLowerCase() }),
        view.meaning && infoButton(`Che cos’è la categoria ${view.category}`, `${view.meaning}. ${CATEGORY_NOTE}`),
      ]));
    }
    if (view.registry === 'T' && view.title !== 'Terreno') list.push(el('span', { className: 'chip', textContent: view.title }));
    for (const fact of view.facts) {
      if (fact.label === 'Classe') {
        list.push(el('span', { className: 'chip with-info' }, [
          `classe ${fact.value}`, infoButton('Che cos’è la classe', fact.note),
        ]));
      } else if (fact.label === 'Reddito dominicale') {
        list.push(el('span', { className: 'chip', textContent: `dominicale ${fact.value}` }));
      } else if (fact.label === 'Reddito agrario') {
        list.push(el('span', { className: 'chip', textContent: `agrario ${fact.value}` }));
      } else {
        list.push(el('span', { className: 'chip', textContent: fact.value }));
      }
    }
    return list.length ? el('div', { className: 'chips' }, list) : null;
  }

  function identifiers(view) {
    if (!view.ids.length) return el('p', { className: 'unit-identifiers', textContent: view.identifiers });
    return el('div', { className: 'ids', style: { gridTemplateColumns: `repeat(${view.ids.length}, 1fr)` } },
      view.ids.map(({ label, value }) => el('div', { className: 'id', role: 'group', 'aria-label': label }, [
        el('span', { className: 'id-label', textContent: label }),
        el('span', { className: 'id-value', textContent: value }),
      ])));
  }

  function dataBlock(p, view) {
    if (!view.partial) return null;
    if (view.detail?.state === 'loading') {
      return el('div', { className: 'unit-section unit-wait' }, [
        el('span', { className: 'spinner', 'aria-hidden': 'true' }), el('span', { textContent: 'Chiedo categoria e rendita…' }),
      ]);
    }
    const button = el('button', { type: 'button', className: 'block', textContent: 'Mostra i dettagli', onclick: () => loadDetail(p) });
    let reason = null;
    if (!core.reachable()) reason = sessionWords();
    else if (core.portalBusy()) reason = WAIT_TIP;
    because(button, reason);
    return el('div', { className: 'unit-section' }, el('div', { className: 'data-card' }, [
      el('p', { textContent: 'Categoria, consistenza e rendita non sono ancora qui.' }), button,
    ]));
  }

  function ownersSection(p, view, record) {
    const parts = [el('h3', { textContent: 'Proprietari' })];
    if (record) {
      const owners = view.visura.owners;
      if (owners.length) {
        parts.push(el('ul', { className: 'owners' }, owners.map((owner) => el('li', {}, [
          el('strong', { className: 'owner-name', textContent: owner.name }),
          owner.code && tip(el('button', {
            type: 'button', className: 'quiet owner-code', onclick: () => copyText(owner.code, 'Codice fiscale copiato'),
          }, [el('span', { textContent: owner.code }), icon('copy')]), 'Copia codice fiscale'),
          owner.right && el('span', { className: 'owner-right', textContent: owner.right }),
        ]))));
      } else {
        parts.push(el('p', { className: 'muted', textContent: 'Non riesco a leggere i proprietari da questa visura: aprila per vederli.' }));
      }
      if (view.visura.incomplete) parts.push(el('p', { className: 'muted', textContent: 'La visura ha altri dati: aprila per vederli tutti.' }));
      parts.push(el('button', {
        type: 'button', className: 'block', textContent: `Apri la visura del ${view.visura.when}`, onclick: () => openVisura(record),
      }));
      return [el('section', { className: 'unit-section' }, parts), ownerChangesSection(core.state.history.visure, view.key)];
    }
    const job = view.owners;
    if (job?.state === 'loading') {
      if (!visuraWaitLines.has(view.key)) visuraWaitLines.set(view.key, waitingLine());
      parts.push(ruspoSays({ pose: 'digging', line: visuraWaitLines.get(view.key), detail: 'Chiedo la visura all’Agenzia.' }));
      return el('section', { className: 'unit-section' }, parts);
    }
    visuraWaitLines.delete(view.key);
    if (job?.state === 'queued') {
      parts.push(el('p', { className: 'unit-wait' }, [
        el('span', { className: 'spinner', 'aria-hidden': 'true' }), el('span', { textContent: 'In coda dopo la richiesta in corso.' }),
      ]));
      return el('section', { className: 'unit-section' }, parts);
    }
    if (job?.state === 'error' && job.error) parts.push(el('p', { className: 'danger', textContent: job.error }));
    const needed = needsAccess();
    parts.push(el('p', {
      className: 'muted',
      textContent: needed
        ? 'I proprietari sono nella visura attuale: per chiederla serve l’accesso all’Agenzia.'
        : 'I proprietari sono nella visura attuale: la chiedo all’Agenzia.',
    }));
    const blocked = blockedToday();
    const button = el('button', {
      type: 'button', className: 'primary block', textContent: needed ? 'Accedi per vederli' : 'Vedi i proprietari',
      onclick: () => access(() => core.queueVisura(p, 'current')),
    });
    let reason = null;
    if (blocked) reason = BLOCKED_TIP;
    else if (core.state.session === 'unreachable') reason = SESSION_TEXT.unreachable;
    because(button, reason);
    parts.push(button);
    if (blocked) parts.push(el('p', { className: 'danger', textContent: blocked }));
    return el('section', { className: 'unit-section' }, parts);
  }

  function deedsSection(view) {
    const deeds = view.visura?.deeds ?? [];
    if (!deeds.length) return null;
    return el('section', { className: 'unit-section deeds' }, [
      el('h3', { textContent: deeds.length === 1 ? 'Atto di provenienza' : 'Atti di provenienza' }),
      ...deeds.map((deed) => el('div', { className: 'deed' }, [
        el('strong', { className: 'deed-title', textContent: deed.title }),
        deed.facts.length > 0 && el('dl', { className: 'deed-facts' }, deed.facts.flatMap((fact) => [
          el('dt', { textContent: fact.label }), el('dd', { textContent: fact.value }),
        ])),
        el('details', { className: 'deed-text' }, [
          el('summary', { textContent: 'Come lo scrive la visura' }), el('p', { textContent: deed.text }),
        ]),
      ])),
    ]);
  }

  // A label kept as wide as its counterpart, so the panel does not move when the visura arrives.
  const sameWidth = (shown, other) => el('span', { className: 'swap', dataset: { alt: other }, textContent: shown });

  function askButton(p, kind, label, other, run) {
    const button = el('button', { type: 'button', className: 'compact' }, sameWidth(label, other));
    button.addEventListener('click', () => access(run));
    const asking = jobOf(p, kind)?.state === 'loading';
    busy(button, asking);
    because(button, asking ? null : askReason());
    return button;
  }

  function otherVisure(p, view, record) {
    if (!record) return null;
    const items = [];
    const visure = core.state.history.visure;
    for (const { kind, open, ask } of HISTORY_KINDS) {
      const kept = latestVisura(visure, view.key, kind);
      if (kept) {
        items.push(tip(el('button', {
          type: 'button', className: 'quiet compact', onclick: () => openVisura(kept),
        }, sameWidth(open, ask)), `Visura del ${dateOnly(kept.at)}`));
        continue;
      }
      const job = jobOf(p, kind);
      if (job?.state === 'error' && job.error) items.push(el('p', { className: 'danger', textContent: job.error }));
      items.push(askButton(p, kind, ask, open, async () => {
        const got = await core.requestVisura(p, kind);
        if (got && typeof got === 'object') await openVisura(got);
      }));
    }
    items.push(askButton(p, 'current', 'Richiedi di nuovo l’attuale', '', () => core.requestVisura(p, 'current', { fresh: true })));
    return el('section', { className: 'unit-section other-visure' }, [
      el('h3', { textContent: 'Altre visure' }), el('div', { className: 'visure-buttons' }, items),
    ]);
  }

  function tools(p) {
    const mapButton = el('button', { type: 'button', className: 'quiet compact' }, [icon('map'), ' Mostra sulla mappa']);
    mapButton.addEventListener('click', () => screens.map?.showProperty?.(p, mapButton));
    return el('div', { className: 'unit-tools' }, [
      el('button', {
        type: 'button', className: 'quiet compact', onclick: () => copyText(identifiersText(p), 'Estremi copiati'),
      }, [icon('copy'), ' Copia gli estremi']),
      mapButton,
    ]);
  }

  function renderDetail() {
    const { result, p } = unit();
    const has = Boolean(result?.properties?.length);
    element.hidden = !has;
    // The panel keeps its scroll position across drawings.
    const scroll = element.scrollTop;
    if (!has || !p) {
      element.replaceChildren();
      return;
    }
    const view = unitView(p, { jobs: core.state.jobs, visure: core.state.history.visure }, result.mode);
    const record = latestVisura(core.state.history.visure, view.key, 'current');
    element.replaceChildren(...[
      el('p', { className: 'unit-place', textContent: view.place }),
      el('h2', { className: 'unit-heading', textContent: view.address || view.title }),
      chips(view),
      identifiers(view),
      unitChanges(result, p),
      dataBlock(p, view),
      ownersSection(p, view, record),
      deedsSection(view),
      otherVisure(p, view, record),
      tools(p),
    ].flat().filter(Boolean));
    element.scrollTop = scroll;
  }

  /** Forgets the waiting lines of the requests that stopped loading. */
  function forgetLines() {
    for (const key of visuraWaitLines.keys()) {
      if (core.state.jobs[`${key}|current`]?.state !== 'loading') visuraWaitLines.delete(key);
    }
  }

  return { renderDetail, loadDetail, openVisura, forgetLines };
}
