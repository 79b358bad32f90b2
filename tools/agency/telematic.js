'use strict';
// The telematic-services host: the entry into the reserved area and the search by
// subject "Risultanze catastali" under /territorio, which keeps the search in the
// visitor's session step by step, as the agency's service does.

const { answer, esc } = require('./http.js');
const { reservedPage, error, info, hidden, option } = require('./pages.js');

const ENTRY = '/Servizi/Dispatcher?type=D&func=TER&menu=AGT';
const HOME = '/territorio/Home.do';
const V = '/territorio/Visure';

function newData(username) {
  return { username, noticeAccepted: false, search: null };
}

function choicePage(ctx, user, message = '') {
  const provinces = ctx.agency.sample.offices.map((o) => option(`${o.code}, ${o.provinceName}`, o.provinceName)).join('');
  return reservedPage('Consultazione Risultanze catastali', user, `<h2>Consultazione Risultanze catastali</h2>${message}
<form name="provinciaForm" method="post" action="${V}/provincia.do">
<label for="provincia">Ambito territoriale</label>
<select name="provincia" id="provincia">${option('IT, NAZIONALE', 'NAZIONALE', true)}${provinces}</select>
<p>Tipo soggetto: <label><input type="radio" name="tipoPersona" value="F" checked> Persona fisica</label>
<label><input type="radio" name="tipoPersona" value="G"> Persona giuridica</label></p>
<input type="submit" name="Conferma" value="Conferma">
</form>`);
}

function noticePage(user) {
  return reservedPage('Avviso', user, `<h2>Avviso</h2>
<p>Il servizio consente di consultare le risultanze catastali dei soggetti indicati. I dati sono forniti a solo scopo informativo;
l’interrogazione è registrata e consentita solo per finalità connesse alle proprie funzioni o per i soggetti di cui si è titolari.</p>
<form name="avvisoForm" method="post" action="/territorio/Avviso.do">
<input type="submit" name="accettaDisclaimer" value="accetta"> <input type="submit" name="rifiutaDisclaimer" value="rifiuta">
</form>`);
}

function codePage(user, search, message = '') {
  const person = search.tipoPersona === 'F';
  return reservedPage('Ricerca per codice fiscale', user, `<h2>Ricerca ${person ? 'persona fisica' : 'persona giuridica'} - ambito ${esc(search.scopeName)}</h2>${message}
<form name="pfCodFiscForm" method="post" action="${V}/pfCodFisc.do">
${hidden('comune', '$,$,$')}
<label>Catasto <select name="tipoCatasto">${option('F', 'Fabbricati', true)}${option('T', 'Terreni')}</select></label>
<label>${person ? 'Codice fiscale' : 'Codice fiscale / Partita IVA'} <input type="text" name="codFisc" maxlength="16"></label>
<input type="submit" name="submit" value="Ricerca">
</form>`);
}

/** Properties of the registry held by a subject, with the rights it holds, in the search's scope. */
function holdings(ctx, subjectId, registry, scope) {
  const rows = [];
  for (const p of ctx.agency.sample.properties) {
    if (p.registry !== registry || p.suppressed) continue;
    if (scope && p.provinceCode !== scope) continue;
    for (const o of p.owners) if (o.subjectId === subjectId) rows.push({ property: p, right: o.right });
  }
  return rows;
}

const updated = (ctx, registry) => ctx.agency.shape.labelled([[`Catasto ${registry === 'F' ? 'Fabbricati' : 'Terreni'} - Ult.Aggiornamento:`, `<span class="data">${esc(ctx.agency.sample.updatedAt[registry])}</span>`]])
  || `<p class="aggiornamento">Catasto ${registry === 'F' ? 'Fabbricati' : 'Terreni'} - Ult.Aggiornamento: <span>${esc(ctx.agency.sample.updatedAt[registry])}</span></p>`;

function subjectsPage(ctx, user, search, subjects) {
  const person = search.tipoPersona === 'F';
  const heads = person ? ['Cognome', 'Nome', 'Luogo di nascita', 'Data di nascita', 'Codice fiscale'] : ['Denominazione', 'Sede', 'Codice fiscale'];
  const head = `<tr><th id="header1">Sel.</th>${heads.map((h, i) => `<th id="header${i + 2}">${esc(h)}</th>`).join('')}</tr>`;
  const rows = subjects.map((s) => {
    const cells = person ? [s.surname, s.firstName, s.birthPlace, s.birthDate, s.code] : [s.name, s.seat, s.code];
    return `<tr><td headers="header1"><input type="radio" name="idSoggSelez" value="${esc(s.id)}"></td>${cells.map((c, i) => `<td headers="header${i + 2}">${esc(c)}</td>`).join('')}</tr>`;
  }).join('\n');
  const shape = ctx.agency.shape;
  const list = shape.regular ? `<table class="elenco">${head}\n${rows}</table>` : shape.table({
    attrs: 'class="elenco"',
    columns: ['Sel.', ...heads].map((h, i) => ({ title: esc(h), choice: i === 0, head: `id="header${i + 1}"`, cell: `headers="header${i + 1}"`, group: i ? 'Soggetto' : undefined })),
    rows: subjects.map((s) => [`<input type="radio" name="idSoggSelez" value="${esc(s.id)}">`,
      ...(person ? [s.surname, s.firstName, s.birthPlace, s.birthDate, s.code] : [s.name, s.seat, s.code]).map(esc)]),
  });
  const body = subjects.length
    ? `<form name="soggettiForm" method="post" action="${V}/ElencoProvincieImmobili.do">${list}
<input type="submit" name="submit" value="Ricerca"></form>`
    : info('Nessun soggetto trovato per il codice indicato.');
  return reservedPage('Elenco soggetti', user, `<h2>Elenco soggetti - codice ${esc(search.code)}</h2>${updated(ctx, search.registry)}\n${body}`);
}

