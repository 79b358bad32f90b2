// What changed in the owners of a unit between two of its current visure, drawn twice: as a few
// lines in the unit panel, and in the viewer as the two lists of owners side by side with the
// differences marked. The comparison is the core's; this only draws it.

import { el } from '../frame/kit.js';
import { dateOnly } from '../frame/view.js';
import { compareVisure, currentPair, compareOwners } from '../core/owner-changes.js';

const MARK_WORDS = { added: 'Nuovo', gone: 'Non più intestatario', changed: 'Cambiato', same: '' };

function linkStyle() {
  const href = new URL('./owners-compare.css', import.meta.url).href;
  if ([...document.querySelectorAll('link[rel="stylesheet"]')].some((link) => link.href === href)) return;
  document.head.append(el('link', { rel: 'stylesheet', href }));
}
linkStyle();

// The kind of each line of the unit panel, for its mark: the words are the core's.
function lineKind(line) {
  if (line.startsWith('Nuovo intestatario')) return 'added';
  if (line.startsWith('Non più intestatario')) return 'gone';
  if (line.startsWith('Nuovo atto')) return 'deed';
  if (line.startsWith('Nessun cambiamento')) return 'same';
  if (line.startsWith('Una delle due visure')) return 'note';
  return 'changed';
}

/**
 * The unit panel's words on the owners, when the archive holds two current visure of the unit
 * of different days; null otherwise.
 * @param {object[]} visure the archive's records, newest first @param {string} key the property key
 */
export function ownerChangesSection(visure, key) {
  const pair = currentPair(visure, key);
  if (!pair) return null;
  const changes = compareOwners(pair.earlier, pair.newer);
  return el('section', { className: 'unit-section owner-changes', dataset: { same: changes.same ? 'true' : 'false' } }, [
    el('h3', { textContent: `Intestatari: cambiamenti dal ${dateOnly(pair.earlier.at)}` }),
    el('ul', { className: 'owner-change-lines' }, changes.lines.map((line) => el('li', {
      className: 'owner-change-line', dataset: { kind: lineKind(line) }, textContent: line,
    }))),
  ]);
}

function ownerCell(entry, mark, side) {
  if (!entry) return el('td', { className: 'owner-empty', textContent: '—' });
  return el('td', {}, el('div', { className: 'owner-cell' }, [
    el('strong', { className: 'owner-name', textContent: entry.name || entry.code }),
    entry.code && entry.name && el('span', { className: 'owner-code', textContent: entry.code }),
    entry.birth && el('span', { className: 'owner-birth muted', textContent: entry.birth }),
    ...entry.rights.map((right) => el('span', { className: 'owner-right', textContent: right })),
    side === 'after' && MARK_WORDS[mark] && el('span', { className: `owner-mark ${mark}`, textContent: MARK_WORDS[mark] }),
    side === 'before' && mark === 'gone' && el('span', { className: 'owner-mark gone', textContent: MARK_WORDS.gone }),
  ]));
}

/**
 * The two lists of owners side by side, the earlier visura first, each line marked.
 * @param {object} a @param {object} b two current visure of the same unit, in any order
 */
export function ownersSideBySide(a, b) {
  const { earlier, newer, changes } = compareVisure(a, b);
  const head = (record) => el('th', { scope: 'col', textContent: `Visura del ${dateOnly(record.at)}` });
  const table = el('table', { className: 'owners-compare', 'aria-label': 'Intestatari a confronto' }, [
    el('thead', {}, el('tr', {}, [head(earlier), head(newer)])),
    el('tbody', {}, changes.rows.map((row) => el('tr', { dataset: { mark: row.mark } }, [
      ownerCell(row.before, row.mark, 'before'), ownerCell(row.after, row.mark, 'after'),
    ]))),
  ]);
  const deeds = changes.deeds.length
    ? el('section', { className: 'compare-deeds' }, [
      el('h3', { textContent: changes.deeds.length === 1 ? 'Nuovo atto di provenienza' : 'Nuovi atti di provenienza' }),
      ...changes.deeds.map((deed) => el('p', {}, [
        el('strong', { textContent: deed.title }),
        el('span', { className: 'muted', textContent: deed.text }),
      ])),
    ])
    : null;
  return el('div', { className: 'compare-owners' }, [
    el('ul', { className: 'owner-change-lines compare-lines' }, changes.lines.map((line) => el('li', {
      className: 'owner-change-line', dataset: { kind: lineKind(line) }, textContent: line,
    }))),
    table,
    deeds,
  ]);
}
