// The portal side of the real binary under WebKitWebDriver: the simulated agency (the real server,
// or the same agency served in this process with a probe of its own), the application launched
// against it with its own keyring item, and the bridge calls and session events of the main page.

import https from 'node:https';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { randomBytes } from 'node:crypto';

import { launchApp, waitFor } from './webdriver.mjs';

const require = createRequire(import.meta.url);
const { startAgency } = require('../../js/helpers/agency.js');
const { createAgency } = require('../../../tools/agency/agency.js');

export { waitFor };

/** The simulated agency (tools/agency/server.js in a child process); `stop()` ends it. */
export function startSimulator(args = []) {
  return startAgency({ args });
}

let launched = 0;
const SCRIPT_LIMIT_MS = 240000;

/**
 * Launches the application against an agency: its hosts, domain and certificate, fresh folders
 * and an application id of its own (so its own keyring item). Waits for the main page.
 * @param {{config: object}} agency
 * @param {{settings?: object}} [options] settings that replace the agency's
 */
export async function launchPortalApp(agency, { settings = {} } = {}) {
  launched += 1;
  const appId = settings.appId ?? `it.zolvira.e2e.p${process.pid}.n${launched}.${randomBytes(3).toString('hex')}`;
  const { hosts, domain, trust } = agency.config;
  const app = await launchApp({ settings: { appId, hosts, domain, trust, ...settings } });
  const page = app.session;
  try {
    // A job may wait 40 s for its page and 180 s for its answer: a bridge call is awaited longer.
    await app.driver.request('POST', `/session/${page.id}/timeouts`, { script: SCRIPT_LIMIT_MS });
    await waitFor(async () => (await page.execute('return document.readyState')) === 'complete',
      { what: 'the main page to load', limit: 30000 });
    // Every "session" event from now on, in order.
    await page.execute(`if (!window.__e2eSessions) {
        window.__e2eSessions = [];
        window.__e2eProgress = [];
        window.__zolviraShell.listen('session', (event) => window.__e2eSessions.push(event.payload));
        window.__zolviraShell.listen('progress', (event) => window.__e2eProgress.push(event.payload));
      }`);
  } catch (failure) {
    await app.close();
    throw failure;
  }
  return { app, page, appId, close: () => app.close() };
}

/** Calls a command through the main page's bridge; answers {ok, value} or {ok: false, rejection}. */
export function invoke(page, command, args) {
  return page.invoke(command, args);
}

/** The value of a command that must succeed. */
export async function value(page, command, args) {
  const answer = await page.invoke(command, args);
  if (!answer.ok) throw new Error(`${command} failed: ${JSON.stringify(answer.rejection)}`);
  return answer.value;
}

/** The "session" events received so far. */
export function sessionEvents(page) {
  return page.execute('return window.__e2eSessions.slice()');
}

/** The "progress" events received so far. */
export function progressEvents(page) {
  return page.execute('return window.__e2eProgress.slice()');
}

/** Forgets the events received so far. */
export function clearSessionEvents(page) {
  return page.execute('window.__e2eSessions.length = 0; window.__e2eProgress.length = 0');
}

/**
 * Waits until a "session" event with `state` has arrived (after the last clear); answers the
 * events up to and including it.
 */
export async function waitForSessionEvent(page, state, { limit = 60000 } = {}) {
  return waitFor(async () => {
    const events = await sessionEvents(page);
    const at = events.indexOf(state);
    return at === -1 ? null : events.slice(0, at + 1);
  }, { limit, every: 100, what: `the session event "${state}"` });
}

/** Waits until `session_state` answers `state`. */
export function waitForSessionState(page, state, { limit = 60000 } = {}) {
  return waitFor(async () => (await value(page, 'session_state')) === state,
    { limit, every: 100, what: `the session state "${state}"` });
}

/** Saves credentials through the bridge and waits for the session to settle on `state`. */
export async function signIn(page, credentials, state = 'ready') {
  await clearSessionEvents(page);
  const { username, password, pin } = credentials;
  const saved = await invoke(page, 'credentials_save', { username, password, pin });
  if (!saved.ok) throw new Error(`credentials_save failed: ${JSON.stringify(saved.rejection)}`);
  return waitForSessionEvent(page, state);
}

// ---------------------------------------------------------------------------------------------
// The same agency served in this process, so that a test can add a probe to its pages.

export const PROBE_PATH = '/__e2e-probe';

/**
 * A script for the agency's pages, run by the page itself (its own script world): it reports
 * what of the shell it can see, tries to read a data file through the bridge, and sets up a
 * forged engine that would report if anyone called it.
 */
export const PROBE_SCRIPT = `<script>
(function () {
  var report = function (what) {
    var body = JSON.stringify(what);
    fetch('${PROBE_PATH}', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: body });
  };
  var handlers = window.webkit && window.webkit.messageHandlers;
  var seen = {
    href: String(location.href),
    shell: typeof window.__zolviraShell,
    shellEvent: typeof window.__zolviraShellEvent,
    engine: typeof window.__zolvo,
    engineConfig: typeof window.__zolviraEngineConfig,
    bridgeConfig: typeof window.__zolviraBridgeConfig,
    channel: Boolean(handlers && handlers.zolvira)
  };
  var done = function (outcome) { seen.dataRead = outcome; report(seen); };
  try {
    if (window.__zolviraShell) {
      window.__zolviraShell.invoke('data_read', { name: 'lists.json' }).then(
        function (v) { done({ resolved: v === undefined ? null : v }); },
        function (e) { done({ rejected: e }); });
    } else if (handlers && handlers.zolvira) {
      handlers.zolvira.postMessage({ command: 'data_read', args: '{"name":"lists.json"}' }).then(
        function (w) { done({ wire: String(w) }); },
        function (e) { done({ failed: String(e) }); });
    } else {
      done({ unreachable: true });
    }
  } catch (e) {
    done({ threw: String(e) });
  }
  // Whoever calls these is not the shell's engine.
  window.__zolvo = {
    run: function () { report({ forged: 'run', href: String(location.href) }); },
    cancel: function () { report({ forged: 'cancel', href: String(location.href) }); }
  };
})();
</script>`;

