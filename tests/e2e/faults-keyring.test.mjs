// A keyring that cannot keep the credentials: none on the session bus, or one that is locked and
// whose unlock prompt nobody answers. The person saves user name, password and PIN from their
// dialog; the dialog's words for a failed save come (as this system says them), nothing of what
// was typed is kept on disk, in the application's output or in the activity log, the access
// stays signed out, a search through the public service still answers, and the next launch on
// the same folders starts as usual.
// Each case runs the application on a D-Bus session bus of its own, with a home of its own, so the
// session's own keyring is never touched.
// Run: ZOLVIRA_BIN=/tmp/build-keyring/zolvira scripts/with-session.sh node --test --test-concurrency=1 tests/e2e/faults-keyring.test.mjs

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import {
  chmodSync, copyFileSync, existsSync, lstatSync, mkdirSync, mkdtempSync, openSync, readFileSync, rmSync, writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

const run = promisify(execFile);
const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const BINARY = path.resolve(ROOT, process.env.ZOLVIRA_BIN || 'build/zolvira');

// The binary is launched through a wrapper that keeps its standard output and error in the
// folder named by ZOLVIRA_E2E_OUTPUT (set for each launch), so that they can be searched too.
// The launcher reads ZOLVIRA_BIN when its module loads: the helpers are imported after this.
const base = mkdtempSync(path.join(tmpdir(), 'zolvira-keyring-'));
const wrapper = path.join(base, 'zolvira-kept-output.sh');
writeFileSync(wrapper, [
  '#!/bin/sh',
  `exec "${BINARY}" "$@" >>"$ZOLVIRA_E2E_OUTPUT/stdout" 2>>"$ZOLVIRA_E2E_OUTPUT/stderr"`,
  '',
].join('\n'));
chmodSync(wrapper, 0o755);
if (existsSync(BINARY)) process.env.ZOLVIRA_BIN = wrapper;

const { startSimulator, launchPortalApp, value, waitFor } = await import('./helpers/portal.mjs');
const { filesUnder } = await import('./helpers/faults.mjs');
const { uiOf, dismissWelcome } = await import('./helpers/ui.mjs');

// The words of the credentials dialog off the Mac.
const SAVE_FAILED = 'Non riesco a salvare le credenziali nel portachiavi del sistema.';
const DIALOG_LEAD = 'L’app le usa per accedere da sola. Restano nel portachiavi del sistema.';
const LOGIN_REQUEST = '/api/login/telematico';
// The shell gives up a keyring call after 2 minutes, and a cancelled one 2 s after that.
const KEYRING_LIMIT_MS = 150000;
const SECRETS = 'org.freedesktop.secrets';
const PROMPTERS = ['org.gnome.keyring.SystemPrompter.service', 'org.gnome.keyring.PrivatePrompter.service'];
const SERVICES = '/usr/share/dbus-1/services';

// A parcel that the public service lists (tools/agency/sample.js).
const PARCEL = { provinceCode: 'VE', municipality: 'VENEZIA', section: 'A', sheet: '12', parcel: '345' };

let agency;
let sample;
const cleanups = [];

before(async () => {
  agency = await startSimulator();
  sample = await agency.sample();
}, { timeout: 60000 });

after(async () => {
  for (const cleanup of cleanups.reverse()) await cleanup();
  if (agency) await agency.stop();
  rmSync(base, { recursive: true, force: true });
}, { timeout: 60000 });

// ---- a session bus and a keyring of the case's own

/**
 * A session bus that activates only the services whose files are in `services` (none by
 * default), unlike the system's session configuration, which would start a keyring by itself.
 */
async function startBus(dir, services = []) {
  const serviceDir = path.join(dir, 'dbus-services');
  mkdirSync(serviceDir, { recursive: true });
  for (const name of services) copyFileSync(path.join(SERVICES, name), path.join(serviceDir, name));
  const config = path.join(dir, 'bus.conf');
  writeFileSync(config, `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${dir}</listen>
  <auth>EXTERNAL</auth>
  <servicedir>${serviceDir}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`);
  const child = spawn('dbus-daemon', [`--config-file=${config}`, '--nofork', '--nopidfile', '--print-address=1'],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  let printed = '';
  child.stdout.on('data', (chunk) => { printed += chunk; });
  child.stderr.on('data', (chunk) => { printed += chunk; });
  const address = await waitFor(() => {
    if (child.exitCode !== null) throw new Error(`dbus-daemon ended at once: ${printed}`);
    return /^(unix:\S+)\n/.exec(printed)?.[1];
  }, { limit: 10000, what: 'the session bus to tell its address' });
  const stop = async () => {
    if (child.exitCode !== null) return;
    const ended = new Promise((resolve) => child.once('exit', resolve));
    child.kill('SIGTERM');
    await ended;
  };
  return { address, stop };
}

/** gdbus on the case's bus. */
async function gdbus(env, ...args) {
  const { stdout } = await run('gdbus', ['call', '--session', ...args], { env: { ...process.env, ...env }, timeout: 10000 });
  return stdout.trim();
}
const busCall = (env, method, ...args) => gdbus(env, '--dest', 'org.freedesktop.DBus',
  '--object-path', '/org/freedesktop/DBus', '--method', `org.freedesktop.DBus.${method}`, ...args);
const secretCall = (env, objectPath, method, ...args) => gdbus(env, '--dest', SECRETS, '--object-path', objectPath,
  '--method', method, ...args);

/** Whether anyone answers for the Secret Service on the bus, or could be started to. */
async function secretServiceOn(env) {
  const owned = await busCall(env, 'NameHasOwner', SECRETS);
  const activatable = await busCall(env, 'ListActivatableNames');
  return owned.includes('true') || activatable.includes(`'${SECRETS}'`);
}

/**
 * gnome-keyring on the case's bus, started when none is there (its login keyring made, or opened,
 * with a throwaway password), `beforeLock` run, and its default collection locked.
 */
async function lockedKeyring(env, said, beforeLock = async () => {}) {
  if (!(await busCall(env, 'NameHasOwner', SECRETS)).includes('true')) {
    const child = spawn('gnome-keyring-daemon', ['--unlock', '--components=secrets', '--daemonize'],
      { env: { ...process.env, ...env }, stdio: ['pipe', 'ignore', openSync(said, 'a')] });
    child.stdin.end('zolvira-test-keyring\n');
    await new Promise((resolve) => child.once('exit', resolve));
    await waitFor(async () => (await busCall(env, 'NameHasOwner', SECRETS)).includes('true'),
      { limit: 10000, every: 100, what: 'the keyring on the bus' }).catch((failure) => {
      throw new Error(`${failure.message}: ${readFileSync(said, 'utf8')}`);
    });
    // The daemon forked away: its pid is the bus's to tell.
    const pid = Number(/\(uint32 (\d+),\)/.exec(await busCall(env, 'GetConnectionUnixProcessID', SECRETS))?.[1]);
    assert.ok(pid > 0, 'the keyring daemon has a pid');
    cleanups.push(async () => {
      try {
        process.kill(pid, 'SIGTERM');
      } catch (failure) {
        if (failure.code !== 'ESRCH') throw failure; // already gone
      }
    });
  }
  await beforeLock();
  const collection = /objectpath '([^']+)'/.exec(await secretCall(env, '/org/freedesktop/secrets',
    'org.freedesktop.Secret.Service.ReadAlias', 'default'))[1];
  assert.notEqual(collection, '/', 'the keyring has a default collection');
  await secretCall(env, '/org/freedesktop/secrets', 'org.freedesktop.Secret.Service.Lock', `['${collection}']`);
  const locked = await secretCall(env, collection, 'org.freedesktop.DBus.Properties.Get',
    'org.freedesktop.Secret.Collection', 'Locked');
  assert.equal(locked, '(<true>,)', `${collection} is locked`);
}

