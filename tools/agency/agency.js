'use strict';
// The simulated agency: one state shared by its hosts, the table of hosts with the
// routes each serves, the faults that tests switch on, the log of what was served, and
// the control endpoints. Sockets and certificates belong to server.js.

const crypto = require('node:crypto');
const { answer, encodeCp1252, parseCookies, parseForm, readBody, formFields } = require('./http.js');
const { createSessions } = require('./sessions.js');
const { createSample } = require('./sample.js');
const { frame, error } = require('./pages.js');
const { LOGIN_PAGE } = require('./login.js');
const { HOME } = require('./portal.js');
const { requestSubject, dateTime } = require('./sister.js');
const { makeVisura } = require('./visure.js');
const { createChanges } = require('./changes.js');
const probe = require('./probe.js');
const { createShape, parseSeed } = require('./shape.js');

// The hosts, by role, in the order of their ports. The cadastral-map and geo services are no
// rows here: they are the request handlers of maps/, which server.js mounts on the next ports.
const HOSTS = [
  { role: 'telematic', configKey: 'telematic', route: require('./telematic.js').route },
  { role: 'sister', configKey: 'sister', route: (ctx) => require('./sister.js').route(ctx) || require('./public.js').route(ctx) },
  { role: 'login', configKey: 'login', route: require('./login.js').route },
  { role: 'portal', configKey: 'portal', route: require('./portal.js').route },
];

const FAULTS = ['fail', 'slow', 'drop', 'shape'];
const MAX_LOG = 5000;
const DAY = 24 * 3600 * 1000;

/**
 * @param {{readyAfter?: number, idleMinutes?: number, makeVisura?: Function, now?: () => number,
 *   probePages?: boolean, shapeSeed?: number|'hard'}} [options] `probePages` serves the probe pages of
 *   probe.js; `shapeSeed` the shape of the pages (shape.js), 0 the regular one
 */
