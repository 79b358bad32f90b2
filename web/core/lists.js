// The portal's lists of provincial offices and of their municipalities: kept in lists.json,
// asked of SISTER or of the public service, and refreshed in the background when old.

import { CoreError, OFFICES_TIME, MUNICIPALITIES_TIME } from './core.js';

const worthKeeping = (list) => Array.isArray(list) && list.length > 0;

/**
 * @param {object} parts what the core shares: its state, `tell`, the gate's `job` and `invoke`,
 *   `termsAccepted`, the session's `signedOut` and `reachable`, `portalBusy`, `setBusy`,
 *   `askCaptcha`, `bundledOffices`, the clock, `sleep` and `warn`
 */
export function createLists({
  state, tell, job, invoke, termsAccepted, signedOut, reachable, portalBusy, setBusy, askCaptcha, bundledOffices, now, sleep, warn,
}) {
  const nowIso = () => now().toISOString();
  const nowMs = () => now().getTime();

  let lists = { version: 1, offices: null, municipalities: {} };
  const refreshed = new Set();
  let refreshing = Promise.resolve();

  async function loadLists() {
    let file = null;
    try {
      const text = await invoke('data_read', { name: 'lists.json' });
      file = text ? JSON.parse(text) : null;
    } catch (error) {
      warn('lists.json', error);
    }
    if (file && file.version === 1) {
      const offices = file.offices && Array.isArray(file.offices.list) ? file.offices : null;
      const municipalities = file.municipalities && typeof file.municipalities === 'object' &&
        !Array.isArray(file.municipalities) ? file.municipalities : {};
      lists = { version: 1, offices, municipalities };
    }
    let bundled = null;
    if (!lists.offices) {
      try {
        const value = await bundledOffices();
        bundled = Array.isArray(value) ? value : null;
      } catch (error) {
        warn('bundled offices', error);
      }
    }
    state.offices = lists.offices?.list ?? bundled ?? null;
    state.municipalities = {};
    for (const [office, entry] of Object.entries(lists.municipalities)) {
      if (Array.isArray(entry?.list)) state.municipalities[office] = entry.list;
    }
  }

  function saveLists() {
    invoke('data_write', { name: 'lists.json', content: JSON.stringify(lists) })
      .catch((error) => warn('lists.json', error));
  }

  function keepOffices(list) {
    lists.offices = { at: nowIso(), list };
    state.offices = list;
    tell('lists');
    saveLists();
  }

  function keepMunicipalities(office, list) {
    lists.municipalities = { ...lists.municipalities, [office]: { at: nowIso(), list } };
    state.municipalities = { ...state.municipalities, [office]: list };
    tell('lists');
    saveLists();
  }

  function forgetMunicipalities(office) {
    if (refreshed.has(office) || !state.municipalities[office]) return;
    const { [office]: gone, ...others } = state.municipalities;
    const { [office]: goneToo, ...othersKept } = lists.municipalities;
    state.municipalities = others;
    lists.municipalities = othersKept;
    tell('lists');
    saveLists();
  }

  const listService = (open) => (open || signedOut() || !termsAccepted('sister') ? 'public' : 'sister');

  async function publicRun(kind, payload, label, mayAsk) {
    let answer = await job('public', kind, payload);
    while (answer?.status === 'captcha') {
      // A refresh in the background never asks: it is tried again another time.
      if (!mayAsk) throw new CoreError('CANCELLED');
      const typed = await askCaptcha(answer.image, Boolean(answer.wrong), label, 'public');
      if (typed === null || typed === undefined) throw new CoreError('CANCELLED');
      answer = await job('public', kind, { ...payload, captcha: typed });
    }
    return answer;
  }

  async function askOffices(open, mayAsk) {
    if (listService(open) === 'sister') return job('sister', 'sisterOffices', {});
    return publicRun('publicOffices', {}, '', mayAsk);
  }

  async function askMunicipalities(office, open, mayAsk) {
    if (listService(open) === 'sister') return job('sister', 'sisterMunicipalities', { office });
    const answer = await publicRun('publicMunicipalities', { office }, provinceLabel(office), mayAsk);
    return answer?.municipalities;
  }

  function provinceLabel(office) {
    const name = state.offices?.find((o) => o.value === office)?.name;
    return name ? `Provincia di ${name}` : '';
  }

  function inBackground(key, work) {
    sleep(0).then(() => {
      if (refreshed.has(key) || portalBusy() || !reachable()) return;
      refreshed.add(key);
      refreshing = refreshing.then(work).catch((error) => warn('refresh', key, error?.code ?? error));
    });
  }

  const older = (at, time) => !at || !(nowMs() - Date.parse(at) <= time);

  async function loadOffices(open = false) {
    if (state.offices) {
      if (!lists.offices || older(lists.offices.at, OFFICES_TIME)) {
        inBackground('offices', async () => {
          const list = await askOffices(open, false);
          if (worthKeeping(list)) keepOffices(list);
        });
      }
      return state.offices;
    }
    if (portalBusy()) return null;
    if (!(state.session === 'ready' || (open && state.session === 'login'))) return null;
    setBusy(true);
    try {
      await refreshing;
      const list = await askOffices(open, true);
      if (!worthKeeping(list)) return null;
      keepOffices(list);
      refreshed.add('offices');
      return state.offices;
    } finally {
      setBusy(false);
    }
  }

  async function municipalities(office, open = false) {
    setBusy(true);
    try {
      if (!state.municipalities[office]) {
        await refreshing;
        const answer = await askMunicipalities(office, open, true);
        if (!worthKeeping(answer)) return Array.isArray(answer) ? answer : [];
        refreshed.add(office);
        keepMunicipalities(office, answer);
      } else if (older(lists.municipalities[office]?.at, MUNICIPALITIES_TIME)) {
        inBackground(office, async () => {
          const list = await askMunicipalities(office, open, false);
          if (worthKeeping(list)) keepMunicipalities(office, list);
        });
      }
      return state.municipalities[office];
    } finally {
      setBusy(false);
    }
  }

  // A search waits for a refresh under way, which holds the portal, before it asks.
  const settled = () => refreshing;
  return { loadLists, loadOffices, municipalities, forgetMunicipalities, publicRun, refreshed, settled };
}
