'use strict';
// The public consultation of the cadastral incomes under /CitizenVisure: no sign-in,
// one provincial office opened per session with a security code, and the units of a
// parcel (a whole parcel of buildings by address only, one unit with its data).

const { answer, esc } = require('./http.js');
const { publicPage, error, info, hidden, option } = require('./pages.js');
const { captchaText, captchaPng } = require('./captcha.js');

const BASE = '/CitizenVisure';
const INDEX = `${BASE}/index.do`;
const ACTION = '/CaptchaAction.do';

const sameNumber = (v) => String(v ?? '').trim().replace(/^0+(?=.)/, '');

function indexPage(ctx, message = '') {
  const offices = ctx.agency.sample.offices.map((o) => option(o.value, o.name)).join('');
  return publicPage('Scelta ufficio', `<h2>Consultazione rendite catastali</h2>${message}
<form name="CaptchaForm" method="post" action="${BASE}/captcha">
${hidden('lang', 'it')}${hidden('outputOk', ACTION)}${hidden('outputErr', ACTION)}${hidden('tipoRicerca', '')}
<label>Ufficio provinciale <select name="listacom">${option('', 'Selezionare l’ufficio')}${offices}</select></label>
<p><img src="${BASE}/captcha?type=i" alt="Immagine del codice di sicurezza"> Inserire il codice di sicurezza
<input type="text" name="inCaptchaChars" size="8"></p>
<input type="submit" name="invia" value="Conferma">
</form>`);
}

function officeHeader(office, town, shape) {
  const cells = shape && shape.labelled([['Ufficio provinciale di:', `<b>${esc(office.name)} Territorio</b>`],
    ...(town ? [['Comune:', `<b>${esc(town.name)}</b>`], ['Codice:', `<strong>${esc(town.code)}</strong>`]] : [])]);
  if (cells) return `<div class="intestazione">${cells}</div>`;
  return `<div class="intestazione"><label>Ufficio provinciale di:</label> <b>${esc(office.name)} Territorio</b>`
    + (town ? `<br>Comune: <b>${esc(town.name)}</b> Codice: <strong>${esc(town.code)}</strong>` : '') + '</div>';
}

function searchPage(office, shape) {
  const towns = office.municipalities.map((m) => option(m.value, m.name)).join('');
  return publicPage('Ricerca', `${officeHeader(office, null, shape)}
<form name="CitizenIMMForm" method="post" action="${BASE}/SceltaTipoCatasto.do">
<label>Catasto <select name="tipoCatasto">${option('T', 'Terreni')}${option('F', 'Fabbricati', true)}</select></label>
<label>Comune <select name="comuneCat">${option('', 'Selezionare il comune')}${towns}</select></label>
<label>Sezione <input type="text" name="sezione" size="3"></label> <label>Sez. urbana <input type="text" name="sezUrb" size="3"></label>
<label>Foglio <input type="text" name="foglio" size="5"></label> <label>Particella <input type="text" name="particella1" size="6"></label>
<input type="text" name="particella2" size="4"> <label>Subalterno <input type="text" name="subalterno1" size="4"></label>
<input type="submit" name="scelta" value="Ricerca">
</form>`);
}

function table(titles, rows) {
  return `<table id="elencoPregeo" class="elenco"><tr>${titles.map((t) => `<th>${esc(t)}</th>`).join('')}</tr>\n`
    + rows.map((cells) => `<tr>${cells.map((c) => `<td>${esc(c)}</td>`).join('')}</tr>`).join('\n') + '\n</table>';
}

const PUBLIC_GROUPS = { Foglio: 'Identificativi', Particella: 'Identificativi', Sub: 'Identificativi', ha: 'Superficie', are: 'Superficie', ca: 'Superficie',
  Zona: 'Classamento', Categoria: 'Classamento', Classe: 'Classamento', Consistenza: 'Classamento', Rendita: 'Classamento' };

