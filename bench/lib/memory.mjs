// The memory of a process tree, for the benchmarks that start the application.
import { readdirSync, readFileSync } from 'node:fs';

/**
 * `pid` and all its descendants, from /proc: their PSS summed in KiB (`total`), by process name
 * (`byName`), and how many processes were counted (`count`).
 */
export function pssOf(pid) {
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(name));
    } catch {
      // ended meanwhile: nothing to count
    }
  }
  let total = 0;
  let count = 0;
  const byName = {};
  const walk = (p) => {
    try {
      const kib = Number(/^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'))?.[1] ?? 0);
      const name = readFileSync(`/proc/${p}/comm`, 'utf8').trim();
      total += kib;
      count += 1;
      byName[name] = (byName[name] ?? 0) + kib;
    } catch {
      // ended meanwhile
    }
    for (const c of children.get(p) ?? []) walk(c);
  };
  walk(pid);
  return { total, byName, count };
}
