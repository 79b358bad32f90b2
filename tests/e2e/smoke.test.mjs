// The real binary under WebKitWebDriver: the main page from the built-in assets, the bridge's
// answers and refusals, and the end of the process with the main window.
// Run: scripts/with-session.sh node --test tests/e2e/   (ZOLVIRA_BIN overrides build/zolvira)

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import { launchApp, waitFor } from './helpers/webdriver.mjs';

let app;
let page;

before(async () => {
  app = await launchApp();
  page = app.session;
  await waitFor(async () => (await page.execute('return document.readyState')) === 'complete',
    { what: 'the main page to load' });
}, { timeout: 60000 });

after(async () => {
  if (app) await app.close();
}, { timeout: 30000 });

test('the main page comes from the built-in assets, with the build version on its bridge', async () => {
  assert.equal(await page.url(), 'zolvira://app/index.html');
  assert.equal(await page.title(), 'Zolvira');
  const { version } = JSON.parse(readFileSync(new URL('../../package.json', import.meta.url), 'utf8'));
  assert.equal(await page.execute('return window.__zolviraShell.version'), version);
});

test('every answer of the assets carries the content security policy', async () => {
  const answer = await page.executeAsync(`const done = arguments[0];
    fetch(location.href).then(
      (r) => done({ status: r.status, policy: r.headers.get('content-security-policy'),
        type: r.headers.get('content-type') }),
      (e) => done({ failed: String(e) }));`);
  assert.equal(answer.status, 200);
  assert.match(answer.type, /^text\/html/);
  const directives = Object.fromEntries(answer.policy.split(';').map((d) => d.trim().split(/\s+/))
    .map(([name, ...sources]) => [name, sources]));
  assert.deepEqual(directives['default-src'], ["'self'"]);
  assert.deepEqual(directives['script-src'], ["'self'", "'wasm-unsafe-eval'"]);
  assert.deepEqual(directives['connect-src'], ["'self'", 'zolvira:', 'https://127.0.0.1:9', 'blob:']);
  assert.deepEqual(directives['object-src'], ["'none'"]);
  assert.deepEqual(directives['base-uri'], ["'none'"]);

  const worker = await page.executeAsync(`const done = arguments[0];
    fetch('vendor/pdf.worker.min.mjs').then(
      (r) => done({ status: r.status, type: r.headers.get('content-type'),
        policy: r.headers.get('content-security-policy') }),
      (e) => done({ failed: String(e) }));`);
  assert.equal(worker.status, 200);
  assert.match(worker.type, /^text\/javascript/);
  assert.equal(worker.policy, answer.policy);
});

test('a path that names no built-in asset is an error, not a page', async () => {
  for (const path of ['nothing-here.js', 'package.json', '%2e%2e/package.json']) {
    const answer = await page.executeAsync(`const [path, done] = arguments;
      fetch(path).then((r) => done({ status: r.status }), (e) => done({ failed: String(e) }));`, [path]);
    assert.ok(answer.failed, `${path} answered ${JSON.stringify(answer)}`);
  }
});

test('dev_log answers null', async () => {
  assert.deepEqual(await page.invoke('dev_log', { text: 'smoke: ’…' }), { ok: true, value: null });
});

test('a kept data file that does not exist reads null, and reads back what was written', async () => {
  assert.deepEqual(await page.invoke('data_read', { name: 'lists.json' }), { ok: true, value: null });
  const content = JSON.stringify({ offices: ['ROMA'], note: 'città’' });
  assert.deepEqual(await page.invoke('data_write', { name: 'lists.json', content }), { ok: true, value: null });
  assert.deepEqual(await page.invoke('data_read', { name: 'lists.json' }), { ok: true, value: content });
});

test('a failed command rejects with exactly code and message', async () => {
  const answer = await page.invoke('data_read', { name: '../settings.json' });
  assert.equal(answer.ok, false);
  assert.equal(answer.kind, 'object');
  assert.deepEqual(answer.keys, ['code', 'message']);
  assert.equal(answer.rejection.code, 'FILE');
});

test('the bridge refuses with a text what the main window may not call', async () => {
  for (const [command, args] of [
    ['engine_result', { jobId: 0, ok: true }],
    ['login_result', { attempt: 0, ok: true }],
    ['pdf_open', { id: '1' }],
    ['dev_log', {}],
    ['data_read', { name: 7 }],
  ]) {
    const answer = await page.invoke(command, args);
    assert.equal(answer.ok, false, command);
    assert.equal(answer.kind, 'string', `${command}: ${JSON.stringify(answer)}`);
  }
});

test('the main window is 1280 × 820', async () => {
  const png = await page.screenshot();
  assert.equal(png.subarray(1, 4).toString('latin1'), 'PNG');
  assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [1280, 820]);
});

test('closing the main window ends the process with status 0', async () => {
  await page.closeWindow().catch((failure) => {
    // The driver may report the session gone as the application ends with its window.
    if (!/invalid session|no such window/i.test(failure.message)) throw failure;
  });
  await waitFor(() => app.exitStatus() !== null, { limit: 15000, what: 'the application to end' });
  assert.equal(app.exitStatus(), 0);
});
