// What the application remembers on this computer: the last searches with their results
// ("searches.json") and every visura downloaded ("visure.json"). Pure functions on the lists.

export const SEARCHES_MAX = 30;

const text = (value) => (value === undefined || value === null ? '' : String(value));

/**
 * The key of a search, of a result or of a history entry: repeating a search gives the same key.
 * @param {object} search
 */
export function searchKey(search) {
  if (!search) return '';
  if (!search.mode && search.result) return search.key ?? searchKey(search.result);
  // A run of many codes carries its own key (the codes and the registries).
  if (search.mode === 'batch') return text(search.key);
  if (search.mode === 'property') {
    const q = search.query ?? {};
    return ['property', q.office, q.municipality, q.registry, q.section, q.sheet, q.parcel, q.sub]
      .map(text).join('|');
  }
  const registries = [...(search.registries ?? [])].map(text).sort().join(',');
  return ['subject', text(search.code), registries].join('|');
}

/**
 * A new list with the entry first and no older entry of the same key, cut to `max`.
 * @param {object[]} list @param {{key: string}} entry @param {number} [max]
 */
export function addSearch(list, entry, max = SEARCHES_MAX) {
  const older = (Array.isArray(list) ? list : []).filter((item) => item.key !== entry.key);
  return [entry, ...older].slice(0, max);
}

/**
 * A new list with the record in its place by date, newest first; a record of the same
 * request is replaced.
 * @param {object[]} list @param {{id: string, at: string}} record
 */
export function addVisura(list, record) {
  const older = (Array.isArray(list) ? list : []).filter((item) => item.id !== record.id);
  // Array sort is stable, so among records of the same moment the new one stays first.
  return [record, ...older].sort((a, b) => (a.at < b.at ? 1 : a.at > b.at ? -1 : 0));
}

/** @param {object[]} list @param {string} id */
export function withoutVisura(list, id) {
  return (Array.isArray(list) ? list : []).filter((item) => item.id !== id);
}

/**
 * The most recent record of that kind for that property, or null.
 * @param {object[]} list @param {string} key @param {string} kind
 */
export function latestVisura(list, key, kind) {
  return (Array.isArray(list) ? list : []).find((item) => item.key === key && item.kind === kind) ?? null;
}
