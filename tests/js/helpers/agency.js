'use strict';
// Starts the simulated agency in a child process for a test file, and always stops it:
// at stop(), and when the test process exits for any reason.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { createJar, createNodeTransport, navigate, postJson, agentFor } = require('./node-transport.js');

const SERVER = path.join(__dirname, '..', '..', '..', 'tools', 'agency', 'server.js');
const START_MS = 20000;

// Children still running when the test process ends, with the folders they leave.
const running = new Map();
process.on('exit', () => {
  for (const [child, dirs] of running) {
    child.kill('SIGKILL');
    for (const dir of dirs) fs.rmSync(dir, { recursive: true, force: true });
  }
});

function waitForConfig(child, file, stderr) {
  return new Promise((resolve, reject) => {
    const started = Date.now();
    const timer = setInterval(() => {
      if (fs.existsSync(file)) {
        clearInterval(timer);
        resolve(JSON.parse(fs.readFileSync(file, 'utf8')));
      } else if (Date.now() - started > START_MS) {
        clearInterval(timer);
        reject(new Error(`agency did not start in ${START_MS} ms: ${stderr()}`));
      }
    }, 25);
    child.once('exit', (code, signal) => {
      clearInterval(timer);
      reject(new Error(`agency exited (${code ?? signal}) before serving: ${stderr()}`));
    });
  });
}

/**
 * @param {{args?: string[]}} [options] further arguments of tools/agency/server.js
 */
async function startAgency({ args = [] } = {}) {
  // A run under a shape of the pages: the seed is printed so that a failing run can be repeated.
  const seed = process.env.AGENCY_SHAPE_SEED;
  if (seed && !args.includes('--shape-seed')) {
    args = [...args, '--shape-seed', seed];
    process.stdout.write(`# agency shape seed ${seed}\n`);
  }
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zolvira-agency-test-'));
  const configPath = path.join(dir, 'config.json');
  const child = spawn(process.execPath, [SERVER, '--write-config', configPath, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  running.set(child, [dir]);
  let err = '';
  child.stderr.on('data', (c) => { err += c; });
  child.stdout.resume();
  const exited = new Promise((resolve) => child.once('exit', resolve));
  let config;
  try {
    config = await waitForConfig(child, configPath, () => err);
  } catch (e) {
    child.kill('SIGKILL');
    running.delete(child);
    fs.rmSync(dir, { recursive: true, force: true });
    throw e;
  }
  // A server killed outright cannot remove its certificate's folder: the exit hook does.
  running.set(child, [dir, path.dirname(config.trust.certificate)]);
  const agent = agentFor(config);
  const jarless = createJar();
  const controlUrl = (name) => `${config.agencyControl}/${name}`;

  async function control(name, body) {
    const res = await postJson({ config, jar: jarless, agent }, controlUrl(name), body || {});
    if (res.status !== 200) throw new Error(`control ${name}: ${res.status} ${JSON.stringify(res.json)}`);
    return res.json;
  }
  async function read(name) {
    const res = await navigate({ config, jar: jarless, agent }, controlUrl(name));
    if (res.status !== 200) throw new Error(`control ${name}: ${res.status}`);
    return JSON.parse(res.body.toString('utf8'));
  }

  let stopped = null;
  function stop() {
    if (!stopped) {
      stopped = (async () => {
        if (child.exitCode === null && child.signalCode === null) {
          child.kill('SIGTERM');
          const timer = setTimeout(() => child.kill('SIGKILL'), 3000);
          await exited;
          clearTimeout(timer);
        }
        running.delete(child);
        fs.rmSync(dir, { recursive: true, force: true });
      })();
    }
    return stopped;
  }

  const origin = (role) => `https://${config.hosts[role]}`;

  return {
    /** The whole settings file, with `mapService`, `geoService` and `geoKey` of the map services. */
    config,
    configPath,
    origin,
    agent,
    control,
    sample: () => read('sample'),
    captcha: async () => (await read('captcha')).text,
    log: () => read('log'),
    /** The last report of a probe page (with --probe-pages): of `page` "agency" or "other", or of either. */
    probe: (page) => read(page ? `probe?page=${encodeURIComponent(page)}` : 'probe'),
    stop,
    /** A fresh browser-like visitor: a cookie jar shared by the four hosts. */
    visitor() {
      const jar = createJar();
      return {
        jar,
        transport: (role) => createNodeTransport({ config, role, jar, agent }),
        navigate: (address) => navigate({ config, jar, agent }, address),
        postJson: (address, value, headers) => postJson({ config, jar, agent }, address, value, headers),
      };
    },
    /**
     * Signs a visitor in as the login page's script does, then opens the reserved area
     * of a service the way the portal window does; answers the page it landed on.
     */
    async signIn(visitor, service = 'telematic', credentials) {
      const who = credentials || (await read('sample')).credentials[0];
      const res = await visitor.postJson(`${origin('login')}/api/login/telematico`, { username: who.username, password: who.password, pin: who.pin });
      if (!res.json || res.json.success !== true) throw new Error(`sign-in refused: ${res.status}`);
      return visitor.navigate(service === 'sister'
        ? `${origin('sister')}/CitizenIspezioni/Vis/AccettaServizio.do`
        : `${origin('telematic')}/Servizi/Dispatcher?type=D&func=TER&menu=AGT`);
    },
  };
}

module.exports = { startAgency };
