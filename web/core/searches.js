// The searches: by subject, by property and of a parcel of the map; the result shown for each
// kind with its failure, the details of a unit asked later, and a municipality's code.

import { propertyKey } from './listing.js';
import { findOffice, findMunicipality } from '../map/parcels.js';
import { CoreError, jobKey, propertyLabel, sameNumber } from './core.js';
import { compareResults, earlierOf } from './changes.js';

const sameText = (a, b) => String(a ?? '').trim().toUpperCase() === String(b ?? '').trim().toUpperCase();
const KINDS = ['subject', 'property'];

/**
 * @param {object} parts what the core shares: its state, `tell`, the gate's `job`, `setBusy`,
 *   `portalBusy`, `setJob`, `removeJob`, the session's `signedOut`, the lists, `rememberSearch`,
 *   the clock and `warn`
 */
export function createSearches({
  state, tell, job, setBusy, portalBusy, setJob, removeJob, signedOut, lists, rememberSearch, now, warn,
}) {
  const { publicRun, loadOffices, municipalities, forgetMunicipalities, refreshed, settled } = lists;
  const nowIso = () => now().toISOString();

  function setResult(kind, result) {
    if (result) {
      const names = new Map((result.subjects ?? []).map((s) => [s.id, s.name]));
      for (const p of result.properties ?? []) p.subjectName = names.get(p.subjectId) ?? '';
    }
    state.results[kind] = result;
    tell('results', kind);
    dropStaleJobs();
  }

  function shownKeys() {
    const keys = new Set();
    for (const kind of KINDS) for (const p of state.results[kind]?.properties ?? []) keys.add(propertyKey(p));
    return keys;
  }

  const shown = (p) => shownKeys().has(propertyKey(p));

  function dropStaleJobs() {
    const keys = shownKeys();
    const stale = ([key, value]) => value.state === 'error' && !keys.has(key.slice(0, key.lastIndexOf('|')));
    const entries = Object.entries(state.jobs);
    if (!entries.some(stale)) return;
    state.jobs = Object.fromEntries(entries.filter((entry) => !stale(entry)));
    tell('jobs');
  }

  // What changed since the same search was last kept is worked out before the new result takes
  // its place in the history, and travels with the result: opened again, it shows the same.
  function compareWithEarlier(result) {
    const earlier = earlierOf(state.history.searches, result);
    if (earlier) result.changes = compareResults(earlier, result);
  }

  async function search(kind, criteria, run) {
    setBusy(true, kind);
    try {
      await settled();
      const result = await run();
      compareWithEarlier(result);
      state.failures[kind] = null;
      setResult(kind, result);
      try {
        await rememberSearch(result);
      } catch (error) {
        warn('searches.json', error);
        tell('history-error');
      }
      return state.results[kind];
    } catch (error) {
      if (error?.code !== 'CANCELLED') {
        const previous = state.results[kind] ?? state.failures[kind]?.previous ?? null;
        state.failures[kind] = { criteria, error, previous };
        setResult(kind, null);
      }
      throw error;
    } finally {
      setBusy(false);
    }
  }

  function searchSubject(code, registries) {
    // The screens hand one object, { code, registries }.
    if (code && typeof code === 'object') ({ code, registries } = code);
    const criteria = { mode: 'subject', code, registries };
    return search('subject', criteria, async () => {
      const answer = await job('risultanze', 'risultanzeSearch', { code, registries });
      return {
        mode: 'subject',
        code,
        registries,
        subjects: answer?.subjects ?? [],
        properties: answer?.properties ?? [],
        at: nowIso(),
      };
    });
  }

  function titleOf(query) {
    const name = String(query.municipality ?? '').split('#')[1] ?? '';
    const office = state.offices?.find((o) => o.value === query.office);
    const code = office ? office.code : String(query.office ?? '').slice(-2);
    let title = `${name} (${code})`;
    if (query.section) title += ` sez. ${query.section}`;
    title += ` fg. ${query.sheet ?? ''} part. ${query.parcel ?? ''}`;
    if (query.sub) title += ` sub. ${query.sub}`;
    return title;
  }

  async function unitsOf(query, label) {
    const { open, ...payload } = query;
    if (state.session === 'ready' && !open) {
      const units = await job('sister', 'sisterUnits', payload);
      return Array.isArray(units) ? units : [];
    }
    const answer = await publicRun('publicUnits', payload, label, true);
    return Array.isArray(answer?.units) ? answer.units : [];
  }

  async function propertyResult(query) {
    const title = titleOf(query);
    let units;
    try {
      units = await unitsOf(query, title);
    } catch (error) {
      // The municipality was merged or renamed since its office's list was kept.
      if (error?.code === 'MUNICIPALITY_NOT_FOUND') forgetMunicipalities(query.office);
      throw error;
    }
    const properties = units.filter((u) => !u.suppressed);
    return {
      mode: 'property',
      registries: [query.registry],
      query,
      title,
      subjects: [],
      properties,
      suppressed: units.length - properties.length,
      at: nowIso(),
    };
  }

  function searchProperty(query) {
    return search('property', { mode: 'property', query }, () => propertyResult(query));
  }

  async function searchParcel({ province, comune, section, sheet, parcel } = {}) {
    if (portalBusy()) return null;
    const offices = await loadOffices(true);
    if (!offices?.length) return null;
    const office = findOffice(offices, province);
    let list = office ? await municipalities(office.value, true) : [];
    let found = office ? findMunicipality(list, comune) : null;
    if (!found && office && list.length && !refreshed.has(office.value)) {
      // A municipality born of a merger after the list was kept.
      forgetMunicipalities(office.value);
      list = await municipalities(office.value, true);
      found = findMunicipality(list, comune);
    }
    if (!found) {
      if (signedOut()) return { needsAccess: !office || list.length > 0 };
      return { incomplete: { office: office?.value ?? '', section: '', sheet, parcel } };
    }
    const query = {
      office: office.value,
      municipality: found.value,
      registry: 'F',
      section: found.hasSections ? String(section ?? '') : '',
      sheet: String(sheet ?? ''),
      parcel: String(parcel ?? ''),
      sub: '',
      open: true,
    };
    const result = await search('property', { mode: 'property', query }, async () => {
      const built = await propertyResult(query);
      // A parcel with nothing built on it is only in the register of land.
      if (built.properties.length || built.suppressed) return built;
      return propertyResult({ ...query, registry: 'T' });
    });
    return { result };
  }

  function restore(kind) {
    // Without a failure there is nothing to go back from: what is shown stays.
    if (!state.failures[kind]) return;
    const previous = state.failures[kind].previous ?? null;
    state.failures[kind] = null;
    setResult(kind, previous);
  }

  function reset(kind) {
    state.failures[kind] = null;
    setResult(kind, null);
  }

  function openSaved(entry) {
    // A run of many codes is shown where a search by subject is.
    const kind = entry.result.mode === 'property' ? 'property' : 'subject';
    state.failures[kind] = null;
    setResult(kind, { ...entry.result, saved: true });
    return kind;
  }
  async function loadDetail(p) {
    const key = jobKey(p, 'detail');
    setJob(key, { state: 'loading' });
    try {
      const result = state.results.property;
      if (!result?.query) throw new CoreError('PROPERTY_NOT_FOUND');
      const query = { ...result.query, registry: p.registry, sub: p.sub ?? '' };
      const units = (await unitsOf(query, propertyLabel(p))).filter((u) => sameNumber(u.sub, p.sub));
      const unit = units.find((u) => !u.suppressed) ?? units[0];
      if (!unit) throw new CoreError('PROPERTY_NOT_FOUND');
      Object.assign(p, unit, { sub: p.sub, partial: false });
      let outcome = 'ok';
      if (unit.suppressed) {
        result.properties = result.properties.filter((x) => x !== p);
        result.suppressed = (result.suppressed ?? 0) + 1;
        outcome = 'suppressed';
      }
      try {
        await rememberSearch(result);
      } catch (error) {
        warn('searches.json', error);
        tell('history-error');
      }
      return outcome;
    } finally {
      removeJob(key);
      tell('results', 'property');
    }
  }

  async function comuneCode(p, result) {
    if (result?.mode === 'property' && result.query) {
      return String(result.query.municipality ?? '').split('#')[0] || null;
    }
    if (state.session !== 'ready') return null;
    const offices = await loadOffices(true);
    const office = offices?.find((o) => sameText(o.code, p.provinceCode));
    if (!office) return null;
    const list = await municipalities(office.value, true);
    return list?.find((m) => sameText(m.name, p.municipality))?.code ?? null;
  }

  return { searchSubject, searchProperty, searchParcel, restore, reset, openSaved, loadDetail, comuneCode, shown };
}