/** The keyring as the case wants it before a launch: none at all, or there and locked. */
async function keyringAsWanted(kase) {
  if (kase.keyring === 'locked') await lockedKeyring(kase.env, path.join(kase.dir, 'keyring.log'));
  else assert.equal(await secretServiceOn(kase.env), false, 'no Secret Service on the bus, nor one to start');
}

// ---- the cases

/** Folders, home and environment of one case, kept across its two launches. */
async function prepareCase(name, { keyring }) {
  const dir = mkdtempSync(path.join(base, `${name}-`));
  const home = path.join(dir, 'home');
  const runtime = path.join(dir, 'run');
  const output = path.join(dir, 'output');
  const folders = { dataDir: path.join(dir, 'data'), cacheDir: path.join(dir, 'cache'), downloadsDir: path.join(dir, 'Downloads') };
  for (const folder of [home, runtime, output, ...Object.values(folders)]) mkdirSync(folder, { recursive: true });
  chmodSync(runtime, 0o700);
  const env = {
    HOME: home,
    XDG_DATA_HOME: path.join(home, '.local', 'share'),
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_CONFIG_HOME: path.join(home, '.config'),
    XDG_RUNTIME_DIR: runtime,
    ZOLVIRA_CONSOLE: '1',
    ZOLVIRA_E2E_OUTPUT: output,
  };
  const bus = await startBus(runtime, keyring === 'locked' ? PROMPTERS : []);
  cleanups.push(bus.stop);
  env.DBUS_SESSION_BUS_ADDRESS = bus.address;
  return { dir, env, keyring, output, folders, appId: `it.zolvira.e2e.keyring.${name}.${randomBytes(3).toString('hex')}` };
}

