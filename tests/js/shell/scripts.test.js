'use strict';
// The three scripts the shell evaluates in the hidden windows' pages (src/shell/scripts), run the
// way the shell runs them: the function expression called with JSON literals, in a page of their
// own (a fresh context that cannot turn text into code) with a fake bridge, engine and fetch.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const DIR = path.join(__dirname, '..', '..', '..', 'src', 'shell', 'scripts');
const SCRIPT = Object.fromEntries(['login', 'run_job', 'cancel_job']
  .map((name) => [name, fs.readFileSync(path.join(DIR, `${name}.js`), 'utf8')]));

const LOGIN_ORIGIN = 'https://127.0.0.1:41003';
const LOGIN_PAGE = `${LOGIN_ORIGIN}/sam/UI/Login?realm=/agenziaentrate`;

/** A JSON literal as the shell writes one: everything beyond ASCII escaped. */
function literal(value) {
  return JSON.stringify(value).replace(/[\u007f-\uffff]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`);
}

/** The text the shell evaluates: the script's function expression called with literals. */
function callText(script, args) {
  return `void (\n${script}\n)(${args.map(literal).join(', ')});`;
}

/**
 * A page at `href`: `fetch` answers with `respond(url, init)`; `shell` and `engine` are optional.
 * Whatever the scripts do is recorded in `calls`.
 */
function makePage({
  href = LOGIN_PAGE, respond, shell = true, invokeAnswer, engine = false, worker = false, frame = false, finalUrl,
} = {}) {
  const calls = { fetch: [], invoke: [], run: [], cancel: [] };
  const url = new URL(href);
  const page = {
    location: { href: url.href, origin: url.origin, host: url.host },
    navigator: { serviceWorker: { controller: worker ? {} : null } },
    URL,
    fetch: async (resource, init) => {
      calls.fetch.push({ resource, init });
      if (!respond) throw new TypeError('no network in this page');
      const response = await respond(resource, init);
      // A browser's answer names the address it came from.
      Object.defineProperty(response, 'url', { value: finalUrl ?? String(resource) });
      return response;
    },
    console: { warn() {}, error() {}, log() {} },
  };
  page.window = page;
  page.top = frame ? {} : page;
  // Values made in the page's context are copied out as JSON, so they compare as plain values.
  const plain = (value) => JSON.parse(JSON.stringify(value));
  if (shell) {
    page.__zolviraShell = {
      invoke(command, args) {
        calls.invoke.push({ command, args: plain(args) });
        return invokeAnswer ? invokeAnswer() : Promise.resolve(null);
      },
    };
  }
  if (engine) {
    page.__zolvo = {
      run: (...args) => { calls.run.push(plain(args)); },
      cancel: (...args) => { calls.cancel.push(plain(args)); },
    };
  }
  // No eval, no Function from text: a script that built code from its data would fail here.
  const context = vm.createContext(page, { codeGeneration: { strings: false, wasm: false } });
  return {
    page,
    calls,
    run: (name, args) => vm.runInContext(callText(SCRIPT[name], args), context, { timeout: 1000 }),
  };
}

/** Lets the page's promises run to their end. */
async function settle() {
  for (let i = 0; i < 5; i += 1) await new Promise((resolve) => setImmediate(resolve));
}

const answerWith = (status, body) => () => new Response(typeof body === 'string' ? body : JSON.stringify(body),
  { status, headers: { 'Content-Type': 'application/json' } });

const CREDENTIALS = { username: 'RSSMRA85T10A562S', password: 'Zolv-pw', pin: '1234567890' };

test('the login script posts the credentials to the login request of its own origin, once', async () => {
  const { calls, run } = makePage({ respond: answerWith(200, { success: true }) });
  assert.equal(run('login', [7, LOGIN_ORIGIN, CREDENTIALS]), undefined);
  await settle();
  assert.equal(calls.fetch.length, 1);
  const [{ resource, init }] = calls.fetch;
  // Absolute on the page's real origin (never the document's base), and to that origin only.
  assert.equal(resource, `${LOGIN_ORIGIN}/api/login/telematico`);
  assert.equal(init.method, 'POST');
  assert.equal(init.mode, 'same-origin');
  assert.equal(init.redirect, 'error');
  assert.deepEqual({ ...init.headers }, { 'Content-Type': 'application/json' });
  assert.deepEqual(JSON.parse(init.body), CREDENTIALS);
  assert.deepEqual(calls.invoke, [{ command: 'login_result', args: { attempt: 7, ok: true } }]);
});

test('the login script sends nothing from a page of another origin', async () => {
  for (const href of [
    'https://127.0.0.1:41001/Servizi/Dispatcher?type=D&func=TER&menu=AGT', // another port
    'http://127.0.0.1:41003/sam/UI/Login?realm=/agenziaentrate', // not https
    'https://127.0.0.10:41003/sam/UI/Login?realm=/agenziaentrate', // a host that only begins alike
    'https://login.example.org/sam/UI/Login?realm=/agenziaentrate',
  ]) {
    const { calls, run } = makePage({ href, respond: answerWith(200, { success: true }) });
    run('login', [3, LOGIN_ORIGIN, CREDENTIALS]);
    await settle();
    assert.deepEqual(calls.fetch, [], href);
    assert.deepEqual(calls.invoke, [{ command: 'login_result', args: { attempt: 3, ok: null } }], href);
  }
});

test('the login script sends nothing from a page a service worker controls, nor from a frame', async () => {
  for (const [what, options] of [['a worker', { worker: true }], ['a frame', { frame: true }]]) {
    const { calls, run } = makePage({ ...options, respond: answerWith(200, { success: true }) });
    run('login', [4, LOGIN_ORIGIN, CREDENTIALS]);
    await settle();
    assert.deepEqual(calls.fetch, [], what);
    assert.deepEqual(calls.invoke, [{ command: 'login_result', args: { attempt: 4, ok: null } }], what);
  }
});

test('an answer that came from another address decides nothing', async () => {
  const { calls, run } = makePage({ respond: answerWith(200, { success: true }), finalUrl: 'https://127.0.0.1:41099/api/login/telematico' });
  run('login', [6, LOGIN_ORIGIN, CREDENTIALS]);
  await settle();
  assert.equal(calls.fetch.length, 1);
  assert.deepEqual(calls.invoke, [{ command: 'login_result', args: { attempt: 6, ok: null } }]);
});

test('the login script reads the agency’s answer as accepted, refused or undecided', async () => {
  const failing = (error) => () => { throw error; };
  for (const [what, respond, ok] of [
    ['success', answerWith(200, { success: true }), true],
    ['success with more fields', answerWith(200, { success: true, user: 'x' }), true],
    ['401 AUTH_ERROR', answerWith(401, { errorCode: 'AUTH_ERROR' }), false],
    ['401 without a body', answerWith(401, ''), false],
    ['401 with a page', answerWith(401, '<html>Non autorizzato</html>'), false],
    ['200 AUTH_ERROR', answerWith(200, { success: false, errorCode: 'AUTH_ERROR' }), false],
    ['an expired password', answerWith(200, { success: false, errorCode: 'PASSWORD_EXPIRED' }), null],
    ['a bad request', answerWith(400, { errorCode: 'BAD_REQUEST' }), null],
    ['a server fault', answerWith(500, 'Errore'), null],
    ['success as text', answerWith(200, { success: 'true' }), null],
    ['an answer that is not JSON', answerWith(200, 'ok'), null],
    ['JSON null', answerWith(200, 'null'), null],
    ['a list', answerWith(200, [{ success: true }]), null],
    ['a redirect refused by fetch', failing(new TypeError('redirect mode is set to error')), null],
    ['no answer', failing(new TypeError('Load failed')), null],
  ]) {
    const { calls, run } = makePage({ respond });
    run('login', [11, LOGIN_ORIGIN, CREDENTIALS]);
    await settle();
    assert.equal(calls.fetch.length, 1, what);
    assert.deepEqual(calls.invoke, [{ command: 'login_result', args: { attempt: 11, ok } }], what);
  }
});

test('credentials reach the login request as data, whatever they hold', async () => {
  const hostile = {
    username: '"); window.stolen = 1; ("',
    password: "');\u2028window.stolen = 2;//</script><script>window.stolen = 3</script>\\",
    pin: '${window.stolen = 4}`\u2029\u0000città’',
  };
  const { page, calls, run } = makePage({ respond: answerWith(200, { success: true }) });
  run('login', [1, LOGIN_ORIGIN, { ...hostile, rejected: true }]);
  await settle();
  assert.equal(page.stolen, undefined);
  assert.equal(calls.fetch.length, 1);
  // Exactly the three fields, unchanged; nothing else of the record goes out.
  assert.deepEqual(JSON.parse(calls.fetch[0].init.body), hostile);
  // The outcome tells the shell nothing of the credentials.
  assert.deepEqual(calls.invoke, [{ command: 'login_result', args: { attempt: 1, ok: true } }]);
});

