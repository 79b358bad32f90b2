// The interface as the build bundles it and the demo map services on one loopback origin, as a development server
// mounts them: the cadastral-map service under "/demo-map", the geo service under "/demo-geo"
// (with the demo key the page uses until it is given settings). The page's content security
// policy allows only its own origin, so nothing else can be reached. Every request to the two
// services is recorded, with when it started and ended, for the tests and the bench.
// Run directly to work on the map in a browser: node tests/ui/helpers/map-server.mjs [port]

import http from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { CSP, ROOT, bundleFiles, servedFile } from './server.mjs';

const require = createRequire(import.meta.url);
export const DEMO_KEY = 'zolvira_demo_key_0000000000000000000';
const MOUNTS = { '/demo-map': 'map', '/demo-geo': 'geo' };

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.json': 'application/json; charset=utf-8', '.svg': 'image/svg+xml', '.png': 'image/png',
  '.woff2': 'font/woff2', '.pdf': 'application/pdf', '.txt': 'text/plain; charset=utf-8',
};

/**
 * @param {object} [options]
 * @param {number} [options.port]
 * @param {boolean} [options.basemap] whether the street map's styles are served
 * @param {Record<string, string>} [options.overrides] a served path and the text served instead
 * @param {(service: string, url: URL) => number|null} [options.delay] milliseconds to hold an answer
 * @param {(service: string, url: URL) => number|null} [options.status] a status to answer instead
 */
export async function startMapServer({ port = 0, basemap = true, overrides = {}, delay = () => null, status = () => null } = {}) {
  bundleFiles();
  const { createMapServices } = require(path.join(ROOT, 'tools/agency/maps/index.js'));
  const maps = createMapServices({ geoKey: DEMO_KEY, basemap });
  const requests = [];

  async function serveFile(request, response) {
    const headers = { 'Content-Security-Policy': CSP, 'Cache-Control': 'no-store', 'X-Content-Type-Options': 'nosniff' };
    let name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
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
  }

  const server = http.createServer(async (request, response) => {
    try {
      const mount = Object.keys(MOUNTS).find((prefix) => request.url.startsWith(`${prefix}/`));
      if (!mount) {
        await serveFile(request, response);
        return;
      }
      const service = MOUNTS[mount];
      const inner = request.url.slice(mount.length);
      const url = new URL(inner, 'http://127.0.0.1');
      const entry = { service, path: url.pathname, query: Object.fromEntries(url.searchParams), started: performance.now(), ended: null };
      requests.push(entry);
      response.on('close', () => { entry.ended = performance.now(); });
      const hold = delay(service, url);
      if (hold) await new Promise((resolve) => setTimeout(resolve, hold));
      const instead = status(service, url);
      if (instead) {
        response.writeHead(instead, { 'Content-Type': 'application/json', 'Access-Control-Allow-Origin': '*' });
        response.end(JSON.stringify({ error: { code: 'TEST', message: `answered ${instead} by the test` } }));
        return;
      }
      request.url = inner;
      maps.handlers[service](request, response);
    } catch (error) {
      if (!response.headersSent) response.writeHead(500);
      response.end(String(error?.message ?? error));
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  const origin = `http://127.0.0.1:${server.address().port}`;
  maps.setOrigins({ map: `${origin}/demo-map`, geo: `${origin}/demo-geo` });
  return {
    url: `${origin}/`,
    origin,
    maps,
    requests,
    close: () => new Promise((resolve) => {
      server.closeAllConnections?.();
      server.close(() => resolve());
    }),
  };
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const served = await startMapServer({ port: Number(process.argv[2] ?? 0) });
  process.stdout.write(`${served.url}\n`);
}