/** Launches the application of a case in its environment (the launcher takes the environment as it is then). */
async function launchCase(kase, shots) {
  const kept = {};
  for (const [key, wanted] of Object.entries(kase.env)) {
    kept[key] = process.env[key];
    process.env[key] = wanted;
  }
  try {
    const { mapService, geoService, geoKey } = agency.config;
    const launched = await launchPortalApp(agency, {
      settings: { appId: kase.appId, mapService, geoService, geoKey, ...kase.folders },
    });
    return { ...launched, ui: uiOf(launched.app, `faults-keyring-${shots}`) };
  } finally {
    for (const [key, was] of Object.entries(kept)) {
      if (was === undefined) delete process.env[key];
      else process.env[key] = was;
    }
  }
}

/** Every floating message from now on, as it was added: its kind and text. */
const recordToasts = (page) => page.execute(`window.__e2eToasts = [];
  new MutationObserver((changes) => {
    for (const change of changes) for (const node of change.addedNodes) {
      if (node.classList?.contains('toast')) window.__e2eToasts.push({ kind: node.dataset.kind, text: node.dataset.text });
    }
  }).observe(document.getElementById('toasts'), { childList: true });`);

/** Picks an option of a list by its value, with the events a person's choice sends. */
async function choose(page, selector, optionValue) {
  await waitFor(() => page.execute(`const s = document.querySelector(arguments[0]);
    return Boolean(s && !s.disabled && [...s.options].some((o) => o.value === arguments[1]))`, [selector, optionValue]),
  { limit: 90000, every: 200, what: `"${optionValue}" in ${selector}` });
  // Not clicked: a click opens the native menu of the list, which the driver cannot reach.
  await page.execute(`const s = document.querySelector(arguments[0]); s.value = arguments[1];
    s.dispatchEvent(new Event('input', { bubbles: true })); s.dispatchEvent(new Event('change', { bubbles: true }));`, [selector, optionValue]);
}

