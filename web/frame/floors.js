// The floors of a building, read from the addresses of its units ("VIA ROMA n. 12 Piano S1-T",
// or "piano: S1-T" as the portal also writes them).

const TOKEN = '(?:s\\d*|t|\\d+)';
const FLOORS = new RegExp(`(?<![\\p{L}\\p{N}])piano(?:\\s*:\\s*|\\s+)(${TOKEN}(?:\\s*-\\s*${TOKEN})*)(?![\\p{L}\\p{N}])`, 'iu');
const collator = new Intl.Collator('it', { numeric: true });

function levelOf(token) {
  const t = token.toUpperCase();
  if (t === 'T') return 0;
  if (t.startsWith('S')) return -(Number(t.slice(1)) || 1);
  return Number(t);
}

/**
 * The levels an address names, from the top down: "Piano S1-T-1" gives [1, 0, -1].
 * An address without floors gives an empty list.
 * @param {string} address
 * @returns {number[]}
 */
export function parseFloors(address) {
  const match = FLOORS.exec(String(address ?? ''));
  if (!match) return [];
  const levels = new Set(match[1].split('-').map((token) => levelOf(token.trim())));
  return [...levels].sort((a, b) => b - a);
}

/**
 * A level in words; null is a unit whose address names no floor.
 * @param {number|null|undefined} level
 * @returns {string}
 */
export function floorName(level) {
  if (level == null) return 'Piano non indicato';
  if (level === 0) return 'Terra';
  return level > 0 ? `Piano ${level}` : `Interrato ${-level}`;
}

/**
 * The units of a building by floor, from the top down, "Piano non indicato" last; a unit on
 * several floors is under each of them. Units of a floor are sorted by sub.
 * @template {{ address?: string, sub?: string }} U
 * @param {U[]} units
 * @returns {{ level: number|null, name: string, units: U[] }[]}
 */
export function groupByFloor(units) {
  const groups = new Map();
  const put = (level, unit) => {
    if (!groups.has(level)) groups.set(level, []);
    groups.get(level).push(unit);
  };
  for (const unit of units || []) {
    const levels = parseFloors(unit?.address);
    if (!levels.length) put(null, unit);
    for (const level of levels) put(level, unit);
  }
  const order = [...groups.keys()].sort((a, b) => (a == null ? 1 : b == null ? -1 : b - a));
  return order.map((level) => ({
    level,
    name: floorName(level),
    units: [...groups.get(level)].sort((a, b) => collator.compare(String(a?.sub ?? ''), String(b?.sub ?? ''))),
  }));
}
