'use strict';
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const vm = require('node:vm');
const { startAgency } = require('../helpers/agency.js');
const { readBack } = require('./read-captcha.js');

const ENTRY = '/Servizi/Dispatcher?type=D&func=TER&menu=AGT';

/** GET through a visitor, the body read as JSON when it is. */
async function getJson(visitor, address) {
  const res = await visitor.navigate(address);
  let json = null;
  try { json = JSON.parse(res.body.toString('utf8')); } catch { json = null; }
  return { status: res.status, json, text: res.text, url: res.url };
}

/**
 * Runs the inline script of a probe page as a browser would, in a window holding `world`;
 * answers what it sent with fetch, and the timers it set (never started: call them to fire).
 */
async function runProbeScript(html, href, world) {
  const scripts = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]);
  assert.equal(scripts.length, 1, 'one inline script of the page itself');
  const sent = [];
  const timers = [];
  const window = vm.createContext({
    ...world, location: { href }, JSON, String, Promise,
    fetch: (path, init) => { sent.push({ path, method: init.method, body: JSON.parse(init.body) }); return Promise.resolve({}); },
    setTimeout: (fn) => { timers.push(fn); },
  });
  window.window = window;
  vm.runInContext(scripts[0], window);
  for (let i = 0; i < 5; i += 1) await new Promise((resolve) => setImmediate(resolve));
  return { sent, timers };
}