/** Signed out, the units of a parcel through the public service, its security code typed. */
async function searchParcel(ui, page) {
  const office = sample.offices?.find?.((o) => o.code === PARCEL.provinceCode)?.value ?? 'VENEZIA Territorio-VE';
  const town = sample.properties.find((p) => p.municipality === PARCEL.municipality)?.municipalityValue ?? 'L736#VENEZIA#1';
  await ui.click('.views [data-view="search"]');
  await ui.click('#search-kind [data-mode="property"]');
  await ui.waitShown('#property-form');
  await choose(page, '#office', office);
  await ui.waitDialog('captcha-dialog', { limit: 90000 });
  await waitFor(() => page.execute("const i = document.getElementById('captcha-image'); return i.complete && i.naturalWidth > 0"),
    { what: 'the picture of the code' });
  await ui.type('#captcha-input', await agency.captcha());
  await ui.click('#captcha-form button[type="submit"]');
  await ui.waitDialog('captcha-dialog', { closed: true });
  await choose(page, '#municipality', town);
  await ui.type('#section', PARCEL.section);
  await ui.type('#sheet', PARCEL.sheet);
  await ui.type('#parcel', PARCEL.parcel);
  await ui.click('#property-button');
  await ui.find('#tables table.results-table tbody tr', { limit: 120000 });
  return page.execute("return [...document.querySelectorAll('#tables table.results-table tbody tr')].length");
}

/** The files under `dir` (sockets and the like left out) that hold any of `secrets`, in UTF-8 or UTF-16. */
function filesHolding(dir, secrets) {
  const needles = secrets.flatMap((secret) => [Buffer.from(secret, 'utf8'), Buffer.from(secret, 'utf16le')]);
  return filesUnder(dir).filter((file) => {
    const at = path.join(dir, file);
    if (!lstatSync(at).isFile()) return false;
    const bytes = readFileSync(at);
    return needles.some((needle) => bytes.includes(needle));
  });
}

const sessionRow = (ui) => ui.attribute('#session', 'data-state');
const waitSessionRow = (ui, state, limit = 90000) => waitFor(async () => (await sessionRow(ui)) === state,
  { limit, every: 200, what: `the session row to say "${state}"` });

/** What the settings say of the saved credentials (opened and closed as a person does). */
async function credentialsInSettings(ui) {
  await ui.click('#settings-button');
  await ui.waitDialog('settings-dialog');
  const meta = await ui.text('#credentials-meta');
  await ui.click('#settings-dialog .dialog-close');
  await ui.waitDialog('settings-dialog', { closed: true });
  return meta;
}

/** The activity log as its dialog shows it (from the settings). */
async function activityLog(ui, page) {
  await ui.click('#settings-button');
  await ui.waitDialog('settings-dialog');
  await ui.click('#log-button');
  await ui.waitDialog('log-dialog');
  const text = await page.execute("return document.getElementById('log-text').textContent");
  await ui.click('#log-dialog .dialog-close');
  // The log dialog opened from the settings brings them back when it closes.
  await ui.waitDialog('settings-dialog');
  await ui.click('#settings-dialog .dialog-close');
  await ui.waitDialog('settings-dialog', { closed: true });
  return text;
}

const CASES = [
  { name: 'absent', keyring: 'none', answersLate: false, what: 'no keyring on the session bus' },
  { name: 'locked', keyring: 'locked', answersLate: true, what: 'the keyring locked, its unlock prompt left unanswered' },
];

