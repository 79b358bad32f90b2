#!/usr/bin/env node
// Copies the page libraries out of node_modules into web/vendor/ and web/fonts/ (both ignored
// by git) and writes web/vendor/icons.js, the Lucide icons the interface draws, as element
// lists so that drawing an icon stays synchronous and needs no markup parsing.
//   node tools/web/copy-vendor.mjs [--modules DIR] [--web DIR] [--sources DIR]
// --sources is the interface folder read for icon names (the web folder unless given, which a
// build that writes into a staging folder needs). Prints the files written, one per line,
// relative to the web folder.

import { copyFile, mkdir, readFile, readdir, writeFile } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at > 0 && process.argv[at + 1] ? path.resolve(process.argv[at + 1]) : fallback;
}

const modules = option('--modules', path.join(root, 'node_modules'));
const web = option('--web', path.join(root, 'web'));
const sources = option('--sources', web);

/** Files copied as they are: [from inside node_modules, to inside web]. */
export const COPIES = [
  ['pdfjs-dist/build/pdf.min.mjs', 'vendor/pdf.min.mjs'],
  ['pdfjs-dist/build/pdf.worker.min.mjs', 'vendor/pdf.worker.min.mjs'],
  ['maplibre-gl/dist/maplibre-gl.mjs', 'vendor/maplibre-gl.mjs'],
  ['maplibre-gl/dist/maplibre-gl-worker.mjs', 'vendor/maplibre-gl-worker.mjs'],
  ['maplibre-gl/dist/maplibre-gl.css', 'vendor/maplibre-gl.css'],
  ['maplibre-gl/LICENSE.txt', 'vendor/maplibre-gl.LICENSE.txt'],
  ['lucide-static/LICENSE', 'vendor/lucide.LICENSE.txt'],
  ['read-excel-file/bundle/read-excel-file.min.js', 'vendor/read-excel-file.min.js'],
  ['read-excel-file/LICENSE', 'vendor/read-excel-file.LICENSE.txt'],
  ['@fontsource-variable/bricolage-grotesque/files/bricolage-grotesque-latin-wght-normal.woff2',
    'fonts/bricolage-grotesque.woff2'],
  ['@fontsource-variable/bricolage-grotesque/files/bricolage-grotesque-latin-ext-wght-normal.woff2',
    'fonts/bricolage-grotesque-latin-ext.woff2'],
  ['@fontsource-variable/bricolage-grotesque/LICENSE', 'fonts/bricolage-grotesque.LICENSE.txt'],
];

/** The Lucide icons always bundled: the kit's table and what the page draws. */
export const ICONS = [
  'x', 'copy', 'trash-2', 'circle-alert', 'circle-check', 'info', 'map', 'search', 'user', 'map-pin',
  'file-text', 'grid-2x2', 'chevron-up', 'chevron-down', 'folder', 'settings', 'chevron-left',
  'chevron-right', 'download', 'external-link', 'printer', 'zoom-in', 'zoom-out',
];

// Icons named by the code itself are bundled as well, so a screen that draws a new one needs no
// change here: `icon('name')` in a module and `data-icon="name"` in the page.
const NAMED_IN_CODE = [/\bicon\(\s*['"]([a-z0-9-]+)['"]\s*\)/g, /\bdata-icon="([a-z0-9-]+)"/g];
const KIT_NAMES = {
  close: 'x', trash: 'trash-2', alert: 'circle-alert', check: 'circle-check', person: 'user',
  pin: 'map-pin', document: 'file-text', grid: 'grid-2x2', up: 'chevron-up', down: 'chevron-down',
};

async function sourcesOf(folder) {
  const found = [];
  for (const entry of await readdir(folder, { withFileTypes: true })) {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) {
      if (entry.name !== 'vendor' && entry.name !== 'data') found.push(...await sourcesOf(full));
    } else if (/\.(js|mjs|html)$/.test(entry.name)) {
      found.push(full);
    }
  }
  return found;
}

async function iconNames(iconsDir) {
  const names = new Set(ICONS);
  for (const file of await sourcesOf(sources)) {
    const text = await readFile(file, 'utf8');
    for (const pattern of NAMED_IN_CODE) {
      for (const [, name] of text.matchAll(pattern)) {
        const lucide = KIT_NAMES[name] ?? name;
        if (existsSync(path.join(iconsDir, `${lucide}.svg`))) names.add(lucide);
      }
    }
  }
  return [...names].sort();
}

/**
 * The elements of a Lucide SVG file: [tag, {attribute: value}] for each child of the svg.
 * Lucide's files hold only flat, self-closing shapes.
 * @param {string} svg
 */
export function svgNodes(svg) {
  const body = svg.replace(/<!--[\s\S]*?-->/g, '').replace(/^[\s\S]*?<svg\b[^>]*>/, '').replace(/<\/svg>[\s\S]*$/, '');
  const nodes = [];
  for (const [, tag, attributes] of body.matchAll(/<([a-z]+)\b([^>]*?)\/?>/g)) {
    const attrs = {};
    for (const [, name, value] of attributes.matchAll(/([a-z][a-z0-9-]*)="([^"]*)"/g)) attrs[name] = value;
    nodes.push([tag, attrs]);
  }
  if (/<(?!\/)[a-z]+\b[^>]*[^/]>\s*<(?!\/)/.test(body)) throw new Error('nested elements are not expected in a Lucide icon');
  return nodes;
}

async function main() {
  const written = [];
  for (const [from, to] of COPIES) {
    const source = path.join(modules, from);
    if (!existsSync(source)) throw new Error(`missing ${source}: run npm ci first`);
    await mkdir(path.dirname(path.join(web, to)), { recursive: true });
    await copyFile(source, path.join(web, to));
    written.push(to);
  }
  const iconsDir = path.join(modules, 'lucide-static/icons');
  const version = JSON.parse(await readFile(path.join(modules, 'lucide-static/package.json'), 'utf8')).version;
  const table = {};
  for (const name of await iconNames(iconsDir)) {
    table[name] = svgNodes(await readFile(path.join(iconsDir, `${name}.svg`), 'utf8'));
  }
  const module = `// Generated by tools/web/copy-vendor.mjs from lucide-static ${version} (ISC licence): do not edit.\n` +
    `// Each icon is the list of its shapes, [tag, attributes], inside a 24 × 24 view box.\n` +
    `export const ICONS = Object.freeze(${JSON.stringify(table, null, 0)});\n`;
  await mkdir(path.join(web, 'vendor'), { recursive: true });
  await writeFile(path.join(web, 'vendor/icons.js'), module);
  written.push('vendor/icons.js');
  process.stdout.write(`${written.join('\n')}\n`);
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  main().catch((error) => {
    process.stderr.write(`copy-vendor: ${error.message}\n`);
    process.exit(1);
  });
}
