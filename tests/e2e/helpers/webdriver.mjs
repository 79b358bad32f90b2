// A small WebDriver client for WebKitWebDriver, over fetch on loopback, and the launcher of the
// real binary under it. The driver starts the binary itself (capability webkitgtk:browserOptions),
// so the binary is started through a small wrapper that records its exit status.

import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, readFileSync, existsSync, rmSync, chmodSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as delay } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..', '..');
export const DRIVER = process.env.WEBKIT_WEBDRIVER || '/usr/bin/WebKitWebDriver';
export const BINARY = path.resolve(ROOT, process.env.ZOLVIRA_BIN || 'build/zolvira');

/** A free loopback port. */
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

/** Waits until `check` answers truthy, polling every `every` ms, at most `limit` ms. */
export async function waitFor(check, { limit = 20000, every = 50, what = 'a condition' } = {}) {
  const end = Date.now() + limit;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await delay(every);
  }
}

class WebDriverError extends Error {
  constructor(status, body) {
    super(`WebDriver ${status}: ${body?.value?.error ?? ''} ${body?.value?.message ?? ''}`.trim());
    this.status = status;
    this.code = body?.value?.error;
  }
}

/**
 * Starts WebKitWebDriver on a free port.
 * @param {{env?: object}} [options]
 */