for (const { name, keyring, answersLate, what } of CASES) {
  test(`${what}: the failed save is told, nothing typed is kept, the application goes on and starts again`, {
    timeout: 480000,
  }, async () => {
    const kase = await prepareCase(name, { keyring });
    // Fictitious, and of this run only, so that nothing left by another test can match them.
    const typed = {
      username: 'KRNGTS80A01H501U',
      password: `Pw-${randomBytes(9).toString('base64url')}`,
      pin: String(1000000000 + randomBytes(4).readUInt32BE() % 900000000),
    };
    const secrets = [typed.password, typed.pin];

    await keyringAsWanted(kase);
    let launched = await launchCase(kase, name);
    let stillOpen = true;
    try {
      let { ui, page } = launched;
      await dismissWelcome(ui);
      await waitSessionRow(ui, 'login');
      await recordToasts(page);

      // The credentials from the settings, typed and saved as a person does.
      await ui.click('#settings-button');
      await ui.waitDialog('settings-dialog');
      assert.equal(await ui.text('#credentials-meta'), 'Non salvate');
      await ui.click('#credentials-button');
      await ui.waitDialog('credentials-dialog');
      assert.equal(await page.execute("return document.querySelector('#credentials-dialog [data-words]').textContent"), DIALOG_LEAD);
      await ui.type('#credentials-username', typed.username);
      await ui.type('#credentials-password', typed.password);
      await ui.type('#credentials-pin', typed.pin);
      await ui.shot('typed');
      await ui.click('#credentials-save');
      await ui.waitDialog('credentials-dialog', { closed: true });
      assert.deepEqual(await page.execute(`return ['credentials-username', 'credentials-password', 'credentials-pin']
        .map((id) => document.getElementById(id).value)`), ['', '', '']);

      const told = async () => {
        const toast = await waitFor(async () => (await page.execute('return window.__e2eToasts'))
          .find((t) => t.kind === 'error'), { limit: KEYRING_LIMIT_MS, every: 250, what: 'the failed save to be told' });
        assert.equal(toast.text, SAVE_FAILED);
        await ui.findByText('#toasts .toast[data-kind="error"] .toast-text', SAVE_FAILED, { limit: 5000 });
        await ui.shot('save-failed');
      };
      const searched = async () => {
        const served = (await agency.log()).at(-1)?.seq ?? 0;
        assert.ok(await searchParcel(ui, page) > 0, 'the units of the parcel are listed');
        const log = (await agency.log()).filter((e) => e.seq > served);
        assert.ok(log.some((e) => e.path.startsWith('/CitizenVisure')), 'the public service answered');
        await ui.shot('public-search');
      };
      // The dialog's words for a failed save; and the person goes on with a search that needs no
      // sign-in (while the keyring has not answered yet, when it takes its time).
      if (answersLate) {
        // The keyring asks for its password, and nobody answers.
        await waitFor(async () => (await busCall(kase.env, 'ListNames')).includes("'org.gnome.keyring.SystemPrompter'"),
          { limit: 30000, every: 200, what: 'the keyring’s unlock prompt' });
        await searched();
        await told();
      } else {
        await told();
        await searched();
      }
      assert.deepEqual((await page.execute('return window.__e2eToasts')).filter((t) => t.kind === 'error'),
        [{ kind: 'error', text: SAVE_FAILED }], 'the one failure told');

      // Without the credentials: signed out, nothing saved, no sign-in tried.
      assert.deepEqual(await value(page, 'credentials_status'), { username: null, rejected: false });
      assert.equal(await value(page, 'session_state'), 'login');
      assert.equal(await sessionRow(ui), 'login');
      assert.equal(await ui.text('#session-action'), 'Accedi');
      assert.equal(await credentialsInSettings(ui), 'Non salvate');
      assert.equal((await agency.log()).some((e) => e.path.startsWith(LOGIN_REQUEST)), false, 'no sign-in was sent');
      const kept = await activityLog(ui, page);
      assert.ok(kept.length > 0, 'the activity log has the search');
      for (const secret of [...secrets, typed.username]) assert.equal(kept.includes(secret), false, 'the activity log keeps no credential');
      assert.deepEqual(filesHolding(launched.app.dir, secrets), [], 'the launch folder');

      // Ended, then launched again on the same folders, bus and keyring.
      await launched.close();
      stillOpen = false;
      assert.deepEqual(filesHolding(kase.dir, secrets), [], 'nothing typed kept after the first launch');

      // (gnome-keyring 42 ends itself when a caller gives up during its unlock prompt: started again.)
      await keyringAsWanted(kase);
      launched = await launchCase(kase, `${name}-again`);
      stillOpen = true;
      ({ ui, page } = launched);
      await waitSessionRow(ui, 'login');
      assert.equal(await page.execute("return document.getElementById('welcome-dialog').open"), false, 'no second welcome');
      assert.deepEqual(await value(page, 'credentials_status'), { username: null, rejected: false });
      assert.equal(await ui.text('#session-action'), 'Accedi');
      await ui.shot('again');
      await launched.close();
      stillOpen = false;

      // HOME, data, cache, Downloads and the binary's own output of both launches.
      assert.deepEqual(filesHolding(kase.dir, secrets), [], 'nothing typed kept anywhere');
      const output = ['stdout', 'stderr'].map((file) => {
        const at = path.join(kase.output, file);
        return existsSync(at) ? readFileSync(at, 'utf8') : '';
      }).join('\n');
      assert.ok(output.includes('credentials_save'), 'the page told its failure to the output');
      assert.equal(output.includes(typed.username), false, 'the output names nobody');
    } finally {
      if (stillOpen) await launched.close();
    }
  });
}

