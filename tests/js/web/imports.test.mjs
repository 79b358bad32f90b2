// The interface's imports run one way: screens -> frame -> core and map. A module of the core
// or of the map that reached for the frame or a screen would drag the page into what must run
// without one; the frame reaching for a screen would tie the window to one screen's insides.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const WEB = path.join(ROOT, 'web');

// Which folders a module of each folder may import from ("." is the entry point, app.js).
const MAY_IMPORT = {
  core: ['core', 'map'],
  map: ['core', 'map'],
  frame: ['core', 'map', 'frame'],
  screens: ['core', 'map', 'frame', 'screens'],
  '.': ['core', 'map', 'frame', 'screens'],
};
// Copied in at build time, data, and the sample shell that the page tests' server mounts beside
// the bundle: anyone may use them.
const SHARED = new Set(['vendor', 'data', 'sample']);

const modules = (folder) => readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
  const full = path.join(folder, entry.name);
  if (entry.isDirectory()) return SHARED.has(entry.name) || entry.name === 'fonts' ? [] : modules(full);
  return /\.m?js$/.test(entry.name) ? [full] : [];
});

// Static imports and re-exports, and dynamic imports of a literal path.
const SPECIFIER = /(?:^|[\s;])(?:import|export)\b[^'"`;]*?\bfrom\s*['"]([^'"]+)['"]|^\s*import\s*['"]([^'"]+)['"]|\bimport\(\s*['"`]([^'"`$]+)['"`]\s*\)/gm;

/** Every import of web/ that runs against the layers, as "file:line imports x (folder -> folder)". */
function wrongImports() {
  const wrong = [];
  for (const file of modules(WEB)) {
    const inside = path.relative(WEB, file).split(path.sep);
    const from = inside.length > 1 ? inside[0] : '.';
    const text = readFileSync(file, 'utf8');
    for (const match of text.matchAll(SPECIFIER)) {
      const specifier = match[1] ?? match[2] ?? match[3];
      if (!specifier.startsWith('.')) continue;
      const target = path.relative(WEB, path.resolve(path.dirname(file), specifier));
      const parts = target.split(path.sep);
      const to = parts[0] === '..' ? 'outside web' : parts.length > 1 ? parts[0] : (target === 'app.js' ? 'app.js' : '.');
      if (SHARED.has(to) || (MAY_IMPORT[from] ?? []).includes(to)) continue;
      const line = text.slice(0, match.index + match[0].indexOf(specifier)).split('\n').length;
      wrong.push(`web/${path.relative(WEB, file)}:${line} imports ${specifier} (${from} -> ${to})`);
    }
  }
  return wrong;
}

test('every folder of the interface is known to the layers', () => {
  const folders = readdirSync(WEB, { withFileTypes: true }).filter((entry) => entry.isDirectory()).map((entry) => entry.name);
  const unknown = folders.filter((name) => !(name in MAY_IMPORT) && !SHARED.has(name) && !['img', 'fonts'].includes(name));
  assert.deepEqual(unknown, []);
});

test('imports run screens -> frame -> core and map, never back', () => {
  assert.deepEqual(wrongImports(), []);
});