/** The results in the shape of the pages, a page of them when the shape pages lists. */
function shapedResultsPage(office, town, registry, units, wholeParcel, shape, page) {
  const sheetOf = (p) => (p.urbanSection ? `${p.urbanSection}/${p.sheet}` : p.sheet);
  let titles;
  let cells;
  if (registry === 'T') {
    titles = ['Foglio', 'Particella', 'Sub', 'Qualità', 'Classe', 'ha', 'are', 'ca', 'Reddito dominicale', 'Reddito agrario'];
    cells = (p) => {
      const n = Number(p.area || 0);
      return [sheetOf(p), p.parcel, p.sub, p.quality, p.class, String(Math.floor(n / 10000)), String(Math.floor(n / 100) % 100), String(n % 100), `Euro: ${p.landIncome}`, `Euro: ${p.farmIncome}`];
    };
  } else if (wholeParcel) {
    titles = ['Foglio', 'Particella', 'Sub', 'Indirizzo'];
    cells = (p) => [sheetOf(p), p.parcel, p.sub, p.suppressed ? '' : p.address];
  } else {
    titles = ['Foglio', 'Particella', 'Sub', 'Zona', 'Categoria', 'Classe', 'Consistenza', 'Rendita', 'Indirizzo'];
    cells = (p) => [sheetOf(p), p.parcel, p.sub, p.zone, p.category, p.class, p.size, `Euro: ${p.income}`, p.address];
  }
  const shown = shape.pageOf(units, page, (n) => `${BASE}/SceltaTipoCatasto.do?pagina=${n}`);
  const list = shape.table({
    attrs: 'id="elencoPregeo" class="elenco"',
    columns: titles.map((t) => ({ title: esc(t), group: PUBLIC_GROUPS[t] })),
    rows: shown.items.map((p) => cells(p).map(esc)),
    pager: shown.pager,
    empty: 'Nessun immobile trovato con i dati indicati.',
    total: units.length,
  });
  return publicPage('Risultati', `${officeHeader(office, town, shape)}<p>Catasto ${registry === 'F' ? 'Fabbricati' : 'Terreni'}</p>\n${list}
<p><a href="${INDEX}">Nuova ricerca</a></p>`);
}

function resultsPage(office, town, registry, units, wholeParcel, shape, page = 1) {
  if (shape && !shape.regular) return shapedResultsPage(office, town, registry, units, wholeParcel, shape, page);
  let body;
  const sheetOf = (p) => (p.urbanSection ? `${p.urbanSection}/${p.sheet}` : p.sheet);
  if (!units.length) body = info('Nessun immobile trovato con i dati indicati.');
  else if (registry === 'T') {
    body = table(['Foglio', 'Particella', 'Sub', 'Qualità', 'Classe', 'ha', 'are', 'ca', 'Reddito dominicale', 'Reddito agrario'],
      units.map((p) => {
        const n = Number(p.area || 0);
        return [sheetOf(p), p.parcel, p.sub, p.quality, p.class, String(Math.floor(n / 10000)), String(Math.floor(n / 100) % 100), String(n % 100), `Euro: ${p.landIncome}`, `Euro: ${p.farmIncome}`];
      }));
  } else if (wholeParcel) {
    // A whole parcel of buildings is listed by address only; units that no longer exist have none.
    body = table(['Foglio', 'Particella', 'Sub', 'Indirizzo'], units.map((p) => [sheetOf(p), p.parcel, p.sub, p.suppressed ? '' : p.address]));
  } else {
    body = table(['Foglio', 'Particella', 'Sub', 'Zona', 'Categoria', 'Classe', 'Consistenza', 'Rendita', 'Indirizzo'],
      units.map((p) => [sheetOf(p), p.parcel, p.sub, p.zone, p.category, p.class, p.size, `Euro: ${p.income}`, p.address]));
  }
  return publicPage('Risultati', `${officeHeader(office, town)}<p>Catasto ${registry === 'F' ? 'Fabbricati' : 'Terreni'}</p>\n${body}
<p><a href="${INDEX}">Nuova ricerca</a></p>`);
}