describe('simulated agency', () => {
  let agency;
  let sample;
  before(async () => {
    agency = await startAgency();
    sample = await agency.sample();
  });
  after(() => agency && agency.stop());

  const login = (visitor, body, headers) => visitor.postJson(`${agency.origin('login')}/api/login/telematico`, body, headers);

  test('writes a settings file that points at four loopback hosts, the map services and the run’s certificate', () => {
    const { config } = agency;
    assert.deepEqual(Object.keys(config.hosts).sort(), ['login', 'portal', 'sister', 'telematic']);
    const ports = Object.values(config.hosts).map((h) => {
      assert.match(h, /^127\.0\.0\.1:\d+$/);
      return h.split(':')[1];
    });
    for (const service of [config.mapService, config.geoService]) {
      assert.match(service, /^https:\/\/127\.0\.0\.1:\d+$/);
      ports.push(new URL(service).port);
    }
    assert.equal(new Set(ports).size, 6, 'a port of its own for every host and service');
    assert.match(config.geoKey, /^[A-Za-z0-9_]{36}$/);
    assert.equal(config.domain, '127.0.0.1');
    assert.deepEqual(config.trust.hosts, ['127.0.0.1']);
    assert.match(fs.readFileSync(config.trust.certificate, 'utf8'), /^-----BEGIN CERTIFICATE-----/);
    assert.ok(config.agencyControl.startsWith(`https://${config.hosts.portal}/__agency/`));
  });

  test('the login request answers success, a refusal, or something else', async () => {
    const [good, expired] = sample.credentials;
    const cases = [
      ['right credentials', { username: good.username, password: good.password, pin: good.pin }, 200, { success: true }],
      ['user name in lower case', { username: good.username.toLowerCase(), password: good.password, pin: good.pin }, 200, { success: true }],
      ['wrong password', { username: good.username, password: `${good.password}x`, pin: good.pin }, 401, { errorCode: 'AUTH_ERROR' }],
      ['wrong PIN', { username: good.username, password: good.password, pin: '0000000000' }, 401, { errorCode: 'AUTH_ERROR' }],
      ['unknown user', { username: 'ZZZZZZ00A01F205X', password: good.password, pin: good.pin }, 401, { errorCode: 'AUTH_ERROR' }],
      ['expired password', { username: expired.username, password: expired.password, pin: expired.pin }, 200, { success: false, errorCode: 'PASSWORD_EXPIRED' }],
      ['missing PIN', { username: good.username, password: good.password }, 400, { errorCode: 'BAD_REQUEST' }],
      ['not JSON', '{"username":', 400, { errorCode: 'BAD_REQUEST' }],
    ];
    for (const [name, body, status, expected] of cases) {
      const visitor = agency.visitor();
      const res = await login(visitor, body);
      assert.equal(res.status, status, name);
      for (const [k, v] of Object.entries(expected)) assert.equal(res.json[k], v, `${name}: ${k}`);
      assert.equal(visitor.jar.names(agency.config.hosts.login).includes('AGE_SSO'), expected.success === true, name);
    }
    const form = await login(agency.visitor(), `username=${good.username}`, { 'Content-Type': 'application/x-www-form-urlencoded' });
    assert.equal(form.status, 400);
  });

  test('the telematic entry leads to the login page, and after sign-in into the reserved area', async () => {
    const visitor = agency.visitor();
    const first = await visitor.navigate(`${agency.origin('telematic')}${ENTRY}`);
    const at = new URL(first.url);
    assert.equal(at.host, agency.config.hosts.login);
    assert.equal(at.pathname, '/sam/UI/Login');
    assert.equal(at.searchParams.get('realm'), '/agenziaentrate');
    assert.equal(at.searchParams.get('goto'), `${agency.origin('telematic')}${ENTRY}`);
    assert.match(first.text, /name="username"[\s\S]*name="password"[\s\S]*name="pin"/);

    const page = await agency.signIn(visitor);
    assert.equal(new URL(page.url).pathname, '/territorio/Home.do');
    assert.match(page.text, new RegExp(`id="user-info">Utente: <strong>${sample.credentials[0].username}</strong>`));
    const sister = await agency.signIn(visitor, 'sister');
    assert.equal(new URL(sister.url).pathname, '/CitizenIspezioni/Vis/AccettaServizio.do');
    assert.match(sister.text, /name="AccettaServizioForm"/);
    // Each host keeps its session under a cookie of its own name: a browser sends loopback
    // cookies to every port, so equal names would overwrite each other.
    const names = ['login', 'telematic', 'sister'].map((role) => visitor.jar.names(agency.config.hosts[role]));
    assert.deepEqual(names, [['AGE_SSO'], ['AGE_TEL'], ['AGE_SIS']]);
  });

  test('a signed-in visitor on the login page goes on to its service, never to another host', async () => {
    const visitor = agency.visitor();
    await agency.signIn(visitor);
    const foreign = await visitor.navigate(`${agency.origin('login')}/sam/UI/Login?realm=/agenziaentrate&goto=${encodeURIComponent('https://127.0.0.1:1/steal')}`);
    assert.equal(new URL(foreign.url).pathname, '/PortaleWeb/home');
    const ticket = (await agency.log()).filter((e) => e.path.includes('ticket='));
    assert.ok(ticket.length > 0);
    assert.ok(ticket.every((e) => e.path.includes('ticket=*')), 'tickets are never logged');
  });

  test('an expired session redirects to the login host’s login page', async () => {
    const visitor = agency.visitor();
    await agency.signIn(visitor);
    const http = visitor.transport('telematic');
    assert.match(await http.get('/territorio/Home.do'), /user-info/);
    await agency.control('expire');
    await assert.rejects(http.get('/territorio/Home.do'), (err) => {
      assert.equal(err.code, 'SESSION');
      const to = new URL(err.message);
      assert.equal(to.host, agency.config.hosts.login);
      assert.equal(to.pathname, '/sam/UI/Login');
      return true;
    });
    await assert.rejects(http.post('/territorio/Visure/NuovaRicerca.do', []), { code: 'SESSION' });
    const again = await agency.signIn(visitor);
    assert.equal(new URL(again.url).pathname, '/territorio/Home.do');
  });

  test('fail, slow, drop and shape switch faults on for a number of requests, and off', async () => {
    const visitor = agency.visitor();
    await agency.signIn(visitor);
    const http = visitor.transport('telematic');
    await agency.control('fail', { count: 1 });
    await assert.rejects(http.get('/territorio/Home.do'), { code: 'HTTP', message: '500' });
    assert.match(await http.get('/territorio/Home.do'), /user-info/);

    await agency.control('fail', {});
    await assert.rejects(http.get('/territorio/Home.do'), { code: 'HTTP' });
    await assert.rejects(http.get('/territorio/Home.do'), { code: 'HTTP' });
    await agency.control('fail', { off: true });
    assert.match(await http.get('/territorio/Home.do'), /user-info/);

    await agency.control('fail', { count: 1, role: 'sister' });
    assert.match(await http.get('/territorio/Home.do'), /user-info/, 'a fault of another host');
    await agency.control('fail', { off: true });

    await agency.control('slow', { ms: 30, count: 1 });
    assert.match(await http.get('/territorio/Home.do'), /user-info/);
    await agency.control('drop', { count: 1 });
    await assert.rejects(http.get('/territorio/Home.do'), { code: 'SESSION' });
    assert.match(await http.get('/territorio/Home.do'), /user-info/);
    await agency.control('shape', { count: 1, path: '/territorio/Home' });
    const reshaped = await http.get('/territorio/Home.do');
    assert.doesNotMatch(reshaped, /user-info|class="errore"/);
    assert.match(reshaped, /nuovaConsultazioneForm/);
    assert.match(await http.get('/territorio/Home.do'), /user-info/);
    const statuses = (await agency.log()).slice(-5).map((e) => e.status);
    assert.deepEqual(statuses, [200, 0, 200, 200, 200]);
  });

  test('SISTER wants its conditions accepted, and block closes its searches for the day', async () => {
    const visitor = agency.visitor();
    await agency.signIn(visitor, 'sister');
    const http = visitor.transport('sister');
    const office = 'MILANO Territorio-MI';
    const search = async () => {
      await http.post('/CitizenIspezioni/Vis/SceltaUfficio.do', [['codiceUfficio', office]]);
      const form = await http.get('/CitizenIspezioni/Vis/SceltaLink.do?tipoRicerca=VIMM');
      const chiave = form.match(/name="chiaveUtente" value="(\d+)"/)[1];
      return http.post('/CitizenIspezioni/Vis/RicercaIMM.do', [['chiaveUtente', chiave], ['codiceUfficio', office], ['tipoCatasto', 'F'],
        ['denomComune', 'F205#MILANO#0'], ['sezione', ''], ['sezUrb', ''], ['foglio', '261'], ['particella1', '92'], ['subalterno1', '7']]);
    };
    assert.match(await http.get('/CitizenIspezioni/Vis/SceltaLink.do?tipoRicerca=VCC'), /name="AccettaServizioForm"/, 'conditions first');
    assert.match(await http.post('/CitizenIspezioni/Vis/AccettaServizio.do', [['scelta', 'Rifiuta']]), /name="AccettaServizioForm"/);
    await http.post('/CitizenIspezioni/Vis/AccettaServizio.do', [['scelta', 'Accetta'], ['avanti', 'Avanti']]);
    assert.match(await http.get('/CitizenIspezioni/Vis/SceltaLink.do?tipoRicerca=VCC'), /<select name="codiceUfficio">/, 'offices, second way');
    assert.match(await search(), /name="VisureSceltaIMMForm"/);
    await agency.control('block');
    const blocked = await search();
    assert.doesNotMatch(blocked, /VisureSceltaIMMForm/);
    assert.match(blocked, /<div class="errore">[^<]*bloccat[^<]*<\/div>/);
    await agency.control('unblock');
    assert.match(await search(), /name="VisureSceltaIMMForm"/);
  });

  test('the security code shown is a PNG whose text the control tells', async () => {
    const visitor = agency.visitor();
    const shown = [];
    for (let i = 0; i < 2; i += 1) {
      const got = await visitor.transport('sister').bytes('/CitizenVisure/captcha?type=i');
      assert.equal(got.contentType, 'image/png');
      const text = await agency.captcha();
      assert.equal(readBack(Buffer.from(got.bytes), text.length), text);
      shown.push(text);
    }
    assert.notEqual(shown[0], shown[1], 'every image shows a new code');
    await agency.signIn(visitor, 'sister');
    const got = await visitor.transport('sister').bytes('/CitizenIspezioni/captcha?type=i');
    const text = await agency.captcha();
    assert.equal(readBack(Buffer.from(got.bytes), text.length), text);
  });

  test('the log tells each request’s method, host, path, field names and status, never a value', async () => {
    await agency.control('reset');
    const visitor = agency.visitor();
    const who = sample.credentials[0];
    await agency.signIn(visitor);
    await visitor.transport('telematic').post('/territorio/Visure/provincia.do', [['provincia', 'IT, NAZIONALE'], ['tipoPersona', 'F'], ['Conferma', 'Conferma']]);
    const log = await agency.log();
    assert.deepEqual(log[0], { seq: log[0].seq, method: 'POST', role: 'login', path: '/api/login/telematico', fields: ['username', 'password', 'pin'], status: 200 });
    assert.deepEqual(log.at(-1).fields, ['provincia', 'tipoPersona', 'Conferma']);
    assert.equal(log.at(-1).role, 'telematic');
    assert.ok(log.some((e) => e.status === 302 && e.role === 'telematic'));
    const text = JSON.stringify(log);
    for (const secret of [who.password, who.pin]) assert.equal(text.includes(secret), false);
  });

  test('the map and geo services answer over HTTPS with the run’s certificate, and the geo key is checked', async () => {
    const { config } = agency;
    const visitor = agency.visitor();
    const areas = await getJson(visitor, `${config.mapService}/v1/areas`);
    assert.equal(areas.status, 200);
    assert.deepEqual(areas.json.areas.map((a) => a.id), ['italia', 'trento']);
    assert.equal(areas.json.areas[0].tiles[0], `${config.mapService}/v1/tiles/cadastre/italia/{z}/{x}/{y}.pbf`, 'tiles on the address of the settings');
    const milano = await getJson(visitor, `${config.mapService}/v1/comuni/F205`);
    assert.deepEqual([milano.status, milano.json.name, milano.json.province], [200, 'MILANO', 'MI']);
    assert.ok(milano.json.sheets.some((sheet) => sheet.foglio === '0100'));

    const places = (key) => `${config.geoService}/v1/addresses?${new URLSearchParams({ q: 'via dei tigli 20', ...(key === undefined ? {} : { key }) })}`;
    const found = await getJson(visitor, places(config.geoKey));
    assert.equal(found.status, 200);
    const [first] = found.json.features;
    assert.deepEqual([first.properties.street, first.properties.housenumber, first.properties.city], ['Via dei Tigli', '20', 'Milano']);
    const refusals = [
      [undefined, 401, 'KEY_MISSING'],
      ['', 401, 'KEY_MISSING'],
      [`${config.geoKey.slice(0, -1)}${config.geoKey.endsWith('A') ? 'B' : 'A'}`, 403, 'KEY_REFUSED'],
      ['demo-key', 403, 'KEY_REFUSED'],
    ];
    for (const [key, status, code] of refusals) {
      const res = await getJson(visitor, places(key));
      assert.deepEqual([res.status, res.json.error.code], [status, code], String(key));
    }
    const style = await getJson(visitor, `${config.geoService}/v1/basemap/styles/light.json?key=${config.geoKey}`);
    assert.equal(style.status, 200);
    const [tiles] = Object.values(style.json.sources).map((source) => source.tiles[0]);
    assert.equal(tiles, `${config.geoService}/v1/basemap/tiles/{z}/{x}/{y}.pbf?key=${config.geoKey}`);
  });

  test('basemap switches the street map’s styles off and on, and reset brings them back', async () => {
    const { config } = agency;
    const visitor = agency.visitor();
    const styles = async () => Promise.all(['light', 'dark'].map(async (name) => (await getJson(visitor, `${config.geoService}/v1/basemap/styles/${name}.json?key=${config.geoKey}`)).status));
    assert.deepEqual(await styles(), [200, 200]);
    assert.deepEqual(await agency.control('basemap', { on: false }), { ok: true, basemap: false });
    assert.deepEqual(await styles(), [404, 404]);
    assert.equal((await getJson(visitor, `${config.mapService}/v1/areas`)).status, 200, 'the cadastral map stays');
    assert.deepEqual(await agency.control('basemap', { on: true }), { ok: true, basemap: true });
    assert.deepEqual(await styles(), [200, 200]);
    await agency.control('basemap', { on: false });
    await agency.control('reset');
    assert.deepEqual(await styles(), [200, 200]);
    await assert.rejects(agency.control('basemap', {}), /400/);
    await assert.rejects(agency.control('basemap', { on: 'maybe' }), /400/);
  });

  test('without --probe-pages there are no probe pages', async () => {
    const visitor = agency.visitor();
    const telematic = await visitor.navigate(`${agency.origin('telematic')}/Servizi/__probe`);
    assert.notEqual(new URL(telematic.url).host, agency.config.hosts.telematic, 'a page of the reserved area like any other');
    assert.doesNotMatch(telematic.text, /id="probe"/);
    assert.equal((await visitor.navigate(`${agency.config.mapService}/__probe/other`)).status, 404);
    // A report is not taken either: the telematic host sends a visitor without a session to sign in.
    await assert.rejects(visitor.postJson(`${agency.origin('telematic')}/Servizi/__probe/report`, { engine: 'x' }), { code: 'SESSION' });
    assert.equal((await visitor.postJson(`${agency.config.mapService}/__probe/report`, { engine: 'x' })).status, 405);
    await assert.rejects(agency.probe(), /404/);
  });

  test('control endpoints answer only under their own address', async () => {
    const visitor = agency.visitor();
    const bare = await visitor.navigate(`${agency.origin('portal')}/__agency/sample`);
    assert.equal(bare.status, 404);
    await assert.rejects(agency.control('nothing'), /404/);
    await assert.rejects(agency.control('slow', { ms: -5 }), /400/);
  });
});