function createAgency(options = {}) {
  const now = options.now || Date.now;
  const readyAfter = Number.isInteger(options.readyAfter) && options.readyAfter >= 0 ? options.readyAfter : 1;
  const controlToken = crypto.randomBytes(12).toString('hex');
  const origins = {};
  const sample = createSample();
  // Changes applied to the sample between two searches, and undone; the sample's list is changed in place.
  const changes = createChanges(sample, { now });
  const state = {};
  const probePages = options.probePages === true;
  const startSeed = parseSeed(options.shapeSeed ?? 0) ?? 0;
  // The demo map services, once server.js has made them (useMaps): the basemap switch.
  let maps = null;

  function fresh() {
    Object.assign(state, {
      sessions: createSessions({ idleMs: (options.idleMinutes || 30) * 60 * 1000, now }),
      accounts: new Map(),
      faults: [],
      blocked: false,
      log: [],
      seq: 0,
      captcha: null,
      probe: { agency: null, other: null, last: null },
      nextNumber: 4400000 + crypto.randomInt(100000),
      // The shape of the start flag comes back at every reset; the control endpoint changes it.
      shape: createShape(startSeed),
      // Pages that the portal shows only sometimes, each on its switch.
      pages: { privacy: false, reading: false, convention: false },
      // Sessions of SISTER held by "another browser" (POST /elsewhere), by user name.
      elsewhere: new Map(),
    });
  }
  fresh();

  const byId = new Map([...sample.properties, ...sample.landParcels].map((p) => [p.id, p]));

  const agency = {
    sample,
    get sessions() { return state.sessions; },
    get blocked() { return state.blocked; },
    get shape() { return state.shape; },
    get pages() { return state.pages; },
    /** The live SISTER sessions of a user, but `except`: SISTER admits one session per user. */
    sisterSessionsOf(username, except) {
      return state.sessions.list('sister').filter((s) => s.data.username === username && s !== except);
    },
    heldElsewhere(session) { return [...state.elsewhere.values()].includes(session.id); },
    makeVisura: options.makeVisura || makeVisura,
    propertyById: (id) => changes.propertyById(id),
    shownCaptcha(text, service) { state.captcha = { text, service }; },
    /** The lasting state of an account: its requests of the last days. */
    account(username) {
      if (!state.accounts.has(username)) {
        const seeded = username === sample.users[0].username ? sample.requests : [];
        const account = { requests: [] };
        for (const s of seeded) {
          const r = agency.newRequest(account, { officeValue: byId.get(s.propertyId).officeValue, propertyId: s.propertyId, kind: s.kind }, now() - s.daysAgo * DAY);
          r.status = { Disponibile: 'ready', Prelevata: 'taken', Annullata: 'cancelled' }[s.status];
        }
        state.accounts.set(username, account);
      }
      return state.accounts.get(username);
    },
    newRequest(account, { officeValue, propertyId, kind }, at = now()) {
      state.nextNumber += 1 + crypto.randomInt(7);
      // Request numbers are digits: they name the visura's file in the archive.
      const number = String(state.nextNumber);
      const office = sample.officeByValue(officeValue);
      const r = { number, id: `${number}#${office.code}#${sample.kindCodes[kind]}#${dateTime(at).date.replace(/\//g, '')}`, officeValue, propertyId, kind, at, status: 'pending', looksLeft: readyAfter, pdf: null, property: changes.propertyAt(propertyId, at) };
      account.requests.push(r);
      return r;
    },
  };

  function origin(role) { return origins[role]; }

  const loginAddress = (gotoUrl) => `${origin('login')}${LOGIN_PAGE}&goto=${encodeURIComponent(gotoUrl)}`;

  /** Builds the per-request context that the routes read. */
  function context(role, req, url, body) {
    const cookies = parseCookies(req.headers.cookie);
    const setCookies = [];
    const type = String(req.headers['content-type'] || '').split(';')[0].trim().toLowerCase();
    let form = formFields([]);
    let json;
    let fieldNames = [];
    if (req.method === 'POST') {
      if (type === 'application/json') {
        try { json = JSON.parse(body.toString('utf8')); } catch { json = undefined; }
        fieldNames = json && typeof json === 'object' && !Array.isArray(json) ? Object.keys(json) : [];
      } else {
        form = formFields(parseForm(body.toString('latin1')));
        fieldNames = form.names;
      }
    }
    const cookie = (name, value, maxAge, path = '/') => {
      setCookies.push(`${name}=${value}; Path=${path}; Secure; HttpOnly; SameSite=Lax${maxAge === undefined ? '' : `; Max-Age=${maxAge}`}`);
    };
    const ctx = {
      role, method: req.method, url, path: url.pathname, query: url.searchParams, headers: req.headers,
      cookies, form, json, fieldNames, setCookies, agency, origin,
      setCookie: (name, value, path) => cookie(name, value, undefined, path),
      clearCookie: (name, path) => cookie(name, '', 0, path),
      userOf(session) {
        const user = sample.users.find((u) => u.username === session.data.username);
        return { username: session.data.username, name: user ? user.name : '' };
      },
      /**
       * The reserved area: a live service session, or the way to get one. A ticket from
       * the login host opens the session; without one the visitor goes to the login page.
       */
      reserved(kind, cookieName, startPath, newData) {
        const ticket = req.method === 'GET' ? url.searchParams.get('ticket') : null;
        if (ticket) {
          const sso = state.sessions.redeem(ticket);
          if (sso) {
            const { username } = state.sessions.signedIn(sso);
            // SISTER admits one session per user: one held by another browser refuses this one.
            if (kind === 'sister' && agency.sisterSessionsOf(username).some((s) => agency.heldElsewhere(s))) {
              return { answer: require('./sister.js').lockedAnswer(ctx) };
            }
            const session = state.sessions.open(kind, sso, newData(username));
            cookie(cookieName, session.id);
            const clean = new URL(url.href);
            clean.searchParams.delete('ticket');
            return { answer: answer.redirect(clean.pathname + clean.search) };
          }
        }
        const found = state.sessions.find(kind, cookies[cookieName]);
        if (found.session) return { session: found.session };
        if (found.expired) cookie(cookieName, '', 0);
        const back = req.method === 'GET' && !ticket ? url.href : `${origin(role)}${startPath}`;
        return { answer: answer.redirect(loginAddress(back)) };
      },
      /** A service without sign-in: a session made at the first visit. */
      visitor(kind, cookieName, entry, newData) {
        const found = state.sessions.find(kind, cookies[cookieName]);
        if (found.session) return { session: found.session };
        if (found.expired && !entry) {
          // An ended session of the public service sends the visitor back to the portal.
          cookie(cookieName, '', 0, '/CitizenVisure');
          return { answer: answer.redirect(`${origin('portal')}${HOME}`) };
        }
        const session = state.sessions.open(kind, null, newData());
        cookie(cookieName, session.id, undefined, '/CitizenVisure');
        return { session };
      },
      signOut(session) {
        state.sessions.signOut(session.sso);
        cookie('AGE_SSO', '', 0);
        return answer.redirect(`${origin('portal')}${HOME}`);
      },
    };
    return ctx;
  }

  function logged(entry) {
    state.seq += 1;
    state.log.push({ seq: state.seq, ...entry });
    if (state.log.length > MAX_LOG) state.log.splice(0, state.log.length - MAX_LOG);
  }

  /** The path as logged: a ticket is a credential, so its value is never kept. */
  function loggedPath(url) {
    const u = new URL(url.href);
    if (u.searchParams.has('ticket')) u.searchParams.set('ticket', '*');
    return u.pathname + u.search;
  }

  function takeFault(role, path) {
    for (const f of state.faults) {
      if (f.count <= 0) continue;
      if (f.role && f.role !== role) continue;
      if (f.path && !path.startsWith(f.path)) continue;
      f.count -= 1;
      return f;
    }
    return null;
  }

  function write(res, a) {
    const headers = { 'Cache-Control': 'no-store', ...(a.headers || {}) };
    if (a.setCookies && a.setCookies.length) headers['Set-Cookie'] = a.setCookies;
    if (a.location) {
      res.writeHead(a.status, { ...headers, Location: a.location, 'Content-Length': 0 });
      res.end();
      return;
    }
    const body = a.html !== undefined ? (a.charset === 'UTF-8' ? Buffer.from(a.html, 'utf8') : encodeCp1252(a.html)) : a.body;
    res.writeHead(a.status, { ...headers, 'Content-Type': a.type, 'Content-Length': body.length });
    res.end(body);
  }

  const errorPage = (status, text) => answer.page(frame('Errore', '', error(text)), status);
  // A page as the portal might serve after changing its look: status 200, a form and a table of
  // other names, and no error block, so nothing in it reads as an answer or as the portal's message.
  const reshapedPage = (role) => answer.page(frame('Servizi - Nuova versione', '<div id="testata"><span class="servizio">Agenzia delle Entrate</span></div>',
    `<h1>Il servizio si è rinnovato</h1><form name="nuovaConsultazioneForm" action="/${role}/nuovo" method="post">`
    + '<input type="text" name="q"><input type="submit" value="Vai"></form>'
    + '<table class="elenco"><tr><th>Voce</th></tr><tr><td>Consultazione</td></tr></table>'), 200);

  /** The request handler of one host. */
  function handler(role) {
    const host = HOSTS.find((h) => h.role === role);
    const serve = async (req, res) => {
      let url;
      try {
        url = new URL(req.url, origin(role));
      } catch {
        res.writeHead(400).end();
        return;
      }
      if (role === 'portal' && url.pathname.startsWith('/__agency/')) {
        control(req, res, url).catch((err) => {
          if (!res.headersSent) write(res, answer.json({ error: 'CONTROL', message: String(err && err.message) }, 500));
        });
        return;
      }
      // The probe pages are instruments of the tests, like the control endpoints: never logged nor faulted.
      if (probePages && role === 'telematic' && await serveProbe(req, res, url, 'agency', probe.AGENCY_PAGE, probe.AGENCY_REPORT)) return;
      let body = Buffer.alloc(0);
      try {
        body = await readBody(req);
      } catch (err) {
        logged({ method: req.method, role, path: loggedPath(url), fields: [], status: err.status || 400 });
        if (!res.headersSent) write(res, errorPage(err.status || 400, 'Richiesta non valida.'));
        return;
      }
      const ctx = context(role, req, url, body);
      const entry = { method: req.method, role, path: loggedPath(url), fields: ctx.fieldNames };
      const fault = takeFault(role, url.pathname);
      if (fault && fault.kind === 'drop') {
        logged({ ...entry, status: 0 });
        req.socket.destroy();
        return;
      }
      if (fault && fault.kind === 'slow') await new Promise((r) => setTimeout(r, fault.ms));
      let a;
      if (fault && fault.kind === 'fail') a = errorPage(500, 'Il servizio non è momentaneamente disponibile.');
      else if (fault && fault.kind === 'shape') a = reshapedPage(role);
      else {
        try {
          a = (await host.route(ctx)) || errorPage(404, 'Pagina non trovata.');
          // The shape dresses the pages of the reserved areas and of the public service.
          if (role === 'telematic' || role === 'sister') a = state.shape.finish(a);
        } catch (err) {
          // A fault of the simulator itself is told, never turned into a page that looks right.
          process.stderr.write(`agency: ${role} ${url.pathname}: ${err && err.stack}\n`);
          a = errorPage(500, 'Errore interno del simulatore.');
        }
      }
      a.setCookies = ctx.setCookies;
      logged({ ...entry, status: a.status });
      if (!res.destroyed) write(res, a);
    };
    return (req, res) => serve(req, res).catch((err) => {
      process.stderr.write(`agency: ${role} ${req.url}: ${err && err.stack}\n`);
      if (!res.headersSent) res.writeHead(500).end();
      else res.destroy();
    });
  }

  // ----- probe pages -----------------------------------------------------------------------

  /** Serves a probe page or takes its report; false when the request is for neither. */
  async function serveProbe(req, res, url, page, pagePath, reportPath) {
    if (url.pathname === pagePath && (req.method === 'GET' || req.method === 'HEAD')) {
      write(res, answer.page(page === 'agency' ? probe.agencyPage() : probe.otherPage()));
      return true;
    }
    if (url.pathname !== reportPath) return false;
    if (req.method !== 'POST') {
      write(res, answer.json({ error: 'METHOD' }, 405));
      return true;
    }
    let report = null;
    try {
      report = probe.readReport(await readBody(req), page);
    } catch (err) {
      write(res, answer.json({ error: 'BAD_REPORT' }, err.status || 400));
      return true;
    }
    if (!report) {
      write(res, answer.json({ error: 'BAD_REPORT' }, 400));
      return true;
    }
    report.at = new Date(now()).toISOString();
    state.probe[page] = report;
    state.probe.last = report;
    write(res, { status: 204, type: 'text/plain', body: Buffer.alloc(0) });
    return true;
  }

  /**
   * The request handler of another host (the cadastral-map service) with the probe page of a
   * foreign host in front of it when the probe pages are on.
   */
  function otherHost(next) {
    if (!probePages) return next;
    return (req, res) => {
      let url;
      try {
        url = new URL(req.url, 'https://127.0.0.1');
      } catch {
        next(req, res);
        return;
      }
      serveProbe(req, res, url, 'other', probe.OTHER_PAGE, probe.OTHER_REPORT).then((served) => {
        if (!served) next(req, res);
      }, (err) => {
        process.stderr.write(`agency: probe ${req.url}: ${err && err.stack}\n`);
        if (!res.headersSent) res.writeHead(500).end();
      });
    };
  }

  // ----- control endpoints ----------------------------------------------------------------

  async function control(req, res, url) {
    const prefix = `/__agency/${controlToken}/`;
    if (!url.pathname.startsWith(prefix)) {
      write(res, answer.json({ error: 'NOT_FOUND' }, 404));
      return;
    }
    const name = url.pathname.slice(prefix.length);
    let args = Object.fromEntries(url.searchParams);
    if (req.method === 'POST') {
      const raw = (await readBody(req)).toString('utf8').trim();
      if (raw) {
        try {
          args = { ...args, ...JSON.parse(raw) };
        } catch {
          write(res, answer.json({ error: 'BAD_JSON' }, 400));
          return;
        }
      }
    }
    const ok = (value = { ok: true }) => write(res, answer.json(value));
    if (req.method === 'GET') {
      if (name === 'sample') return ok(describeSample());
      if (name === 'shape-seed') return ok({ seed: state.shape.seed, traits: state.shape.traits });
      if (name === 'pages') return ok({ ...state.pages });
      if (name === 'captcha') return ok(state.captcha || { text: null, service: null });
      if (name === 'log') return ok(state.log);
      if (name === 'probe') {
        if (!probePages) return write(res, answer.json({ error: 'PROBE_OFF', message: 'the server runs without --probe-pages' }, 404));
        const page = args.page || '';
        if (page && !['agency', 'other'].includes(page)) return write(res, answer.json({ error: 'BAD_ARGUMENT', message: 'page is "agency" or "other"' }, 400));
        return ok(page ? state.probe[page] : state.probe.last);
      }
    } else if (req.method === 'POST') {
      if (name === 'expire') { state.sessions.expireAll(); return ok(); }
      if (name === 'block') { state.blocked = true; return ok(); }
      if (name === 'unblock') { state.blocked = false; return ok(); }
      if (name === 'shape-seed') {
        const seed = parseSeed(args.seed);
        if (seed === null) return write(res, answer.json({ error: 'BAD_ARGUMENT', message: 'seed is a whole number or "hard"' }, 400));
        state.shape = createShape(seed);
        return ok({ ok: true, seed, traits: state.shape.traits });
      }
      if (name === 'pages') {
        for (const key of Object.keys(args)) {
          if (!(key in state.pages) || typeof args[key] !== 'boolean') {
            return write(res, answer.json({ error: 'BAD_ARGUMENT', message: 'privacy, reading and convention take true or false' }, 400));
          }
        }
        Object.assign(state.pages, args);
        return ok({ ok: true, ...state.pages });
      }
      if (name === 'elsewhere') return ok(elsewhere(args));
      if (name === 'reset') {
        changes.undo();
        fresh();
        if (maps) maps.setBasemap(true);
        return ok();
      }
      if (name === 'basemap') {
        if (!maps) return write(res, answer.json({ error: 'NO_MAPS', message: 'no map services are mounted' }, 404));
        const on = { true: true, false: false }[String(args.on)];
        if (on === undefined) return write(res, answer.json({ error: 'BAD_ARGUMENT', message: 'on is true or false' }, 400));
        maps.setBasemap(on);
        return ok({ ok: true, basemap: maps.basemap });
      }
      if (FAULTS.includes(name)) {
        state.faults = state.faults.filter((f) => f.kind !== name);
        if (args.off) return ok();
        const count = args.count === undefined ? Infinity : Number(args.count);
        const ms = Number(args.ms ?? args.delay ?? 2000);
        if (!(count >= 0) || (name === 'slow' && !(ms >= 0 && ms <= 600000))) {
          write(res, answer.json({ error: 'BAD_ARGUMENT' }, 400));
          return;
        }
        state.faults.push({ kind: name, count, ms, role: args.role || null, path: args.path || null });
        return ok();
      }
    }
    const changed = changes.control(req.method, name, args);
    if (changed) return write(res, answer.json(changed.body, changed.status));
    write(res, answer.json({ error: 'UNKNOWN_CONTROL', name }, 404));
  }

  /**
   * "Another browser" opens SISTER as a user (the main account by default), or with `off` closes
   * the session it holds. It is refused, as the portal refuses a second session, while the user
   * holds another live one.
   */
  function elsewhere(args) {
    const username = String(args.username || sample.users[0].username).toUpperCase();
    if (!sample.users.some((u) => u.username === username)) return { ok: false, error: 'UNKNOWN_USER' };
    const held = state.elsewhere.get(username);
    if (args.off) {
      if (held) state.sessions.close('sister', held);
      state.elsewhere.delete(username);
      return { ok: true, open: false };
    }
    const live = agency.sisterSessionsOf(username).filter((s) => s.id !== held);
    if (live.length) return { ok: false, locked: true, message: "Utente gia' in sessione" };
    if (held && agency.sisterSessionsOf(username).some((s) => s.id === held)) return { ok: true, open: true };
    const session = state.sessions.open('sister', null, require('./sister.js').newData(username));
    state.elsewhere.set(username, session.id);
    return { ok: true, open: true };
  }

  function describeSample() {
    const asProperty = (p) => ({
      registry: p.registry, provinceCode: p.provinceCode, provinceName: p.provinceName, municipality: p.municipality,
      municipalityCode: p.municipalityCode, municipalityValue: p.municipalityValue, office: p.officeValue,
      section: p.section, urbanSection: p.urbanSection, sheet: p.urbanSection ? `${p.urbanSection}/${p.sheet}` : p.sheet,
      parcel: p.parcel, sub: p.sub, suppressed: p.suppressed,
      owners: p.owners.map((o) => ({ code: sample.subjectById(o.subjectId).code, right: o.right })),
      captcha: sample.officeByValue(p.officeValue).captcha,
    });
    return {
      credentials: sample.users.map(({ username, password, pin, name, status }) => ({ username, password, pin, name, status })),
      subjects: sample.subjects.map(({ id, kind, name, code, birthPlace, birthDate, seat }) => ({ id, kind, name, code, birthPlace, birthDate, seat })),
      properties: sample.properties.map(asProperty),
      requests: sample.requests.map((r) => ({ subject: requestSubject(byId.get(r.propertyId), r.kind), kind: r.kind, status: r.status })),
      landParcels: sample.landParcels.map(({ registry, provinceCode, municipality, municipalityCode, municipalityValue, officeValue, section, sheet, parcel, quality }) => ({
        registry, provinceCode, municipality, municipalityCode, municipalityValue, office: officeValue, section, sheet, parcel, quality,
      })),
      captchaOffices: sample.offices.filter((o) => o.captcha).map((o) => o.value),
      readyAfter,
    };
  }

  return {
    hosts: HOSTS,
    handler,
    otherHost,
    sample,
    /** The demo map services (`createMapServices` of maps/): the control `basemap` switches theirs. */
    useMaps(services) { maps = services; },
    setOrigins(map) { Object.assign(origins, map); },
    controlPath: `/__agency/${controlToken}`,
    state,
  };
}

module.exports = { createAgency, HOSTS };
