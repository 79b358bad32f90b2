'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const SOURCE = fs.readFileSync(path.join(__dirname, '../../../engine/engine.js'), 'utf8');

/**
 * A minimal window in its own context: the shell's bridge records every report, fetch answers
 * with `reply(path)`. `frame` makes it a frame of another top window.
 */
function fakeWindow({ host = 'sister.agenziaentrate.gov.it', config, frame = false, reply = () => '', html = '' } = {}) {
  const reports = [];
  const waiters = [];
  const win = {
    location: { host, hostname: host.replace(/:\d+$/, ''), href: `https://${host}/CitizenIspezioni/Vis/x`, origin: `https://${host}` },
    navigator: { onLine: true },
    document: { documentElement: { outerHTML: html } },
    console: { warn: () => {} },
    TextDecoder,
    fetch: async (address, init) => {
      const p = address.slice(`https://${host}`.length);
      const body = Buffer.from(await reply(p, init), 'latin1');
      return {
        url: address,
        status: 200,
        headers: { get: () => 'text/html; charset=ISO-8859-1' },
        arrayBuffer: async () => body.buffer.slice(body.byteOffset, body.byteOffset + body.byteLength),
      };
    },
    __zolviraShell: {
      // The real bridge carries JSON: so do the reports kept here.
      invoke: (command, args) => {
        reports.push({ command, args: JSON.parse(JSON.stringify(args)) });
        for (const w of waiters.splice(0)) w();
        return Promise.resolve(null);
      },
    },
  };
  if (config !== undefined) win.__zolviraEngineConfig = config;
  win.window = win;
  win.self = win;
  win.top = frame ? { other: true } : win;
  vm.createContext(win);
  const load = () => vm.runInContext(SOURCE, win);
  /** Resolves with the engine_result of a job once it has been reported. */
  const resultOf = async (jobId) => {
    for (;;) {
      const found = reports.find((r) => r.command === 'engine_result' && r.args.jobId === jobId);
      if (found) return found.args;
      await new Promise((resolve) => { waiters.push(resolve); setTimeout(resolve, 50); });
    }
  };
  return { win, reports, load, resultOf };
}

test('installs only in the top window of a page of the agency\'s domain', () => {
  const cases = [
    [{ host: 'sister.agenziaentrate.gov.it' }, true],
    [{ host: 'agenziaentrate.gov.it' }, true],
    [{ host: 'WWW.AgenziaEntrate.gov.it' }, true],
    [{ host: 'sister.agenziaentrate.gov.it:8443' }, true],
    [{ host: 'evilagenziaentrate.gov.it' }, false],
    [{ host: 'agenziaentrate.gov.it.example.com' }, false],
    [{ host: 'example.com' }, false],
    [{ host: 'sister.agenziaentrate.gov.it', frame: true }, false],
    [{ host: '127.0.0.1:41002', config: { domain: '127.0.0.1' } }, true],
    [{ host: '127.0.0.1:41002' }, false],
    [{ host: 'sister.agenziaentrate.gov.it', config: { domain: '127.0.0.1' } }, false],
    [{ host: 'sister.agenziaentrate.gov.it', config: {} }, true],
    [{ host: 'sister.agenziaentrate.gov.it', config: null }, true],
  ];
  for (const [options, installs] of cases) {
    const w = fakeWindow(options);
    w.load();
    assert.equal(typeof w.win.__zolvo === 'object', installs, JSON.stringify(options));
    if (installs) assert.deepEqual(Object.keys(w.win.__zolvo).sort(), ['cancel', 'run']);
  }
});

test('a second injection keeps the first engine and raises nothing', () => {
  const w = fakeWindow();
  w.load();
  const first = w.win.__zolvo;
  w.load();
  assert.equal(w.win.__zolvo, first);
  assert.ok(Object.isFrozen(first));
});

test('run returns at once and reports progress notes and the answer through the bridge', async () => {
  const offices = '<select name="codiceUfficio"><option value="ROMA Territorio-RM">ROMA</option></select>';
  const w = fakeWindow({ reply: () => offices });
  w.load();
  assert.equal(w.win.__zolvo.run(41, 'sisterOffices', null), undefined);
  assert.equal(w.reports.length, 0);
  const result = await w.resultOf(41);
  assert.deepEqual(result, {
    jobId: 41, ok: true, data: [{ value: 'ROMA Territorio-RM', code: 'RM', name: 'ROMA' }],
  });
  const progress = w.reports.filter((r) => r.command === 'engine_progress');
  assert.equal(progress.length, 1);
  assert.equal(progress[0].args.jobId, 41);
  assert.deepEqual(Object.keys(progress[0].args.step), ['request']);
  assert.equal(progress[0].args.step.request.path, '/CitizenIspezioni/Vis/AccettaServizio.do');
  assert.deepEqual(progress[0].args.step.request.fields, ['scelta', 'avanti']);
  assert.equal(w.reports.at(-1).command, 'engine_result');
});

