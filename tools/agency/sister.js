'use strict';
// SISTER on its host under /CitizenIspezioni: the conditions of the service (accepted
// once per session), the offices, the search by identifiers, the requests of visure of
// the last days, their download as PDF, and the security code that some offices ask.

const crypto = require('node:crypto');
const { answer, esc } = require('./http.js');
const { frame, sisterPage, error, info, hidden, option } = require('./pages.js');
const { captchaText, captchaPng } = require('./captcha.js');
const { visuraRecord } = require('./records.js');

const BASE = '/CitizenIspezioni';
const VIS = `${BASE}/Vis`;
const START = `${VIS}/AccettaServizio.do`;
const BUTTONS = { 'Visura attuale': 'current', 'Visura storica sintetica': 'historySummary', 'Visura storica analitica': 'historyFull', 'Visura Mappa': 'map' };
const KIND_NAMES = { current: 'Visura attuale', historySummary: 'Visura storica sintetica', historyFull: 'Visura storica analitica', map: 'Visura mappa' };
const BLOCK_TEXT = 'Attenzione: l’utente è stato bloccato per la giornata odierna a causa del superamento del numero massimo di interrogazioni consentite. Sarà possibile accedere nuovamente al servizio dalle ore 00:00 di domani.';

const sameNumber = (v) => String(v ?? '').trim().replace(/^0+(?=.)/, '');

function newData(username) {
  return { username, accepted: false, office: null, chiave: String(crypto.randomInt(1e11, 1e12)), units: new Map(), captcha: null, privacy: false, convention: null };
}

const LOCKED = '/Servizi/error_locked.jsp';
const LOCKED_TEXT = "Utente gia' in sessione: risulta gia' aperta una sessione di lavoro per questa utenza. Chiudere la sessione aperta e riprovare.";
const CONVENTIONS = [['C0117', 'Convenzione ordine professionale - consultazione catastale'], ['C0342', 'Convenzione ente pubblico - consultazione ipotecaria']];

/** The page of a session refused because the user holds another; the shape says where its words stand. */
function lockedPage(shape) {
  const words = esc(LOCKED_TEXT);
  const body = shape.traits.errorClass === 'errori' ? `<h2>Accesso non consentito</h2>\n<p>${words}</p>` : `<h2>Accesso non consentito</h2>\n<p class="errore_txt">${words}</p>`;
  return answer.page(frame('SISTER - Errore', '<div id="testata"><span class="servizio">SISTER - Servizi catastali e ipotecari</span></div>', body));
}

/** Where a second session is sent: to the portal's page of a locked session, or shown at once. */
function lockedAnswer(ctx) {
  return ctx.agency.shape.traits.layout ? lockedPage(ctx.agency.shape) : answer.redirect(`${ctx.origin('sister')}${LOCKED}`);
}

/**
 * The portal's close of the sessions (under /Servizi/ on the SISTER host): ends every SISTER
 * session of the user of the request, known by its SISTER session or its sign-on.
 */
function closeSessions(ctx) {
  const own = ctx.agency.sessions.find('sister', ctx.cookies.AGE_SIS).session;
  let username = own ? own.data.username : null;
  if (!username) {
    // Known by the sign-on: its one-time ticket, or the way to get one from the login host.
    const ticket = ctx.method === 'GET' ? ctx.query.get('ticket') : null;
    const sso = ticket ? ctx.agency.sessions.redeem(ticket) : null;
    if (sso) username = ctx.agency.sessions.signedIn(sso).username;
    else if (!ticket) return answer.redirect(`${ctx.origin('login')}/sam/UI/Login?realm=/agenziaentrate&goto=${encodeURIComponent(`${ctx.origin('sister')}${ctx.path}`)}`);
  }
  let closed = 0;
  if (username) for (const s of ctx.agency.sisterSessionsOf(username)) if (ctx.agency.sessions.close('sister', s.id)) closed += 1;
  ctx.clearCookie('AGE_SIS');
  const words = closed ? 'Le sessioni di lavoro aperte sono state chiuse.' : 'Nessuna sessione di lavoro aperta.';
  return answer.page(frame('SISTER - Chiusura sessioni', '<div id="testata"><span class="servizio">SISTER - Servizi catastali e ipotecari</span></div>', info(words)));
}