export async function startDriver({ env = process.env } = {}) {
  const port = await freePort();
  const child = spawn(DRIVER, [`--port=${port}`], { env, stdio: ['ignore', 'ignore', 'pipe'] });
  const killOnExit = () => child.kill('SIGKILL');
  process.once('exit', killOnExit);
  let log = '';
  child.stderr.on('data', (chunk) => { log += chunk; });
  const base = `http://127.0.0.1:${port}`;

  // `limit` bounds a request that hangs; asynchronous scripts are bounded by the session's own
  // script time-out, which the driver answers as an error, so their requests wait longer.
  async function request(method, url, body, limit = 60000) {
    const response = await fetch(base + url, {
      method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(limit),
    });
    const text = await response.text();
    const parsed = text ? JSON.parse(text) : {};
    if (!response.ok) throw new WebDriverError(response.status, parsed);
    return parsed.value;
  }

  await waitFor(async () => {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver ended at once: ${log}`);
    try {
      const status = await request('GET', '/status');
      return status && status.ready !== false;
    } catch {
      return false; // not listening yet
    }
  }, { what: 'WebKitWebDriver to listen' });

  return {
    port,
    request,
    log: () => log,
    async stop() {
      process.removeListener('exit', killOnExit);
      if (child.exitCode !== null) return;
      const ended = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await Promise.race([ended, delay(5000)]);
      if (child.exitCode === null) child.kill('SIGKILL');
    },
  };
}

/**
 * A session's commands, with a few helpers.
 * @param {Awaited<ReturnType<typeof startDriver>>} driver
 * @param {string} id
 */
// Longer than any session's script time-out (at most 240 s for jobs that wait 40 s and 180 s).
const ASYNC_LIMIT_MS = 300000;

function sessionOf(driver, id) {
  const at = (suffix) => `/session/${id}${suffix}`;
  return {
    id,
    url: () => driver.request('GET', at('/url')),
    title: () => driver.request('GET', at('/title')),
    execute: (script, args = []) => driver.request('POST', at('/execute/sync'), { script, args }),
    executeAsync: (script, args = []) => driver.request('POST', at('/execute/async'), { script, args }, ASYNC_LIMIT_MS),
    screenshot: async () => Buffer.from(await driver.request('GET', at('/screenshot')), 'base64'),
    closeWindow: () => driver.request('DELETE', at('/window')),
    delete: () => driver.request('DELETE', at('')),
    /** Calls the shell's bridge in the page; answers {ok, value} or {ok: false, rejection}. */
    invoke: (command, args) => driver.request('POST', at('/execute/async'), {
      script: `const [command, args, done] = arguments;
        window.__zolviraShell.invoke(command, args).then(
          (value) => done({ ok: true, value: value === undefined ? null : value }),
          (rejection) => done({ ok: false, rejection, kind: typeof rejection,
            keys: rejection && typeof rejection === 'object' ? Object.keys(rejection) : null }));`,
      args: [command, args],
    }, ASYNC_LIMIT_MS),
  };
}

/**
 * Launches the application under WebKitWebDriver with --automation and settings that keep every
 * folder inside a fresh temporary directory. Returns the session, the folders, `startedAt()` and `exitStatus()`
 * (the application's exit status once it has ended, else null).
 * @param {{settings?: object}} [options]
 */
export async function launchApp({ settings = {} } = {}) {
  if (!existsSync(BINARY)) throw new Error(`no binary at ${BINARY}: build it first or set ZOLVIRA_BIN`);
  for (const name of ['DISPLAY', 'DBUS_SESSION_BUS_ADDRESS']) {
    if (!process.env[name]) throw new Error(`${name} is not set: run under scripts/with-session.sh`);
  }
  const dir = mkdtempSync(path.join(tmpdir(), 'zolvira-e2e-'));
  const folders = {
    dataDir: path.join(dir, 'data'),
    cacheDir: path.join(dir, 'cache'),
    downloadsDir: path.join(dir, 'downloads'),
  };
  for (const folder of Object.values(folders)) mkdirSync(folder, { recursive: true });
  const config = path.join(dir, 'config.json');
  // Agency hosts on loopback ports nothing listens on: the hidden windows never leave the machine.
  writeFileSync(config, JSON.stringify({
    hosts: {
      telematic: '127.0.0.1:9', sister: '127.0.0.1:9', login: '127.0.0.1:9', portal: '127.0.0.1:9',
    },
    domain: '127.0.0.1',
    mapService: 'https://127.0.0.1:9',
    geoService: 'https://127.0.0.1:9',
    ...folders,
    ...settings,
  }));
  const statusFile = path.join(dir, 'exit-status');
  const startFile = path.join(dir, 'started-at');
  const wrapper = path.join(dir, 'zolvira.sh');
  const pidFile = path.join(dir, 'pid');
  // The driver ends its browser by ending this wrapper, so the wrapper tells the binary's pid for
  // close() to make sure nothing outlives the test.
  writeFileSync(wrapper, [
    '#!/bin/sh',
    `date +%s%N > "${startFile}"`,
    `"${BINARY}" "$@" &`,
    `echo $! > "${pidFile}"`,
    'wait $!',
    `echo $? > "${statusFile}"`,
    '',
  ].join('\n'));
  chmodSync(wrapper, 0o755);

  const stopApp = (signal) => {
    if (!existsSync(pidFile)) return;
    try {
      process.kill(Number(readFileSync(pidFile, 'utf8')), signal);
    } catch (failure) {
      if (failure.code !== 'ESRCH') throw failure; // already gone: nothing to stop
    }
  };
  let driver;
  let session;
  // A session that is not made within the request's limit is tried once more, told on the test's
  // output with the driver's log: a start that hangs once in many launches must not fail a whole
  // file, and a start that always hangs still fails.
  for (let attempt = 1; !session; attempt += 1) {
    driver = await startDriver({ env: { ...process.env, ZOLVIRA_CONFIG: config } });
    try {
      const created = await driver.request('POST', '/session', {
        capabilities: {
          alwaysMatch: { 'webkitgtk:browserOptions': { binary: wrapper, args: ['--automation'] } },
        },
      });
      session = sessionOf(driver, created.sessionId);
    } catch (failure) {
      stopApp('SIGKILL');
      await driver.stop();
      if (attempt === 1 && failure.name === 'TimeoutError') {
        console.warn(`# no session after ${failure.message}; the application is started again\n${driver.log()}`);
        continue;
      }
      rmSync(dir, { recursive: true, force: true });
      throw new Error(`${failure.message}\n${driver.log()}`);
    }
  }

  return {
    session,
    driver,
    dir,
    folders,
    /** When the binary was started, in ms since the epoch (for the start-up benchmark). */
    startedAt() {
      return Number(BigInt(readFileSync(startFile, 'utf8').trim()) / 1000n) / 1000;
    },
    exitStatus() {
      if (!existsSync(statusFile)) return null;
      const text = readFileSync(statusFile, 'utf8').trim();
      return text === '' ? null : Number(text);
    },
    async close() {
      if (this.exitStatus() === null) {
        await session.delete().catch((failure) => {
          // The session may have ended with the application; anything else is worth seeing.
          if (!/invalid session|no such window/i.test(failure.message)) console.error(failure.message);
        });
        await waitFor(() => this.exitStatus() !== null, { limit: 5000, what: 'the application to end' })
          .catch(() => stopApp('SIGTERM'));
      }
      stopApp('SIGKILL');
      await driver.stop();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
