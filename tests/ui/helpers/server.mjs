// A small static server for web/ on 127.0.0.1 and a free port: plain http with an explicit
// port, so the platform adapter stands in the sample shell. It sends the page's content
// security policy, so a page that breaks it fails here as it would in the application.
// Run directly to work on the page in a browser: node tests/ui/helpers/server.mjs [port]

import http from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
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

/** Copies the page libraries into web/ when they are not there yet (a fresh checkout). */
export function ensureVendor() {
  if (existsSync(path.join(WEB, 'vendor/icons.js')) && existsSync(path.join(WEB, 'fonts/bricolage-grotesque.woff2'))) return;
  execFileSync(process.execPath, [path.join(ROOT, 'tools/web/copy-vendor.mjs')], { stdio: 'ignore' });
}

/**
 * Serves a folder. `overrides` maps a path ("/screens/info.js") to a text served instead of
 * the file, so a test can stand a small fake in for a screen.
 * @param {{root?: string, port?: number, overrides?: Record<string, string>}} [options]
 * @returns {Promise<{url: string, close: () => Promise<void>}>}
 */
export async function startServer({ root = WEB, port = 0, overrides = {} } = {}) {
  ensureVendor();
  const base = path.resolve(root);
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
      const file = path.resolve(base, `.${name}`);
      // Only files under the folder: a path that climbs out is refused.
      if (file !== base && !file.startsWith(base + path.sep)) {
        response.writeHead(403, headers).end();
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