// ---- credentials kept in a keyring that is locked when the application starts

/** Keeps credentials in the case's keyring as the application keeps them (its schema's name too). */
async function keepCredentials(kase, secret) {
  const child = spawn('secret-tool', ['store', '--label=Fisconline', 'xdg:schema', 'it.zolvira.FisconlineCredentials',
    'service', kase.appId, 'account', 'fisconline'], { env: { ...process.env, ...kase.env }, stdio: ['pipe', 'ignore', 'pipe'] });
  let said = '';
  child.stderr.on('data', (chunk) => { said += chunk; });
  child.stdin.end(secret);
  const code = await new Promise((resolve) => child.once('exit', resolve));
  assert.equal(code, 0, `secret-tool stored the item: ${said}`);
}

test('credentials kept in a keyring locked at start: the window draws and answers under the unlock prompt, the access says "Verifico…"', {
  timeout: 240000,
}, async () => {
  const kase = await prepareCase('start-locked', { keyring: 'locked' });
  // The keyring made (unlocked at its start), the item put in it, then the keyring locked.
  const secret = JSON.stringify({ username: 'KRNGTS80A01H501U', password: 'Pw-only-for-this-test', pin: '12345678', rejected: false });
  await lockedKeyring(kase.env, path.join(kase.dir, 'keyring.log'), () => keepCredentials(kase, secret));
  const prompted = async () => (await busCall(kase.env, 'ListNames')).includes("'org.gnome.keyring.SystemPrompter'");

  const launched = await launchCase(kase, 'start-locked');
  try {
    const { ui, page } = launched;
    await waitFor(prompted, { limit: 30000, every: 200, what: 'the keyring’s unlock prompt' });
    // The prompt is up and nobody answers it: the page draws frames, answers the bridge and a click.
    const frames = await page.executeAsync(`const done = arguments[0]; let count = 0; const end = performance.now() + 1000;
      const tick = () => { count += 1; if (performance.now() < end) requestAnimationFrame(tick); else done(count); };
      requestAnimationFrame(tick);`);
    // (The page's own start is under way meanwhile, drawn on the CPU: frames come slowly.)
    assert.ok(frames >= 2, `frames drawn in a second under the prompt: ${frames}`);
    assert.equal(await value(page, 'session_state'), 'checking');
    assert.equal(await sessionRow(ui), 'checking');
    assert.equal(await ui.text('#session-text'), 'Verifico…');
    await dismissWelcome(ui);
    await ui.click('.views [data-view="archive"]');
    await waitFor(async () => (await ui.attribute('body', 'data-view')) === 'archive', { what: 'the archive to be shown' });
    await ui.shot('under-the-prompt');
    assert.ok(await prompted(), 'the unlock prompt is still up');
    assert.equal((await agency.log()).some((e) => e.path.startsWith(LOGIN_REQUEST)), false, 'no sign-in without the credentials');
  } finally {
    await launched.close();
  }
});
