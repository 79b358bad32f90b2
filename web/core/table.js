// The table of an export: one row per unit with the owners and the deeds of its latest current
// visura, and one row per owner.

import { propertyKey, amountOf, area, street, accents } from './listing.js';
import { EXPORT_HEADER } from './core.js';

/** @param {object} parts what the core shares: its state */
export function createTable({ state }) {
  function exportTable(properties, dateOnly) {
    const rows = [];
    const owners = [];
    // The history is newest first: the first current visura of a key is its latest.
    const latest = new Map();
    for (const v of state.history.visure) if (v.kind === 'current' && !latest.has(v.key)) latest.set(v.key, v);
    for (const p of properties ?? []) {
      const visura = latest.get(propertyKey(p)) ?? null;
      // An amount still to look up is left empty, never written as zero.
      const money = (field) => (p.partial || !p[field] ? '' : amountOf(p[field]));
      const readers = visura?.owners ?? [];
      // The day of the visura stays a cell of its own, a date in the workbook.
      const status = visura ? dateOnly(visura.at) : 'non richiesta';
      let ownersText = readers
        .map((o) => [o.name, o.code ? `(${o.code})` : '', accents(o.right ?? '')].filter(Boolean).join(' '))
        .join(' | ');
      if (visura && (visura.incomplete || !readers.length)) {
        ownersText = [ownersText, '(intestatari letti in parte: vedi il PDF)'].filter(Boolean).join(' ');
      }
      const deedsText = (visura?.deeds ?? []).map((d) => accents(d ?? '')).join(' | ');
      const row = [
        p.registry === 'F' ? 'Fabbricati' : 'Terreni',
        p.provinceCode, p.municipality, p.section, p.sheet, p.parcel, p.sub,
        street(p), p.zone, p.category, p.quality, p.class, p.size, area(p.area ?? ''),
        money('income'), money('landIncome'), money('farmIncome'),
        accents(p.ownership ?? ''), p.subjectName, status, ownersText, deedsText,
      ];
      rows.push(row.map((v) => v ?? ''));
      for (const o of readers) {
        owners.push([
          p.provinceCode, p.municipality, p.section, p.sheet, p.parcel, p.sub,
          o.name, o.code, accents(o.right ?? ''), o.birth, dateOnly(visura.at),
        ].map((v) => v ?? ''));
      }
    }
    return { header: [...EXPORT_HEADER], rows, owners };
  }

  return exportTable;
}
