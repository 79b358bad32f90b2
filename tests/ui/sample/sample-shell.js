// A stand-in for the native shell on a development server: it answers the commands with
// in-memory data files and scripted engine answers over the fictitious sample, so that the
// interface can be worked on in a plain browser. It mirrors the bridge: `invoke` rejects with
// `{code, message}` (or a text for the bridge's own refusals), `listen` hands `{payload}`.

import {
  SAMPLE_VERSION, SAMPLE_USER, SAMPLE_OFFICES, SAMPLE_MUNICIPALITIES, SAMPLE_SUBJECTS, SAMPLE_UPDATED_AT,
  SAMPLE_UNITS, visuraFragments, samplePdf, captchaPicture,
} from './sample-data.js';

const DATA_FILES = new Set(['lists.json', 'searches.json', 'visure.json', 'codes.json']);
const VISURA_ID = /^\d{1,20}$/;
const fail = (code, message = '') => Promise.reject({ code, message });
const bare = (v) => String(v ?? '').trim().replace(/^0+(?=.)/, '');
const copy = (value) => JSON.parse(JSON.stringify(value));

const two = (n) => String(n).padStart(2, '0');
const portalMoment = (d) => `${two(d.getDate())}/${two(d.getMonth() + 1)}/${d.getFullYear()} ` +
  `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;

/**
 * @param {object} [options]
 * @param {typeof fetch} [options.fetch] to load "sample/visura-{kind}.pdf" when the server has one
 * @param {string} [options.base] the address the sample files are under
 * @param {(ms: number) => Promise<void>} [options.wait] how the sample takes its time
 * @param {() => Date} [options.now]
 * @param {string} [options.session] the session the sample settles in at start
 */
export function createSampleShell({
  fetch: fetchFile = null,
  base = '/',
  wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  now = () => new Date(),
  session: startSession = 'login',
} = {}) {
  const handlers = new Map();
  const files = new Map();
  const visure = new Map();
  const requests = [];
  const captchaOffices = new Set();
  const collections = new Map();
  let session = 'checking';
  let username = null;
  let nextRequest = 8412001;

  const emit = (event, payload) => {
    for (const handler of [...(handlers.get(event) ?? [])]) handler({ payload });
  };
  const setSession = (next) => {
    session = next;
    emit('session', next);
  };
  const note = (method, path, fields) => emit('progress', {
    request: { method, path, ...(fields ? { fields } : {}), ms: 120, size: 18000, page: 'Agenzia delle Entrate | | ' },
  });

  wait(300).then(() => setSession(startSession));

  async function pdfOf(property, kind) {
    if (fetchFile) {
      try {
        const answer = await fetchFile(new URL(`sample/visura-${kind}.pdf`, new URL(base, 'http://sample/')).href);
        const bytes = answer.ok ? new Uint8Array(await answer.arrayBuffer()) : new Uint8Array();
        // A server that answers every path with its page has no sample PDF.
        if (String.fromCharCode(...bytes.subarray(0, 4)) === '%PDF') {
          let text = '';
          for (const byte of bytes) text += String.fromCharCode(byte);
          return btoa(text);
        }
      } catch (error) {
        console.info('sample visura PDF not served, using a generated one', error);
      }
    }
    return btoa(samplePdf(visuraFragments(property, kind)));
  }

  const unitsKey = (q) => {
    const code = String(q.municipality ?? '').split('#')[0];
    return `${q.office}|${code}|${q.registry}|${bare(q.sheet)}|${bare(q.parcel)}`;
  };

  function unitsOf(q) {
    if (!SAMPLE_MUNICIPALITIES[q.office]) return fail('OFFICE_NOT_FOUND', q.office);
    const known = SAMPLE_MUNICIPALITIES[q.office].some((m) => m.value === q.municipality);
    if (!known) return fail('MUNICIPALITY_NOT_FOUND', q.municipality);
    const units = copy(SAMPLE_UNITS[unitsKey(q)] ?? []);
    return Promise.resolve(q.sub ? units.filter((u) => bare(u.sub) === bare(q.sub)) : units);
  }

  const aboutProperty = (request, property, kind) => request.key ===
    `${property.provinceCode}|${bare(property.sheet)}|${bare(property.parcel)}|${bare(property.sub)}|${kind}`;

  async function downloaded(request, reused) {
    return { status: 'ok', pdfBase64: request.pdfBase64, requestId: request.number, requestedAt: request.at, reused };
  }

  const engine = {
    async account() {
      return { code: session === 'ready' ? SAMPLE_USER.code : null };
    },
    async risultanzeSearch({ code, registries = ['F', 'T'] }) {
      const wanted = String(code ?? '').trim().toUpperCase();
      if (!/^([A-Z0-9]{16}|\d{11})$/.test(wanted)) return fail('INVALID_CODE', wanted);
      note('POST', '/territorio/Visure/RicercaNazionale.do', ['tipoSoggetto', 'codFisc']);
      await wait(400);
      const found = SAMPLE_SUBJECTS[wanted];
      const updatedAt = Object.fromEntries(registries.map((r) => [r, SAMPLE_UPDATED_AT]));
      if (!found) return { code: wanted, subjects: [], properties: [], updatedAt };
      const properties = [];
      for (const registry of registries) {
        const mine = found.properties.filter((p) => p.registry === registry);
        const provinces = [...new Set(mine.map((p) => p.provinceName))];
        for (const [i, province] of provinces.entries()) {
          await wait(300);
          note('POST', '/territorio/Visure/SoggettoDaProvincie.do', ['idSoggSelez', 'codProvincia', 'submit']);
          properties.push(...mine.filter((p) => p.provinceName === province)
            .map((p) => ({ ...copy(p), subjectId: found.subject.id })));
          emit('progress', { registry, province, done: i + 1, total: provinces.length });
        }
      }
      return { code: wanted, subjects: [copy(found.subject)], properties, updatedAt };
    },
    async sisterOffices() {
      return copy(SAMPLE_OFFICES);
    },
    async publicOffices() {
      return copy(SAMPLE_OFFICES);
    },
    async sisterMunicipalities({ office }) {
      if (!SAMPLE_MUNICIPALITIES[office]) return fail('OFFICE_NOT_FOUND', office);
      return copy(SAMPLE_MUNICIPALITIES[office]);
    },
    async publicMunicipalities({ office, captcha }) {
      if (!captchaOffices.has(office)) {
        if (!captcha) return { status: 'captcha', image: captchaPicture('x7k2p'), wrong: false };
        captchaOffices.add(office);
      }
      if (!SAMPLE_MUNICIPALITIES[office]) return fail('OFFICE_NOT_FOUND', office);
      return { status: 'ok', municipalities: copy(SAMPLE_MUNICIPALITIES[office]) };
    },
    async sisterUnits(query) {
      await wait(300);
      return unitsOf(query);
    },
    async publicUnits(query) {
      if (!captchaOffices.has(query.office)) {
        if (!query.captcha) return { status: 'captcha', image: captchaPicture('m4q9z'), wrong: false };
        captchaOffices.add(query.office);
      }
      await wait(300);
      const units = await unitsOf(query);
      // A whole parcel of buildings comes with addresses only.
      const partial = query.registry === 'F' && !query.sub;
      return {
        status: 'ok',
        units: units.map((u) => (partial && !u.suppressed
          ? { registry: u.registry, ownership: '', municipality: u.municipality, section: u.section, sheet: u.sheet,
            parcel: u.parcel, sub: u.sub, provinceCode: u.provinceCode, provinceName: u.provinceName,
            address: u.address, zone: '', category: '', class: '', size: '', income: '', partial: true }
          : { ...u, partial: false })),
      };
    },
    async sisterCaptcha() {
      return { image: captchaPicture('r8d3w') };
    },
    async publicCaptcha() {
      return { image: captchaPicture('b5n6t') };
    },
    async sisterRequests() {
      return requests.map((r) => ({ id: `${r.number}#1`, requestedAt: r.at, subject: r.subject, status: 'Disponibile' }));
    },
    async sisterVisura({ property, captcha, kind = 'current', reuse = true, skip = [] }) {
      await wait(300);
      if (reuse && !captcha) {
        const earlier = requests.find((r) => aboutProperty(r, property, kind) && !skip.includes(r.number));
        if (earlier) return downloaded(earlier, true);
      }
      if (!captcha) return { status: 'captcha', image: captchaPicture('k2v7s'), wrong: false };
      if (String(captcha).trim().length < 4) return { status: 'captcha', image: captchaPicture('p3x8c'), wrong: true };
      const before = requests.map((r) => `${r.number}#1`);
      const number = String(nextRequest++);
      requests.unshift({
        number, at: portalMoment(now()), key: `${property.provinceCode}|${bare(property.sheet)}|${bare(property.parcel)}|${bare(property.sub)}|${kind}`,
        subject: `IMMOBILE: FG. ${property.sheet} PART. ${property.parcel}${property.sub ? ` SUB. ${property.sub}` : ''} DI ${property.municipality}`,
        pdfBase64: await pdfOf(property, kind), ready: false,
      });
      collections.set(number, 0);
      return { status: 'pending', before };
    },
    async sisterCollect({ property, kind = 'current', before = [] }) {
      const fresh = requests.find((r) => !before.includes(`${r.number}#1`) && aboutProperty(r, property, kind));
      if (!fresh) return { status: 'pending', before };
      const times = (collections.get(fresh.number) ?? 0) + 1;
      collections.set(fresh.number, times);
      // Ready at the second look, so that the wait shows.
      if (times < 2) return { status: 'pending', before };
      return downloaded(fresh, false);
    },
  };

  async function engineRun({ service, kind, payload }) {
    if (!['risultanze', 'sister', 'public'].includes(service)) return fail('UNKNOWN_SERVICE', String(service));
    if (service !== 'public' && kind !== 'account' && session !== 'ready') return fail('SESSION');
    const operation = engine[kind];
    if (!operation) return fail('UNKNOWN_JOB', String(kind));
    return operation(payload ?? {});
  }

  async function signIn() {
    setSession('checking');
    await wait(600);
    setSession('ready');
  }

  const commands = {
    session_state: async () => session,
    portal_show: async () => { signIn(); return null; },
    portal_recheck: async () => { emit('session', session); return null; },
    sign_out: async () => { setSession('login'); return null; },
    engine_run: engineRun,
    credentials_status: async () => ({ username, rejected: false }),
    credentials_save: async ({ username: name }) => {
      // The sample keeps the user name only: the password and the PIN are never kept.
      username = String(name ?? '');
      signIn();
      return null;
    },
    credentials_forget: async () => { username = null; return null; },
    credentials_sign_in: async () => { signIn(); return null; },
    data_read: async ({ name }) => {
      if (!DATA_FILES.has(name)) return fail('FILE', 'unknown data file');
      return files.has(name) ? files.get(name) : null;
    },
    data_write: async ({ name, content }) => {
      if (!DATA_FILES.has(name)) return fail('FILE', 'unknown data file');
      files.set(name, String(content));
      return null;
    },
    visura_store: async ({ id, base64 }) => {
      if (!VISURA_ID.test(String(id))) return fail('FILE', 'bad visura id');
      if (!String(atob(String(base64))).startsWith('%PDF')) return fail('FILE', 'not a pdf');
      visure.set(String(id), String(base64));
      return null;
    },
    visura_read: async ({ id }) => {
      if (!VISURA_ID.test(String(id))) return fail('FILE', 'bad visura id');
      return visure.has(String(id)) ? visure.get(String(id)) : fail('FILE_MISSING');
    },
    visura_remove: async ({ id }) => {
      if (!VISURA_ID.test(String(id))) return fail('FILE', 'bad visura id');
      visure.delete(String(id));
      return null;
    },
    visure_export: async ({ folder }) => `/home/prova/Scaricati/${String(folder).replace(/[^A-Za-z0-9._-]/g, '_')}`,
    visura_open: async () => null,
    visura_save: async ({ name }) => `${name}.pdf`,
    visura_print: async () => null,
    pdf_app_name: async () => 'Visualizzatore di documenti',
    export_xlsx: async ({ name }) => name,
    export_save: async ({ name }) => name,
    print_page: async () => {
      if (typeof window !== 'undefined' && typeof window.print === 'function') window.print();
      return null;
    },
    dev_log: async () => null,
  };

  return {
    version: SAMPLE_VERSION,
    invoke(command, args = {}) {
      const handler = Object.hasOwn(commands, command) ? commands[command] : null;
      // The real bridge refuses unknown commands with a text, not an error record.
      if (!handler) return Promise.reject(`unknown command ${command}`);
      return handler(args ?? {});
    },
    listen(event, handler) {
      if (!handlers.has(event)) handlers.set(event, new Set());
      handlers.get(event).add(handler);
      return () => handlers.get(event)?.delete(handler);
    },
  };
}