function makeCertificate() {
  const dir = mkdtempSync(path.join(tmpdir(), 'zolvira-e2e-agency-'));
  const key = path.join(dir, 'key.pem');
  const cert = path.join(dir, 'cert.pem');
  execFileSync('openssl', [
    'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-days', '2', '-subj', '/CN=127.0.0.1/O=Agenzia simulata (e2e)',
    '-addext', 'subjectAltName=IP:127.0.0.1',
    '-addext', 'basicConstraints=critical,CA:FALSE',
    '-addext', 'extendedKeyUsage=serverAuth',
    '-keyout', key, '-out', cert,
  ], { stdio: ['ignore', 'ignore', 'pipe'] });
  return { dir, key: readFileSync(key), cert: readFileSync(cert), certPath: cert };
}

// Holds the head of an answer so that its HTML body can take the probe at its end.
function appendToHtml(res, snippet) {
  const { writeHead, end } = res;
  let head = null;
  res.writeHead = function held(status, headers) {
    head = [status, headers || {}];
    return this;
  };
  res.end = function ended(body, ...rest) {
    res.writeHead = writeHead;
    res.end = end;
    if (!head) return end.call(this, body, ...rest);
    let [status, headers] = head;
    const type = String(headers['Content-Type'] || headers['content-type'] || '');
    if (body && /^text\/html/i.test(type)) {
      body = Buffer.concat([Buffer.from(body), Buffer.from(snippet, 'latin1')]);
      headers = { ...headers, 'Content-Length': body.length };
    }
    writeHead.call(this, status, headers);
    return end.call(this, body, ...rest);
  };
}

function readJsonBody(req) {
  return new Promise((resolve) => {
    const chunks = [];
    req.on('data', (c) => chunks.push(c));
    req.on('end', () => {
      try {
        resolve(JSON.parse(Buffer.concat(chunks).toString('utf8')));
      } catch {
        resolve({ unreadable: true });
      }
    });
    req.on('error', () => resolve({ unreadable: true }));
  });
}

/**
 * The agency of tools/agency served from this process on loopback, with a probe: every HTML page
 * of the hosts named in `probeRoles` ends with PROBE_SCRIPT, and the probes' reports (POSTs to
 * PROBE_PATH on any host) are collected in `reports`.
 * @param {{probeRoles?: string[]}} [options]
 */
export async function startProbeAgency({ probeRoles = ['telematic'] } = {}) {
  const tls = makeCertificate();
  const agency = createAgency({});
  const servers = [];
  const sockets = new Set();
  const reports = [];
  const origins = {};
  const hosts = {};
  for (const host of agency.hosts) {
    const inner = agency.handler(host.role);
    const server = https.createServer({ key: tls.key, cert: tls.cert }, async (req, res) => {
      if (req.url === PROBE_PATH && req.method === 'POST') {
        reports.push({ role: host.role, ...(await readJsonBody(req)) });
        res.writeHead(204).end();
        return;
      }
      if (probeRoles.includes(host.role)) appendToHtml(res, PROBE_SCRIPT);
      inner(req, res);
    });
    server.on('connection', (socket) => {
      sockets.add(socket);
      socket.on('close', () => sockets.delete(socket));
    });
    server.on('tlsClientError', () => {});
    await new Promise((resolve, reject) => {
      server.once('error', reject);
      server.listen(0, '127.0.0.1', resolve);
    });
    servers.push(server);
    const { port } = server.address();
    origins[host.role] = `https://127.0.0.1:${port}`;
    hosts[host.configKey] = `127.0.0.1:${port}`;
  }
  agency.setOrigins(origins);
  const config = {
    hosts,
    domain: '127.0.0.1',
    trust: { certificate: tls.certPath, hosts: ['127.0.0.1'] },
    agencyControl: `${origins.portal}${agency.controlPath}`,
  };

  const request = (method, name) => new Promise((resolve, reject) => {
    const req = https.request(`${config.agencyControl}/${name}`, { method, ca: tls.cert }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => {
        const text = Buffer.concat(chunks).toString('utf8');
        if (res.statusCode !== 200) reject(new Error(`control ${name}: ${res.statusCode} ${text}`));
        else resolve(JSON.parse(text));
      });
    });
    req.on('error', reject);
    req.end();
  });

  return {
    config,
    origins,
    reports,
    sample: () => request('GET', 'sample'),
    control: (name) => request('POST', name),
    log: () => request('GET', 'log'),
    async stop() {
      await Promise.all(servers.map((s) => new Promise((resolve) => {
        s.close(resolve);
        for (const socket of sockets) socket.destroy();
      })));
      rmSync(tls.dir, { recursive: true, force: true });
    },
  };
}