function privacyPage(user) {
  return sisterPage('Informativa sulla privacy', user, `<h2>Informativa sul trattamento dei dati personali</h2>
<p>I dati personali sono trattati dall’Agenzia delle Entrate per le sole finalità del servizio, nel rispetto della normativa vigente.</p>
<form name="InformativaPrivacyForm" method="post" action="${VIS}/InformativaPrivacy.do">
<input type="submit" name="conferma" value="Conferma">
</form>`);
}

function conventionPage(user, message = '') {
  return sisterPage('Scelta convenzione', user, `<h2>Scelta della convenzione</h2>${message}
<form name="SceltaConvenzioneForm" method="post" action="${VIS}/SceltaConvenzione.do">
<select name="convenzione">${option('', 'Selezionare la convenzione')}${CONVENTIONS.map(([v, t]) => option(v, t)).join('')}</select>
<input type="submit" name="conferma" value="Conferma">
</form>`);
}

function readingPage(user) {
  return sisterPage('Condizioni del servizio', user, `<h2>Condizioni generali del servizio</h2>
<p>Il servizio di consultazione delle banche dati catastali è riservato agli utenti abilitati. Le visure sono rilasciate
in esenzione dai tributi per i soli immobili di cui l’utente risulta titolare, anche in parte.</p>
<form name="ConfermaLetturaForm" method="post" action="${VIS}/ConfermaLettura.do">
<input type="submit" name="confermaLettura" value="Conferma Lettura">
</form>`);
}

function conditionsPage(user, message = '') {
  return sisterPage('Condizioni del servizio', user, `<h2>Condizioni generali del servizio</h2>${message}
<p>Il servizio di consultazione delle banche dati catastali è riservato agli utenti abilitati. Le visure sono rilasciate
in esenzione dai tributi per i soli immobili di cui l’utente risulta titolare, anche in parte.</p>
<form name="AccettaServizioForm" method="post" action="${START}">
<label><input type="radio" name="scelta" value="Accetta"> Accetto</label> <label><input type="radio" name="scelta" value="Rifiuta"> Non accetto</label>
<input type="submit" name="avanti" value="Avanti">
</form>`);
}

function officesPage(ctx, user, message = '') {
  const options = ctx.agency.sample.offices.map((o) => option(o.value, `${o.name} - Territorio`)).join('');
  return sisterPage('Scelta ufficio', user, `<h2>Scelta dell’ufficio provinciale</h2>${message}
<form name="SceltaUfficioForm" method="post" action="${VIS}/SceltaUfficio.do">
${hidden('tiporicerca', '')}${hidden('chiaveUtente', '')}${hidden('submitted', '1')}
<select name="${ctx.agency.shape.traits.officeSelect}">${option('', 'Selezionare l’ufficio')}${options}</select>
<p>Indirizzo di posta elettronica (facoltativo) <input type="text" name="email1"> conferma <input type="text" name="email2"></p>
<input type="submit" name="conferma" value="Applica">
</form>`);
}

function menuPage(user, office) {
  return sisterPage('Servizi', user, `<h2>Ufficio provinciale di ${esc(office.name)} - Territorio</h2>
<ul><li><a href="${VIS}/SceltaLink.do?tipoRicerca=VIMM">Visura per immobile</a></li>
<li><a href="${VIS}/SceltaLink.do?tipoRicerca=VVA">Visure richieste</a></li>
<li><a href="${VIS}/SceltaLink.do?tipoRicerca=VCC">Cambia ufficio</a></li></ul>`);
}

function searchFormPage(user, office, data) {
  const towns = office.municipalities.map((m) => option(m.value, m.name)).join('');
  return sisterPage('Ricerca per immobile', user, `<h2>Ricerca per immobile - ${esc(office.name)} Territorio</h2>
<form name="VisureIMMForm" method="post" action="${VIS}/RicercaIMM.do">
${hidden('chiaveUtente', data.chiave)}${hidden('tipoRicerca', 'IMM')}${hidden('codiceUfficio', office.value)}${hidden('forzaRicerca', '1')}
<label>Catasto <select name="tipoCatasto">${option('T', 'Terreni')}${option('F', 'Fabbricati', true)}</select></label>
<label>Comune <select name="denomComune">${option('', 'Selezionare il comune')}${towns}</select></label>
<label>Sezione <input type="text" name="sezione" size="3"></label> <label>Sez. urbana <input type="text" name="sezUrb" size="3"></label>
<label>Foglio <input type="text" name="foglio" size="5"></label> <label>Particella <input type="text" name="particella1" size="6"></label>
<input type="text" name="particella2" size="4"> <label>Subalterno <input type="text" name="subalterno1" size="4"></label>
<input type="submit" name="submit" value="Ricerca">
</form>`);
}