function provincesPage(ctx, user, search, subject, provinces) {
  const rows = provinces.map((p) => `<tr><td><input type="radio" name="codProvincia" value="${esc(`${p.code}, ${p.name}`)}"></td><td>${esc(p.name)}</td><td>${p.count}</td></tr>`).join('\n');
  return reservedPage('Elenco province', user, `<h2>Province con immobili - ${esc(subject.name)}</h2>${updated(ctx, search.registry)}
<form name="provinceForm" method="post" action="${V}/SoggettoDaProvincie.do">${hidden('idSoggSelez', subject.id)}
<table class="elenco"><tr><th>Sel.</th><th>Provincia</th><th>Immobili</th></tr>\n${rows}</table>
<input type="submit" name="submit" value="Ricerca"></form>`);
}

function municipalityCell(p) {
  return p.section ? `${p.municipality} Sez. ${p.section}` : p.municipality;
}

const sheetOf = (p) => (p.urbanSection ? `${p.urbanSection}/${p.sheet}` : p.sheet);

function propertiesPage(ctx, user, search, subject, provinceName, rows) {
  const buildings = search.registry === 'F';
  const columns = buildings
    ? [['titolarita', 'Titolarità'], ['sez', 'Comune'], ['fgl', 'Foglio'], ['part', 'Particella'], ['sub', 'Sub'], ['zona', 'Classamento'], ['classe', 'Classe'], ['consistenza', 'Consistenza'], ['rendita', 'Rendita'], ['indirizzo', 'Indirizzo']]
    : [['titolarita', 'Titolarità'], ['sez', 'Comune'], ['fgl', 'Foglio'], ['part', 'Particella'], ['sub', 'Sub'], ['qualita', 'Qualità'], ['classe', 'Classe'], ['consis', 'Superficie'], ['redditodominicale', 'Reddito dominicale'], ['redditoagrario', 'Reddito agrario']];
  const value = ({ property: p, right }, key) => ({
    titolarita: right,
    sez: municipalityCell(p),
    fgl: sheetOf(p),
    part: p.parcel,
    sub: p.sub,
    zona: [p.zone ? `Zona ${p.zone}` : '', p.category ? `Cat. ${p.category}` : ''].filter(Boolean).join(' '),
    classe: p.class,
    consistenza: p.size,
    rendita: p.income ? `Euro: ${p.income}` : '',
    indirizzo: p.address,
    qualita: p.quality,
    consis: p.area,
    redditodominicale: p.landIncome ? `Euro: ${p.landIncome}` : '',
    redditoagrario: p.farmIncome ? `Euro: ${p.farmIncome}` : '',
  }[key]);
  const head = `<tr>${columns.map(([id, title]) => `<th id="${id}">${esc(title)}</th>`).join('')}</tr>`;
  const body = rows.map((r) => `<tr>${columns.map(([id]) => `<td headers="${id}">${esc(value(r, id))}</td>`).join('')}</tr>`).join('\n');
  const shape = ctx.agency.shape;
  const groups = { fgl: 'Identificativi', part: 'Identificativi', sub: 'Identificativi', zona: 'Classamento', classe: 'Classamento', consistenza: 'Classamento', rendita: 'Classamento', redditodominicale: 'Redditi', redditoagrario: 'Redditi' };
  const list = shape.regular ? `<table class="immobili">${head}\n${body}</table>` : shape.table({
    attrs: 'class="immobili"',
    columns: columns.map(([id, title]) => ({ title: esc(title), head: `id="${id}"`, cell: `headers="${id}"`, group: groups[id] })),
    rows: rows.map((r) => columns.map(([id]) => esc(value(r, id)))),
    total: rows.length,
  });
  return reservedPage('Elenco immobili', user, `<h2>Immobili di ${esc(subject.name)} - provincia di ${esc(provinceName)}</h2>${updated(ctx, search.registry)}
${list}
<form name="nuovaRicercaForm" method="post" action="${V}/NuovaRicerca.do"><input type="submit" value="Nuova ricerca"></form>`);
}