test('the login script ends quietly without a bridge or when the bridge refuses', async () => {
  const unhandled = [];
  const onUnhandled = (reason) => unhandled.push(reason);
  process.on('unhandledRejection', onUnhandled);
  try {
    const bare = makePage({ shell: false, respond: answerWith(200, { success: true }) });
    bare.run('login', [2, LOGIN_ORIGIN, CREDENTIALS]);
    const refused = makePage({ respond: answerWith(401, {}), invokeAnswer: () => Promise.reject('not allowed') });
    refused.run('login', [2, LOGIN_ORIGIN, CREDENTIALS]);
    await settle();
    assert.equal(bare.calls.fetch.length, 1);
    assert.deepEqual(refused.calls.invoke, [{ command: 'login_result', args: { attempt: 2, ok: false } }]);
    await new Promise((resolve) => setTimeout(resolve, 20));
    assert.deepEqual(unhandled, []);
  } finally {
    process.off('unhandledRejection', onUnhandled);
  }
});

test('the job script hands the job to the page’s engine unchanged', async () => {
  for (const [jobId, kind, payload] of [
    [1, 'account', {}],
    [42, 'risultanzeSearch', { code: 'FRRLDA68C14F205N', registries: ['F', 'T'] }],
    [9007199254740991, 'sisterUnits', null],
    [5, '"); window.stolen = 1; ("', { note: '</script>\u2028città’', list: [1, 'x', null, true] }],
  ]) {
    const { page, calls, run } = makePage({ engine: true });
    run('run_job', [jobId, kind, payload]);
    await settle();
    assert.deepEqual(calls.run, [[jobId, kind, payload]], kind);
    assert.deepEqual([calls.invoke, calls.cancel, page.stolen], [[], [], undefined], kind);
  }
});

