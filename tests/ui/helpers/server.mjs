// A small static server for the interface on 127.0.0.1 and a free port: plain http with an
// explicit port, so the platform adapter stands in the sample shell. It serves exactly the
// files the build puts into the program (the resource list it wrote), so a page that needs a
// file the program lacks fails here too, and the sample shell under /sample/ from beside these
// tests. It sends the page's content security policy, so a page that breaks it fails here as
// it would in the application.
// Run directly to work on the page in a browser: node tests/ui/helpers/server.mjs [port]

import http from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const ROOT = path.resolve(here, '../../..');
export const WEB = path.join(ROOT, 'web');

export const CSP = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; " +
  "img-src 'self' data: blob:";

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
  '.pdf': 'application/pdf',
  '.txt': 'text/plain; charset=utf-8',
};

export const SAMPLE = path.join(ROOT, 'tests/ui/sample');
const BUILD = path.resolve(ROOT, process.env.ZOLVIRA_BUILD ?? 'build');

let bundled = null;

/**
 * The interface's files as the build bundles them: served path ("/app.js") to the file it is
 * made from, the staging folder first (the page libraries) and the sources after, as the
 * resource compiler finds them.
 * @returns {Map<string, string>}
 */
export function bundleFiles() {
  if (bundled) return bundled;
  const list = path.join(BUILD, 'zolvira-assets.gresource.xml');
  if (!existsSync(list)) throw new Error(`${list} is missing: run \`make build\` first`);
  bundled = new Map();
  for (const match of readFileSync(list, 'utf8').matchAll(/<file(?: alias="([^"]+)")?>([^<]+)<\/file>/g)) {
    const alias = match[1] ?? match[2];
    if (!alias.startsWith('web/')) continue;
    const staged = path.join(BUILD, 'assets-stage', alias);
    bundled.set(`/${alias.slice('web/'.length)}`, existsSync(staged) ? staged : path.join(ROOT, alias));
  }
  return bundled;
}

/**
 * The file served for a path, or null: a bundled file, or one of the sample shell's under
 * "/sample/" (never a path that climbs out of that folder).
 * @param {string} name
 */
export function servedFile(name) {
  if (name.startsWith('/sample/')) {
    const file = path.resolve(SAMPLE, `.${name.slice('/sample'.length)}`);
    return file.startsWith(SAMPLE + path.sep) ? file : null;
  }
  return bundleFiles().get(name) ?? null;
}

/**
 * Serves the bundle. `overrides` maps a path ("/screens/info.js") to a text served instead of
 * the file, so a test can stand a small fake in for a screen.
 * @param {{port?: number, overrides?: Record<string, string>}} [options]
 * @returns {Promise<{url: string, close: () => Promise<void>}>}
 */
export async function startServer({ port = 0, overrides = {} } = {}) {
  bundleFiles();
  const server = http.createServer(async (request, response) => {
    const headers = { 'Content-Security-Policy': CSP, 'Cache-Control': 'no-store', 'X-Content-Type-Options': 'nosniff' };
    try {
      const address = new URL(request.url, 'http://127.0.0.1');
      let name = decodeURIComponent(address.pathname);
      if (name.endsWith('/')) name += 'index.html';
      if (Object.hasOwn(overrides, name)) {
        response.writeHead(200, { ...headers, 'Content-Type': TYPES[path.extname(name)] ?? 'application/octet-stream' });
        response.end(overrides[name]);
        return;
      }
      const file = servedFile(name);
      if (!file) {
        response.writeHead(404, headers).end();
        return;
      }
      const info = await stat(file).catch(() => null);
      if (!info?.isFile()) {
        response.writeHead(404, headers).end();
        return;
      }
      response.writeHead(200, { ...headers, 'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream' });
      response.end(await readFile(file));
    } catch (error) {
      response.writeHead(500, headers).end(String(error?.message ?? error));
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  const { port: bound } = server.address();
  return {
    url: `http://127.0.0.1:${bound}/`,
    close: () => new Promise((resolve) => {
      server.closeAllConnections?.();
      server.close(() => resolve());
    }),
  };
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const served = await startServer({ port: Number(process.argv[2] ?? 0) });
  process.stdout.write(`${served.url}\n`);
}
