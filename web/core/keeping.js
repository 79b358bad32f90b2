// What the core keeps on this device through the shell: the history of searches and visure
// in their data files, read back whole even from a damaged file, and the activity log.

import { addSearch, searchKey } from './history.js';

/**
 * @param {object} parts what the core shares: its state, `tell`, the gate's `invoke`, `keep`
 *   and `warn`
 */
export function createKeeping({ state, tell, invoke, keep, warn }) {
  const isRecord = (item) => item !== null && typeof item === 'object' && !Array.isArray(item);
  const KEPT_ITEM = {
    searches: (item) => isRecord(item) && typeof item.key === 'string' && isRecord(item.result),
    visure: (item) => isRecord(item) && typeof item.id === 'string' && /^\d{1,20}$/.test(item.id)
      && typeof item.key === 'string' && typeof item.kind === 'string',
  };
  const wholeVisura = (item) => ({
    ...item,
    property: isRecord(item.property) ? item.property : {},
    owners: Array.isArray(item.owners) ? item.owners.filter(isRecord) : [],
    deeds: Array.isArray(item.deeds) ? item.deeds.filter((deed) => typeof deed === 'string') : [],
  });

  async function readList(name) {
    try {
      const text = await invoke('data_read', { name: `${name}.json` });
      if (!text) return [];
      const value = JSON.parse(text);
      if (!Array.isArray(value)) return [];
      // A damaged file may hold items of any shape; the screens expect records, so keep only those.
      return value.filter(KEPT_ITEM[name]).map(name === 'visure' ? wholeVisura : (item) => item);
    } catch (error) {
      warn(`${name}.json`, error);
      return [];
    }
  }

  async function loadHistory() {
    state.history = { searches: await readList('searches'), visure: await readList('visure') };
  }

  async function saveList(name) {
    await invoke('data_write', { name: `${name}.json`, content: JSON.stringify(state.history[name]) });
    tell('history');
  }

  async function rememberSearch(result) {
    // A search that found nothing is not worth repeating from the list: its words are enough.
    if (!result.properties?.length) return;
    const { saved, ...plain } = result;
    const label = result.mode === 'property' || result.mode === 'batch' ? result.title : result.subjects?.[0]?.name || result.code;
    const entry = { key: searchKey(plain), label: label ?? '', at: result.at, result: plain };
    state.history.searches = addSearch(state.history.searches, entry);
    await saveList('searches');
  }

  async function removeSearch(entry) {
    const key = entry?.key ?? searchKey(entry?.result ?? entry);
    state.history.searches = state.history.searches.filter((item) => item.key !== key);
    await saveList('searches');
  }

  function clearLog() {
    keep('log', []);
  }

  return { loadHistory, saveList, rememberSearch, removeSearch, clearLog };
}