test('in a page without the engine the job script reports UNEXPECTED_PAGE with the page’s address', async () => {
  const href = 'https://127.0.0.1:41099/altro/pagina.html?x=1';
  const { calls, run } = makePage({ href });
  run('run_job', [8, 'account', {}]);
  await settle();
  assert.deepEqual(calls.invoke, [{
    command: 'engine_result',
    args: { jobId: 8, ok: false, error: { code: 'UNEXPECTED_PAGE', message: href } },
  }]);
});

test('the job script ends quietly with neither engine nor bridge, or when the report is refused', async () => {
  const unhandled = [];
  const onUnhandled = (reason) => unhandled.push(reason);
  process.on('unhandledRejection', onUnhandled);
  try {
    const bare = makePage({ shell: false });
    assert.equal(bare.run('run_job', [3, 'account', {}]), undefined);
    const refused = makePage({ invokeAnswer: () => Promise.reject('command "engine_result" is not allowed') });
    refused.run('run_job', [3, 'account', {}]);
    await settle();
    assert.equal(refused.calls.invoke.length, 1);
    await new Promise((resolve) => setTimeout(resolve, 20));
    assert.deepEqual(unhandled, []);
  } finally {
    process.off('unhandledRejection', onUnhandled);
  }
});

test('the cancel script tells the engine the job id, and does nothing without an engine', async () => {
  const withEngine = makePage({ engine: true });
  withEngine.run('cancel_job', [77]);
  assert.deepEqual([withEngine.calls.cancel, withEngine.calls.run, withEngine.calls.invoke], [[[77]], [], []]);

  const without = makePage({});
  assert.equal(without.run('cancel_job', [77]), undefined);
  await settle();
  assert.deepEqual(without.calls.invoke, []);
});