const CODE_FORM = { F: /^[A-Z0-9]{16}$/, G: /^\d{11}$/ };

/** @returns {object|null} the answer, or null when the path is not this host's */
function route(ctx) {
  const { method, path } = ctx;
  if (path === '/' && method === 'GET') return answer.redirect(ENTRY);
  if (!(path.startsWith('/Servizi/') || path.startsWith('/territorio/'))) return null;
  const gate = ctx.reserved('telematic', 'AGE_TEL', ENTRY, newData);
  if (gate.answer) return gate.answer;
  const { data } = gate.session;
  const user = ctx.userOf(gate.session);

  if (path === '/Servizi/Dispatcher' && method === 'GET') return answer.redirect(HOME);
  if (path === '/Servizi/Logout' && method === 'GET') return ctx.signOut(gate.session);
  if (path === HOME && method === 'GET') {
    return answer.page(reservedPage('Area riservata', user, `<h2>Area riservata</h2>
<ul><li><a href="${V}/NuovaRicerca.do">Consultazione Risultanze catastali</a></li>
<li><a href="${esc(ctx.origin('sister'))}/CitizenIspezioni/Vis/AccettaServizio.do">SISTER - Visure catastali</a></li></ul>`));
  }
  if (method !== 'POST') return path.startsWith(V) || path === '/territorio/Avviso.do' ? answer.page(reservedPage('Errore', user, error('Operazione non consentita.')), 405) : null;
  const f = ctx.form;

  if (path === `${V}/NuovaRicerca.do`) {
    data.search = null;
    return answer.page(choicePage(ctx, user));
  }
  if (path === '/territorio/Avviso.do') {
    if (f.get('accettaDisclaimer') === 'accetta') data.noticeAccepted = true;
    return answer.page(choicePage(ctx, user));
  }
  if (path === `${V}/provincia.do`) {
    if (!data.noticeAccepted) return answer.page(noticePage(user));
    const tipo = f.get('tipoPersona');
    const [scopeCode, ...rest] = String(f.get('provincia') || '').split(',');
    const scope = scopeCode.trim();
    const office = ctx.agency.sample.offices.find((o) => o.code === scope);
    if (!['F', 'G'].includes(tipo) || (scope !== 'IT' && !office)) {
      return answer.page(choicePage(ctx, user, error('Selezionare l’ambito territoriale e il tipo di soggetto.')));
    }
    data.search = { step: 'code', tipoPersona: tipo, scope: scope === 'IT' ? '' : scope, scopeName: rest.join(',').trim() || scope };
    return answer.page(codePage(user, data.search));
  }
  const search = data.search;
  const lost = () => answer.page(choicePage(ctx, user, error('La ricerca non è più valida: ripetere la ricerca dall’inizio.')));
  if (path === `${V}/pfCodFisc.do`) {
    if (!search) return lost();
    const code = String(f.get('codFisc') || '').trim().toUpperCase();
    const registry = f.get('tipoCatasto');
    if (!['F', 'T'].includes(registry) || !CODE_FORM[search.tipoPersona].test(code)) {
      return answer.page(codePage(user, search, error('Codice fiscale non valido o catasto non indicato.')));
    }
    const kind = search.tipoPersona === 'F' ? 'person' : 'company';
    const subjects = ctx.agency.sample.subjects.filter((s) => s.kind === kind && s.code === code
      && holdings(ctx, s.id, registry, search.scope).length > 0);
    Object.assign(search, { step: 'subjects', registry, code, subjects: subjects.map((s) => s.id) });
    return answer.page(subjectsPage(ctx, user, search, subjects));
  }
  if (path === `${V}/ElencoProvincieImmobili.do` || path === `${V}/SoggettoDaProvincie.do`) {
    const id = f.get('idSoggSelez');
    if (!search || !search.subjects || !search.subjects.includes(id)) return lost();
    const subject = ctx.agency.sample.subjectById(id);
    const rows = holdings(ctx, id, search.registry, search.scope);
    if (path === `${V}/ElencoProvincieImmobili.do`) {
      const provinces = [];
      for (const { property: p } of rows) {
        const known = provinces.find((x) => x.code === p.provinceCode);
        if (known) known.count += 1;
        else provinces.push({ code: p.provinceCode, name: p.provinceName, count: 1 });
      }
      provinces.sort((a, b) => a.name.localeCompare(b.name));
      return answer.page(provincesPage(ctx, user, search, subject, provinces));
    }
    const province = String(f.get('codProvincia') || '').split(',')[0].trim();
    const inProvince = rows.filter((r) => r.property.provinceCode === province);
    if (!inProvince.length) return answer.page(reservedPage('Elenco immobili', user, error('Nessun immobile presente nella provincia selezionata.')));
    return answer.page(propertiesPage(ctx, user, search, subject, inProvince[0].property.provinceName, inProvince));
  }
  return null;
}

module.exports = { route, ENTRY, HOME };