/** "1234 ha 05 are 00 ca" without the parts before the first that is not zero. */
function surface(area) {
  const n = Number(area || 0);
  const ha = Math.floor(n / 10000);
  const are = Math.floor(n / 100) % 100;
  const ca = n % 100;
  const two = (v) => String(v).padStart(2, '0');
  if (ha) return `${ha} ha ${two(are)} are ${two(ca)} ca`;
  if (are) return `${are} are ${two(ca)} ca`;
  return `${ca} ca`;
}

const euro = (amount) => (amount ? `Euro: ${amount}` : '');

function choiceValue(p, office) {
  return [p.id.slice(1), office.code, p.registry, p.sheet, p.parcel, p.municipalityCode,
    p.suppressed ? 'SOPPRESSO' : '', p.sub, p.section, p.urbanSection, p.municipality].join('#');
}

function unitsPage(user, office, data, town, registry, units, shape, page = 1) {
  const values = units.map((p) => choiceValue(p, office));
  data.units = new Map(values.map((v, i) => [v, units[i].id]));
  data.found = { town, registry, units };
  if (shape && !shape.regular) return shapedUnitsPage(user, office, data, town, registry, units, values, shape, page);
  const buildings = registry === 'F';
  const titles = buildings
    ? ['Sel.', 'Foglio', 'Particella', 'Sub', 'Zona', 'Categoria', 'Classe', 'Consistenza', 'Rendita', 'Indirizzo', 'Partita']
    : ['Sel.', 'Foglio', 'Particella', 'Sub', 'Qualità', 'Classe', 'Superficie (ha are ca)', 'Reddito dominicale', 'Reddito agrario', 'Partita'];
  const rows = units.map((p, i) => {
    const sheet = p.urbanSection ? `${p.urbanSection}/${p.sheet}` : p.sheet;
    const data_ = p.suppressed ? [] : buildings
      ? [p.zone, p.category, p.class, p.size, `Euro: ${p.income}`, p.address]
      : [p.quality, p.class, p.area ? surface(p.area) : '', euro(p.landIncome), euro(p.farmIncome)];
    const width = titles.length - 5;
    // A parcel of buildings is listed in the land registry under the special account 1.
    const account = p.suppressed ? 'SOPPRESSA' : p.urbanEntity ? '1' : '';
    const cells = [sheet, p.parcel, p.sub, ...Array.from({ length: width }, (_, k) => data_[k] ?? ''), account];
    return `<tr><td><input type="radio" name="visImmSel" value="${esc(values[i])}"${units.length === 1 ? ' checked' : ''}></td>${cells.map((c) => `<td>${esc(c)}</td>`).join('')}</tr>`;
  }).join('\n');
  // The portal repeats a lone unit, already selected, in a hidden field.
  const selected = units.length === 1 ? hidden('visImmSel', values[0]) : '';
  const code = office.captcha
    ? `<p>Codice di sicurezza: <img src="${BASE}/captcha?type=i" alt="codice di sicurezza"> <input type="text" name="inCaptchaChars" size="8"></p>`
    : '';
  const buttons = Object.keys(BUTTONS).map((b) => `<input type="submit" name="visura" value="${esc(b)}">`).join(' ');
  return sisterPage('Elenco immobili', user, `<h2>Ufficio provinciale di ${esc(office.name)} - Comune di ${esc(town.name)} (${esc(town.code)}) - Catasto ${buildings ? 'Fabbricati' : 'Terreni'}</h2>
<form name="VisureSceltaIMMForm" method="post" action="${VIS}/SceltaImmobili.do">
${hidden('chiaveUtente', data.chiave)}${hidden('codiceUfficio', office.value)}${hidden('tipoCatasto', registry)}${selected}
<h3>Elenco Immobili</h3>
<table class="risultati"><tr>${titles.map((t) => `<th>${esc(t)}</th>`).join('')}</tr>
${rows}
</table>
${code}<p>${buttons}</p>
</form>`);
}