test('run reports UNKNOWN_JOB, ENGINE and the engine\'s own codes as failures', async () => {
  const w = fakeWindow({ reply: () => { throw new Error('boom'); } });
  w.load();
  w.win.__zolvo.run(1, 'deleteEverything', {});
  w.win.__zolvo.run(2, 'constructor', {});
  w.win.__zolvo.run(3, 'risultanzeSearch', { code: 'corto' });
  w.win.__zolvo.run(4, 'sisterOffices', {});
  assert.deepEqual((await w.resultOf(1)).error, { code: 'UNKNOWN_JOB', message: 'deleteEverything' });
  assert.deepEqual((await w.resultOf(2)).error, { code: 'UNKNOWN_JOB', message: 'constructor' });
  assert.deepEqual(await w.resultOf(3), { jobId: 3, ok: false, error: { code: 'INVALID_CODE', message: 'CORTO' } });
  // fetch itself threw: online, so the session is taken as lost.
  assert.deepEqual((await w.resultOf(4)).error, { code: 'SESSION', message: 'boom' });
});

test('a failure without a code reaches the shell as ENGINE', async () => {
  const w = fakeWindow({ reply: () => '' });
  w.win.TextDecoder = function Broken() { throw new RangeError('no decoder'); };
  w.load();
  w.win.__zolvo.run(5, 'publicOffices');
  assert.deepEqual((await w.resultOf(5)).error, { code: 'ENGINE', message: 'no decoder' });
});

test('cancel stops the job at its next request, after the note of the first; the id is then forgotten', async () => {
  let w;
  const reply = (p) => {
    if (p.endsWith('SceltaUfficio.do')) w.win.__zolvo.cancel(9);
    return '';
  };
  w = fakeWindow({ reply });
  w.load();
  w.win.__zolvo.run(9, 'sisterMunicipalities', { office: 'ROMA Territorio-RM' });
  assert.deepEqual((await w.resultOf(9)).error, { code: 'CANCELLED', message: 'CANCELLED' });
  const notes = w.reports.filter((r) => r.command === 'engine_progress').map((r) => r.args.step.request.path);
  assert.deepEqual(notes, ['/CitizenIspezioni/Vis/SceltaUfficio.do']);
  // The same id again is not cancelled any more.
  const again = fakeWindow({ html: '<p id="user-info"><strong>01234567890</strong></p>' });
  again.load();
  again.win.__zolvo.cancel(3);
  again.win.__zolvo.run(3, 'account');
  assert.equal((await again.resultOf(3)).ok, true);
});

test('account reads the whole document of the page', async () => {
  const w = fakeWindow({ html: '<html><body><p id="user-info">Utente: <strong>RSSMRA80A01H501U</strong></p></body></html>' });
  w.load();
  w.win.__zolvo.run(6, 'account', {});
  assert.deepEqual(await w.resultOf(6), { jobId: 6, ok: true, data: { code: 'RSSMRA80A01H501U' } });
});

test('the public service answers UNAVAILABLE where the reserved area would say SESSION', async () => {
  const w = fakeWindow({ reply: () => { throw new TypeError('Load failed'); } });
  w.load();
  w.win.__zolvo.run(7, 'publicOffices', {});
  assert.deepEqual((await w.resultOf(7)).error, { code: 'UNAVAILABLE', message: 'Load failed' });
});

test('a page without the bridge: the report is dropped with a warning, nothing throws', async () => {
  const w = fakeWindow();
  const warned = [];
  w.win.console.warn = (...args) => warned.push(args.join(' '));
  delete w.win.__zolviraShell;
  w.load();
  w.win.__zolvo.run(8, 'account', {});
  await new Promise((resolve) => setTimeout(resolve, 10));
  assert.equal(w.reports.length, 0);
  assert.deepEqual(warned, ['zolvo: no shell bridge for engine_result']);
});
