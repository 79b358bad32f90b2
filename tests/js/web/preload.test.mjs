// The page asks for app.js's whole module graph at once (its modulepreload links); a module
// added to the graph and not to the links loads a level late, one left in the links after its
// import went is fetched for nothing.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
const WEB = path.join(ROOT, 'web');

// Static imports and re-exports only: what the page must have before app.js runs.
const STATIC = /(?:^|[\s;])(?:import|export)\b[^'"`;()]*?\bfrom\s*['"]([^'"]+)['"]|^\s*import\s*['"]([^'"]+)['"]/gm;

/** app.js's static graph, as paths inside web/ (vendor files exist only in a build: leaves). */
function staticGraph(entry) {
  const seen = new Set();
  const visit = (relative) => {
    if (seen.has(relative)) return;
    seen.add(relative);
    const file = path.join(WEB, relative);
    if (!existsSync(file)) return;
    const text = readFileSync(file, 'utf8');
    for (const match of text.matchAll(STATIC)) {
      const specifier = match[1] ?? match[2];
      if (!specifier.startsWith('.')) continue;
      visit(path.relative(WEB, path.resolve(path.dirname(file), specifier)).split(path.sep).join('/'));
    }
  };
  visit(entry);
  seen.delete(entry);
  return seen;
}

const preloaded = (html) => [...html.matchAll(/<link\s+rel="modulepreload"\s+href="([^"]+)"\s*>/g)].map((m) => m[1]);

test('the page preloads exactly the modules app.js imports, each once', () => {
  const links = preloaded(readFileSync(path.join(WEB, 'index.html'), 'utf8'));
  assert.equal(new Set(links).size, links.length, 'a module is preloaded twice');
  assert.deepEqual([...links].sort(), [...staticGraph('app.js')].sort());
});