const UNIT_GROUPS = { Foglio: 'Identificativi catastali', Particella: 'Identificativi catastali', Sub: 'Identificativi catastali',
  Zona: 'Classamento', Categoria: 'Classamento', Classe: 'Classamento', Consistenza: 'Classamento', Rendita: 'Classamento',
  'Reddito dominicale': 'Redditi', 'Reddito agrario': 'Redditi' };

/** The list of units in the shape of the pages, a page of it when the shape pages lists. */
function shapedUnitsPage(user, office, data, town, registry, units, values, shape, page) {
  const buildings = registry === 'F';
  const titles = buildings
    ? ['Foglio', 'Particella', 'Sub', 'Zona', 'Categoria', 'Classe', 'Consistenza', 'Rendita', 'Indirizzo', 'Partita']
    : ['Foglio', 'Particella', 'Sub', 'Qualità', 'Classe', 'Superficie (ha are ca)', 'Reddito dominicale', 'Reddito agrario', 'Partita'];
  const shown = shape.pageOf(units.map((p, i) => [p, values[i]]), page, (n) => `${VIS}/ElencoImmobili.do?pagina=${n}`);
  const rows = shown.items.map(([p, value]) => {
    const sheet = p.urbanSection ? `${p.urbanSection}/${p.sheet}` : p.sheet;
    const data_ = p.suppressed ? [] : buildings
      ? [p.zone, p.category, p.class, p.size, `Euro: ${p.income}`, p.address]
      : [p.quality, p.class, p.area ? surface(p.area) : '', euro(p.landIncome), euro(p.farmIncome)];
    const account = p.suppressed ? 'SOPPRESSA' : p.urbanEntity ? '1' : '';
    const cells = [sheet, p.parcel, p.sub, ...Array.from({ length: titles.length - 4 }, (_, k) => data_[k] ?? ''), account];
    return [`<input type="radio" name="visImmSel" value="${esc(value)}"${units.length === 1 ? ' checked' : ''}>`, ...cells.map(esc)];
  });
  const columns = [{ title: 'Sel.', choice: true }, ...titles.map((t) => ({ title: esc(t), group: UNIT_GROUPS[t] }))];
  const selected = units.length === 1 ? hidden('visImmSel', values[0]) : '';
  const code = office.captcha
    ? `<p>Codice di sicurezza: <img src="${BASE}/captcha?type=i" alt="codice di sicurezza"> <input type="text" name="inCaptchaChars" size="8"></p>`
    : '';
  const buttons = Object.keys(BUTTONS).map((b) => `<input type="submit" name="visura" value="${esc(b)}">`).join(' ');
  const list = shape.table({ attrs: 'class="risultati" width="100%"', columns, rows, pager: shown.pager, total: units.length });
  return sisterPage('Elenco immobili', user, `<h2>Ufficio provinciale di ${esc(office.name)} - Comune di ${esc(town.name)} (${esc(town.code)}) - Catasto ${buildings ? 'Fabbricati' : 'Terreni'}</h2>
<form name="VisureSceltaIMMForm" method="post" action="${VIS}/SceltaImmobili.do">
${hidden('chiaveUtente', data.chiave)}${hidden('codiceUfficio', office.value)}${hidden('tipoCatasto', registry)}${selected}
<h3>Elenco Immobili</h3>
${list}
${code}<p>${buttons}</p>
</form>`);
}

function dateTime(ms) {
  const parts = Object.fromEntries(new Intl.DateTimeFormat('it-IT', {
    timeZone: 'Europe/Rome', year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit', second: '2-digit', hourCycle: 'h23',
  }).formatToParts(new Date(ms)).map((p) => [p.type, p.value]));
  return { date: `${parts.day}/${parts.month}/${parts.year}`, time: `${parts.hour}:${parts.minute}:${parts.second}` };
}

function requestSubject(p, kind) {
  if (kind === 'map') return `MAPPA: ${p.municipality}(${p.provinceCode}) FG. ${p.sheet} PART. ${p.parcel}`;
  const head = kind === 'current' ? 'IMMOBILE:' : 'STOR.IMM.:';
  const urban = p.urbanSection ? ` SEZ.URB. ${p.urbanSection}` : '';
  return `${head}${urban} FG. ${p.sheet} PART. ${p.parcel}${p.sub ? ` SUB. ${p.sub}` : ''} DI ${p.municipality}`;
}