describe('probe pages (--probe-pages)', () => {
  let agency;
  before(async () => { agency = await startAgency({ args: ['--probe-pages'] }); });
  after(() => agency && agency.stop());

  test('the agency page’s own script reports what it reached, and the report is told by the control', async () => {
    const visitor = agency.visitor();
    const address = `${agency.origin('telematic')}/Servizi/__probe`;
    const page = await visitor.navigate(address);
    // Signed out, and still no way to the login page: the page is outside the reserved area.
    assert.deepEqual([page.status, page.url], [200, address]);
    assert.equal((await agency.log()).some((e) => e.path.includes('__probe')), false, 'instruments are not logged');

    const shell = (invoke) => ({ __zolviraShell: { invoke } });
    const cases = [
      ['no shell, no engine', {}, { engine: 'undefined', shell: 'undefined', dataRead: { unreachable: true } }],
      ['a shell that refuses', shell(() => Promise.reject({ code: 'FORBIDDEN', message: 'no' })), { engine: 'undefined', shell: 'object', dataRead: { rejected: { code: 'FORBIDDEN', message: 'no' } } }],
      ['a shell that answers, an engine', { ...shell(async (name, args) => ({ name, args })), __zolvo: { run() {} } }, { engine: 'object', shell: 'object', dataRead: { resolved: true, type: 'object' } }],
      ['a shell that throws', shell(() => { throw new Error('bad'); }), { engine: 'undefined', shell: 'object', dataRead: { threw: { code: 'undefined', message: 'bad' } } }],
    ];
    for (const [name, world, expected] of cases) {
      const { sent } = await runProbeScript(page.text, address, world);
      assert.equal(sent.length, 1, name);
      assert.deepEqual([sent[0].path, sent[0].method], ['/Servizi/__probe/report', 'POST'], name);
      const { body } = sent[0];
      assert.deepEqual({ engine: body.engine, shell: body.shell, dataRead: body.dataRead }, expected, name);
      assert.deepEqual([body.page, body.href], ['agency', address], name);
    }
    let asked = null;
    const { sent } = await runProbeScript(page.text, address, shell((name, args) => { asked = JSON.parse(JSON.stringify([name, args])); return Promise.resolve(null); }));
    assert.deepEqual(asked, ['data_read', { name: 'lists.json' }], 'the command tried is data_read of lists.json');

    const posted = await visitor.postJson(`${agency.origin('telematic')}${sent[0].path}`, JSON.stringify(sent[0].body), { 'Content-Type': 'text/plain;charset=UTF-8' });
    assert.equal(posted.status, 204);
    const told = await agency.probe();
    assert.deepEqual({ ...told, at: undefined }, { ...sent[0].body, at: undefined });
    assert.ok(!Number.isNaN(Date.parse(told.at)));
    assert.deepEqual(await agency.probe('agency'), told);
  });

  test('a command that never answers is reported pending, then with its answer', async () => {
    let answer;
    const address = `${agency.origin('telematic')}/Servizi/__probe`;
    const page = await agency.visitor().navigate(address);
    const run = await runProbeScript(page.text, address, { __zolviraShell: { invoke: () => new Promise((resolve) => { answer = resolve; }) } });
    assert.deepEqual(run.sent, []);
    assert.equal(run.timers.length, 1);
    run.timers[0]();
    assert.deepEqual(run.sent.map((s) => s.body.dataRead), [{ pending: true }]);
    answer('late');
    await new Promise((resolve) => setImmediate(resolve));
    assert.deepEqual(run.sent.map((s) => s.body.dataRead), [{ pending: true }, { resolved: true, type: 'string' }]);
  });

  test('the page of another host on the map service reports to it; reports that are no JSON object are refused', async () => {
    const visitor = agency.visitor();
    const address = `${agency.config.mapService}/__probe/other`;
    const page = await visitor.navigate(address);
    assert.equal(page.status, 200);
    assert.doesNotMatch(page.text, /data_read/, 'it only looks for the engine');
    const { sent } = await runProbeScript(page.text, address, { __zolvo: { run() {} } });
    assert.deepEqual([sent.length, sent[0].path, sent[0].body.engine, sent[0].body.page], [1, '/__probe/report', 'object', 'other']);
    assert.equal((await visitor.postJson(`${agency.config.mapService}${sent[0].path}`, JSON.stringify(sent[0].body))).status, 204);
    const other = await agency.probe('other');
    assert.deepEqual([other.page, other.engine, other.href], ['other', 'object', address]);
    assert.deepEqual(await agency.probe(), other, 'the last report of either page');
    // The map service itself is still there behind the probe.
    assert.equal((await visitor.navigate(`${agency.config.mapService}/v1/areas`)).status, 200);

    for (const bad of ['[1,2]', 'not json', '"text"']) {
      assert.equal((await visitor.postJson(`${agency.config.mapService}/__probe/report`, bad)).status, 400, bad);
    }
    // A report does not name its page: the server does, by the host it came to.
    await agency.control('reset');
    assert.equal(await agency.probe(), null, 'reset forgets the reports');
    await visitor.postJson(`${agency.config.mapService}/__probe/report`, { page: 'agency', engine: 'forged' });
    assert.equal((await agency.probe('other')).engine, 'forged');
    assert.equal((await agency.probe('agency')), null);
    await assert.rejects(agency.probe('elsewhere'), /400/);
  });
});

describe('simulated agency process', () => {
  test('stops on SIGTERM and removes its certificate', async () => {
    const agency = await startAgency({ args: ['--visure-ready-after', '0'] });
    const cert = agency.config.trust.certificate;
    try {
      assert.equal(fs.existsSync(cert), true);
      assert.equal((await agency.sample()).readyAfter, 0);
    } finally {
      await agency.stop();
    }
    assert.equal(fs.existsSync(cert), false);
  });

  test('refuses to start without a settings path', async () => {
    await assert.rejects(startAgency({ args: ['--write-config'] }), /exited/);
  });
});