function search(ctx, data, f, page) {
  // A further page of the last results: the search is the one kept in the session.
  if (page) {
    if (!data.last) return answer.page(publicPage('Errore', error('Errore interno del servizio: sessione non valida.')), 500);
    f = data.last;
  }
  const office = data.office ? ctx.agency.sample.officeByValue(data.office) : null;
  // With no office open the service has nothing to search in and fails.
  if (!office) return answer.page(publicPage('Errore', error('Errore interno del servizio: sessione non valida.')), 500);
  const town = office.municipalities.find((m) => m.value === f.get('comuneCat'));
  if (!town) return answer.page(publicPage('Risultati', `${officeHeader(office)}${error('Comune non presente nell’ufficio selezionato.')}`));
  const registry = f.get('tipoCatasto');
  const sheet = String(f.get('foglio') || '').trim();
  const parcel = String(f.get('particella1') || '').trim();
  if (!['F', 'T'].includes(registry) || !sheet || !parcel) {
    return answer.page(publicPage('Risultati', `${officeHeader(office, town)}${error('Indicare catasto, foglio e particella.')}`));
  }
  const section = String(f.get('sezione') || '').trim().toUpperCase();
  const urban = String(f.get('sezUrb') || '').trim().toUpperCase();
  const sub = String(f.get('subalterno1') || '').trim();
  const wholeParcel = registry === 'F' && !sub;
  const units = ctx.agency.sample.properties.filter((p) => p.officeValue === office.value && p.registry === registry
    && p.municipalityCode === town.code && (!section || p.section === section) && p.urbanSection === urban
    && sameNumber(p.sheet) === sameNumber(sheet) && sameNumber(p.parcel) === sameNumber(parcel)
    && (!sub || sameNumber(p.sub) === sameNumber(sub)) && (wholeParcel || !p.suppressed))
    .sort((a, b) => Number(a.sub || 0) - Number(b.sub || 0));
  data.last = f;
  return answer.page(resultsPage(office, town, registry, units, wholeParcel, ctx.agency.shape, page || 1));
}

function route(ctx) {
  const { method, path } = ctx;
  if (!(path === BASE || path.startsWith(`${BASE}/`))) return null;
  if (path === BASE) return answer.redirect(INDEX);
  const gate = ctx.visitor('public', 'AGE_PUB', path === INDEX && method === 'GET', () => ({ office: null, captcha: null, outcome: null }));
  if (gate.answer) return gate.answer;
  const { data } = gate.session;
  const f = ctx.form;

  if (path === INDEX && method === 'GET') return answer.page(indexPage(ctx));
  if (path === `${BASE}/captcha` && method === 'GET') {
    if (ctx.query.get('type') !== 'i') return null;
    data.captcha = captchaText();
    ctx.agency.shownCaptcha(data.captcha, 'public');
    return answer.bytes(captchaPng(data.captcha), 'image/png', 200, { 'Cache-Control': 'no-store' });
  }
  if (path === `${BASE}/captcha` && method === 'POST') {
    const ok = f.get('outputOk');
    const err = f.get('outputErr');
    // The answer pages are named by the form; only the service's own page is followed.
    if (ok !== ACTION || err !== ACTION) return answer.page(publicPage('Errore', error('Richiesta non valida.')), 400);
    const office = ctx.agency.sample.officeByValue(f.get('listacom'));
    const typed = String(f.get('inCaptchaChars') || '').trim().toUpperCase();
    const right = Boolean(data.captcha) && typed === data.captcha;
    data.captcha = null; // a code is good for one try only
    if (right && office) {
      data.office = office.value;
      data.outcome = 'ok';
    } else {
      data.outcome = office ? 'wrong' : 'office';
    }
    return answer.redirect(`${BASE}${data.outcome === 'ok' ? ok : err}`);
  }
  if (path === `${BASE}${ACTION}` && method === 'GET') {
    const outcome = data.outcome;
    data.outcome = null;
    const office = data.office ? ctx.agency.sample.officeByValue(data.office) : null;
    if (outcome === 'wrong') return answer.page(indexPage(ctx, error('Il codice di sicurezza inserito non è corretto.')));
    if (outcome === 'office' || !office) return answer.page(indexPage(ctx, error('Selezionare l’ufficio provinciale.')));
    return answer.page(searchPage(office, ctx.agency.shape));
  }
  if (path === `${BASE}/SceltaTipoCatasto.do` && method === 'POST') return search(ctx, data, f);
  if (path === `${BASE}/SceltaTipoCatasto.do` && method === 'GET' && ctx.query.get('pagina')) return search(ctx, data, f, Math.max(1, Number(ctx.query.get('pagina')) || 1));
  return null;
}

module.exports = { route, INDEX };