const STATUS = { ready: 'Disponibile', taken: 'Prelevata', cancelled: 'Annullata', pending: 'In elaborazione' };

/** The status shown at this look; a new request becomes ready after its looks run out. */
function look(r) {
  if (r.status === 'pending') {
    if (r.looksLeft > 0) r.looksLeft -= 1;
    else r.status = 'ready';
  }
  return STATUS[r.status];
}

function requestsPage(ctx, user, office, data, account, page = 1) {
  const mine = account.requests.filter((r) => r.officeValue === office.value).sort((a, b) => b.at - a.at || b.no - a.no);
  const shape = ctx.agency.shape;
  if (!shape.regular) return shapedRequestsPage(ctx, user, office, data, mine, shape, page);
  const rows = mine.map((r) => {
    const p = ctx.agency.propertyById(r.propertyId);
    const when = dateTime(r.at);
    return `<tr><td><input type="radio" name="item_selected" value="${esc(r.id)}"></td><td>${when.date} ${when.time}</td><td>${esc(requestSubject(p, r.kind))}</td><td>${esc(look(r))}</td><td>${esc(KIND_NAMES[r.kind])}</td></tr>`;
  }).join('\n');
  const table = mine.length
    ? `<table class="richieste"><tr><th>Sel.</th><th>Data richiesta</th><th>Oggetto</th><th>Stato</th><th>Tipo</th></tr>\n${rows}</table>`
    : info('Nessuna richiesta presente negli ultimi giorni.');
  return sisterPage('Visure richieste', user, `<h2>Visure richieste negli ultimi giorni - ${esc(office.name)} Territorio</h2>
<form name="AcquistaVisureForm" method="post" action="${VIS}/VisureAcquistate.do">
${hidden('chiaveUtente', data.chiave)}${hidden('tipoOperazione', 'visualizza')}
${table}
<input type="submit" name="submit" value="Visualizza">
</form>`);
}

function shapedRequestsPage(ctx, user, office, data, mine, shape, page) {
  const shown = shape.pageOf(mine, page, (n) => `${VIS}/SceltaLink.do?tipoRicerca=VVA&amp;pagina=${n}`);
  // Only the rows shown are looked at: a request on another page keeps its status until it is.
  const rows = shown.items.map((r) => {
    const p = ctx.agency.propertyById(r.propertyId);
    const when = dateTime(r.at);
    return [`<input type="radio" name="item_selected" value="${esc(r.id)}">`, `${when.date} ${when.time}`, esc(requestSubject(p, r.kind)), esc(look(r)), esc(KIND_NAMES[r.kind])];
  });
  const columns = [{ title: 'Sel.', choice: true }, { title: 'Data richiesta' }, { title: 'Oggetto', group: 'Richiesta' }, { title: 'Stato', group: 'Richiesta' }, { title: 'Tipo', group: 'Richiesta' }];
  const table = shape.table({ attrs: 'class="richieste"', columns, rows, pager: shown.pager, empty: 'Nessuna richiesta presente negli ultimi giorni.', total: mine.length });
  return sisterPage('Visure richieste', user, `<h2>Visure richieste negli ultimi giorni - ${esc(office.name)} Territorio</h2>
<form name="AcquistaVisureForm" method="post" action="${VIS}/VisureAcquistate.do">
${hidden('chiaveUtente', data.chiave)}${hidden('tipoOperazione', 'visualizza')}
${table}
<input type="submit" name="submit" value="Visualizza">
</form>`);
}

function findUnits(ctx, office, f) {
  const town = office.municipalities.find((m) => m.value === f.get('denomComune'));
  const registry = f.get('tipoCatasto');
  const sheet = String(f.get('foglio') || '').trim();
  const parcel = String(f.get('particella1') || '').trim();
  if (!town || !['F', 'T'].includes(registry) || !sheet || !parcel) return { missing: true };
  const section = String(f.get('sezione') || '').trim().toUpperCase();
  const urban = String(f.get('sezUrb') || '').trim().toUpperCase();
  const sub = String(f.get('subalterno1') || '').trim();
  // The land registry has every parcel: those of buildings too, as urban entities.
  const candidates = registry === 'T' ? [...ctx.agency.sample.properties, ...ctx.agency.sample.landParcels] : ctx.agency.sample.properties;
  const units = candidates.filter((p) => p.officeValue === office.value && p.registry === registry
    && p.municipalityCode === town.code && (!section || p.section === section) && p.urbanSection === urban
    && sameNumber(p.sheet) === sameNumber(sheet) && sameNumber(p.parcel) === sameNumber(parcel)
    && (!sub || sameNumber(p.sub) === sameNumber(sub)))
    .sort((a, b) => Number(a.sub || 0) - Number(b.sub || 0));
  return { town, registry, units };
}

async function download(ctx, user, data, account, f) {
  const r = account.requests.find((x) => x.id === f.get('item_selected'));
  if (f.get('chiaveUtente') !== data.chiave) return answer.page(sisterPage('Errore', user, error('Sessione non valida: ripetere l’operazione.')));
  if (!r) return answer.page(sisterPage('Errore', user, error('Selezionare una richiesta.')));
  if (!['ready', 'taken'].includes(r.status)) return answer.page(sisterPage('Errore', user, error('La richiesta selezionata non è disponibile.')));
  if (!r.pdf) {
    const when = dateTime(r.at);
    const record = visuraRecord(ctx.agency.sample, r.property || ctx.agency.propertyById(r.propertyId), { number: r.number, date: when.date, time: when.time });
    r.pdf = Buffer.from(await ctx.agency.makeVisura(r.kind, record));
  }
  r.status = 'taken';
  return answer.bytes(r.pdf, 'application/pdf', 200, { 'Content-Disposition': `attachment; filename="DOC_${r.number}.pdf"` });
}

function request(ctx, user, data, account, office, f) {
  const id = data.units.get(f.get('visImmSel'));
  const p = id && ctx.agency.propertyById(id);
  if (!p) return answer.page(sisterPage('Errore', user, error('Selezionare un immobile dall’elenco.')));
  if (p.suppressed) return answer.page(sisterPage('Errore', user, error('L’immobile selezionato risulta soppresso: visura non disponibile.')));
  const kind = BUTTONS[f.get('visura')];
  if (!kind) return answer.page(sisterPage('Errore', user, error('Tipo di visura non previsto.')));
  if (p.urbanEntity && kind !== 'map') {
    return answer.page(sisterPage('Errore', user, error('La particella è un ente urbano: per le visure delle sue unità immobiliari consultare il Catasto Fabbricati.')));
  }
  if (office.captcha) {
    const typed = String(f.get('inCaptchaChars') || '').trim().toUpperCase();
    const expected = data.captcha;
    data.captcha = null; // a code is good for one try only
    if (!expected || typed !== expected) {
      return answer.page(sisterPage('Codice di sicurezza', user, `${error('Il codice di sicurezza inserito non è corretto.')}${info('Ripetere la ricerca e inserire il nuovo codice di sicurezza.')}`));
    }
  }
  const r = ctx.agency.newRequest(account, { officeValue: office.value, propertyId: p.id, kind });
  return answer.page(sisterPage('Richiesta acquisita', user, `<h2>Richiesta Acquisita</h2>
${info(`La richiesta n. ${r.number} (${KIND_NAMES[kind]}) è stata acquisita. Il documento sarà disponibile nell’elenco delle visure richieste.`)}
<p><a href="${VIS}/SceltaLink.do?tipoRicerca=VVA">Visure richieste</a></p>`));
}

function route(ctx) {
  const { method, path } = ctx;
  if (path === '/Servizi/CloseSessionsSis' || path === '/Servizi/CloseSessions') return closeSessions(ctx);
  if (path === LOCKED && method === 'GET') return lockedPage(ctx.agency.shape);
  if (!path.startsWith(`${BASE}/`)) return null;
  const gate = ctx.reserved('sister', 'AGE_SIS', START, newData);
  if (gate.answer) return gate.answer;
  const { data } = gate.session;
  const user = ctx.userOf(gate.session);
  const pages = ctx.agency.pages;
  // The pages that come only sometimes, in the order the portal shows them after signing in.
  if (pages.privacy && !data.privacy) {
    if (path !== `${VIS}/InformativaPrivacy.do` || method !== 'POST' || ctx.form.get('conferma') !== 'Conferma') return answer.page(privacyPage(user));
    data.privacy = true;
    return answer.redirect(START);
  }
  if (pages.convention && !data.convention) {
    if (path !== `${VIS}/SceltaConvenzione.do` || method !== 'POST') return answer.page(conventionPage(user));
    const chosen = CONVENTIONS.find(([v]) => v === ctx.form.get('convenzione'));
    if (!chosen) return answer.page(conventionPage(user, error('Selezionare una convenzione.')));
    data.convention = chosen[0];
    return answer.redirect(START);
  }
  if (pages.reading && !data.accepted && path === `${VIS}/ConfermaLettura.do` && method === 'POST') {
    data.accepted = true;
    return answer.page(officesPage(ctx, user));
  }
  const account = ctx.agency.account(user.username);
  const office = data.office ? ctx.agency.sample.officeByValue(data.office) : null;
  const f = ctx.form;
  const page = (html) => answer.page(html);

  if (path === `${BASE}/captcha` && method === 'GET') {
    if (ctx.query.get('type') !== 'i') return null;
    data.captcha = captchaText();
    ctx.agency.shownCaptcha(data.captcha, 'sister');
    return answer.bytes(captchaPng(data.captcha), 'image/png', 200, { 'Cache-Control': 'no-store' });
  }
  if (path === START) {
    if (method === 'POST') {
      if (f.get('scelta') !== 'Accetta') return page(conditionsPage(user, error('Per utilizzare il servizio occorre accettare le condizioni.')));
      data.accepted = true;
    }
    return page(data.accepted ? officesPage(ctx, user) : pages.reading ? readingPage(user) : conditionsPage(user));
  }
  if (!data.accepted) return page(pages.reading ? readingPage(user) : conditionsPage(user));

  if (path === `${VIS}/SceltaLink.do` && method === 'GET') {
    const kind = ctx.query.get('tipoRicerca');
    if (kind === 'VCC' || !office) return page(officesPage(ctx, user, kind === 'VCC' ? '' : error('Selezionare l’ufficio provinciale.')));
    if (kind === 'VIMM') return page(searchFormPage(user, office, data));
    if (kind === 'VVA') return page(requestsPage(ctx, user, office, data, account, Number(ctx.query.get('pagina')) || 1));
    return page(menuPage(user, office));
  }
  if (path === `${VIS}/ElencoImmobili.do` && method === 'GET') {
    // The further pages of the last list of units of this session.
    if (!office || !data.found) return page(sisterPage('Errore', user, error('Sessione di ricerca non valida: ripetere la ricerca.')));
    const { town, registry, units } = data.found;
    return page(unitsPage(user, office, data, town, registry, units, ctx.agency.shape, Number(ctx.query.get('pagina')) || 1));
  }
  if (method !== 'POST') return null;
  if (path === `${VIS}/SceltaUfficio.do`) {
    const chosen = ctx.agency.sample.officeByValue(f.get(ctx.agency.shape.traits.officeSelect));
    if (!chosen) return page(officesPage(ctx, user, error('Ufficio non valido.')));
    data.office = chosen.value;
    data.units = new Map();
    data.found = null;
    return page(menuPage(user, chosen));
  }
  if (!office) return page(officesPage(ctx, user, error('Selezionare l’ufficio provinciale.')));
  if (path === `${VIS}/RicercaIMM.do`) {
    if (ctx.agency.blocked) return page(sisterPage('Ricerca per immobile', user, error(BLOCK_TEXT)));
    if (f.get('chiaveUtente') !== data.chiave || f.get('codiceUfficio') !== office.value) {
      return page(sisterPage('Errore', user, error('Sessione di ricerca non valida: ripetere la ricerca.')));
    }
    const found = findUnits(ctx, office, f);
    if (found.missing) return page(sisterPage('Ricerca per immobile', user, error('Indicare catasto, comune, foglio e particella.')));
    if (!found.units.length) return page(sisterPage('Ricerca per immobile', user, error('Nessuna unità immobiliare trovata con i dati indicati.')));
    return page(unitsPage(user, office, data, found.town, found.registry, found.units, ctx.agency.shape));
  }
  if (path === `${VIS}/SceltaImmobili.do`) {
    if (ctx.agency.blocked) return page(sisterPage('Richiesta visura', user, error(BLOCK_TEXT)));
    return request(ctx, user, data, account, office, f);
  }
  if (path === `${VIS}/VisureAcquistate.do`) return download(ctx, user, data, account, f);
  return null;
}

module.exports = { route, START, requestSubject, dateTime, STATUS, newData, lockedAnswer, LOCKED, LOCKED_TEXT };
