'use strict';
// One small page per family of layouts that real sites write, each with the records a right
// reading gives, or the coded failure a reading that cannot be sure must give.
const test = require('node:test');
const assert = require('node:assert/strict');
const e = require('../../../engine/engine.js');
const { page, scripted, download, PDF } = require('./fake-http.js');

const CTX = { registry: 'F', municipality: 'MILANO', section: '', provinceCode: 'MI', provinceName: 'MILANO', sheetLabel: '' };
const LAND = { ...CTX, registry: 'T' };
const choice = (sub, extra = '') => `<input type="radio" name="visImmSel" value="1#MI#F#261#92#F205##${sub}###MILANO"${extra}>`;
const brief = (u) => [u.sheet, u.parcel, u.sub, u.category, u.income, u.address, Boolean(u.suppressed)].join('|');
const briefLand = (u) => [u.sheet, u.parcel, u.quality, u.area, u.landIncome, u.farmIncome].join('|');

// [family, page, reader, records]
const UNIT_FAMILIES = [
  ['th headings, single and no quotes, upper case, comments, ">" in a quoted value',
    `<FORM NAME='VisureSceltaIMMForm'><h3>Elenco Immobili</h3><TABLE><TR><TH></TH><TH>Foglio</TH><TH>Particella</TH><TH>Sub</TH><TH>Categoria</TH><TH>Rendita</TH><TH>Indirizzo</TH></TR>
     <!-- <tr><td>${choice('99')}</td><td>1</td><td>1</td><td>99</td><td>A/1</td><td>Euro: 1,00</td><td>VECCHIA</td></tr> -->
     <TR><TD><INPUT ONCLICK='return this.value.length > 0' TYPE=radio NAME=visImmSel VALUE=1#MI#F#261#92#F205##7###MILANO></TD><TD>261</TD><TD>92</TD><TD>7</TD><TD>A02</TD><TD>&euro;&nbsp;1.022,58</TD><TD>VIA DEI GELSI &#8211; 4</TD></TR>
     </TABLE></FORM>`,
    ['261|92|7|A/2|1.022,58|VIA DEI GELSI – 4|false']],
  ['headings in bold td cells, a commented-out row, "Euro 1.022,58"',
    `<form name="VisureSceltaIMMForm">Elenco Immobili<table><tr><td><b>Sel.</b></td><td><b>Foglio</b></td><td><b>Particella</b></td><td><strong>Sub</strong></td><td><b>Rendita</b></td><td><b>Partita</b></td></tr>
     <tr><td>${choice('1')}</td><td>261</td><td>92</td><td>1</td><td>Euro 2.118,40</td><td></td></tr>
     <tr><td>${choice('3')}</td><td>261</td><td>92</td><td>3</td><td></td><td>SOPPRESSA</td></tr></table></form>`,
    ['261|92|1||2.118,40||false', '261|92|3||||true']],
  ['grouped headings with colspan and rowspan, extra columns, a section line, totals and a pager',
    `<form name="VisureSceltaIMMForm"><table><thead><tr><th rowspan="2"></th><th rowspan="2">N.</th><th colspan="3">Identificativi catastali</th><th rowspan="2">Stampa</th><th colspan="2">Classamento</th><th rowspan="2">Indirizzo</th></tr>
     <tr><th>Foglio</th><th>Particella</th><th>Sub</th><th>Categoria</th><th>Rendita</th></tr></thead>
     <tbody><tr><td colspan="9"><b>Elenco</b></td></tr>
     <tr><td>${choice('8')}</td><td>1</td><td>261</td><td>92</td><td>8</td><td><input type="checkbox" name="stampa" value="1"></td><td>A/3</td><td>Euro: 671,39</td><td>VIA DEI GELSI 4</td></tr></tbody>
     <tr><td colspan="9">Totale: 5</td></tr><tr><td colspan="9">Pagina 2 di 2 <a href="?pagina=1">Precedente</a></td></tr></table></form>`,
    ['261|92|8|A/3|671,39|VIA DEI GELSI 4|false']],
  ['the list inside a layout table whose menu repeats "Elenco Immobili", a hidden copy of the choice',
    `<table class="impaginazione"><tr><td class="menu"><a href="#">Elenco Immobili</a><table><tr><th>Voce</th></tr><tr><td>Menu</td></tr></table></td><td>
     <form name="VisureSceltaIMMForm"><input type="hidden" name="visImmSel" value="1#MI#F#261#92#F205##12###MILANO">
     <table class="risultati"><tr><th>Scelta</th><th>Foglio</th><th>Particella</th><th>Sub</th><th>Categoria</th></tr>
     <tr><td>${choice('12', ' checked')}</td><td>261</td><td>92</td><td>12</td><td>C/6</td></tr></table></form></td></tr></table>`,
    ['261|92|12|C/6|||false']],
];

for (const [family, html, want] of UNIT_FAMILIES) {
  test(`units of SISTER: ${family}`, () => {
    assert.deepEqual(e.parseUnits(html, CTX).map(brief), want);
  });
}

test('units of SISTER: land with a grouped surface and grouped incomes', () => {
  const html = `<form name="VisureSceltaIMMForm"><table><tr><th rowspan="2"></th><th rowspan="2">Foglio</th><th rowspan="2">Particella</th><th rowspan="2">Qualit&agrave;</th><th colspan="3">Superficie</th><th colspan="2">Reddito</th></tr>
    <tr><th>ha</th><th>are</th><th>ca</th><th>Dominicale</th><th>Agrario</th></tr>
    <tr><td>${choice('')}</td><td>87</td><td>142</td><td>SEMINATIVO</td><td>4</td><td>5</td><td>0</td><td>&euro; 178,25</td><td>Euro: 120,10</td></tr></table></form>`;
  assert.deepEqual(e.parseUnits(html, LAND).map(briefLand), ['87|142|SEMINATIVO|40500|178,25|120,10']);
});

test('units of SISTER: a needed column missing is a coded failure, never a shifted reading', () => {
  const html = `<form name="VisureSceltaIMMForm">Elenco Immobili<table><tr><th></th><th>Foglio</th><th>Sub</th></tr>
    <tr><td>${choice('7')}</td><td>261</td><td>7</td></tr></table></form>`;
  assert.throws(() => e.parseUnits(html, CTX), { code: 'UNEXPECTED_PAGE' });
});

const REQUEST_FAMILIES = [
  ['columns in another order, an extra column, a footer and single quotes',
    `<form name='AcquistaVisureForm'><table><tr><th>Sel.</th><th>N.</th><th>Stato</th><th>Oggetto</th><th>Data richiesta</th></tr>
     <!-- <tr><td><input type="radio" name="item_selected" value="1#X"></td><td>0</td><td>Disponibile</td><td>VECCHIA</td><td>01/01/2000</td></tr> -->
     <tr><td><input type='radio' name='item_selected' value='7000#MI#VIS'></td><td>1</td><td>Disponibile</td><td>IMMOBILE: FG. 261 PART. 92 SUB. 7 DI MILANO</td><td>04/12/2026 23:33:44</td></tr>
     <tr><td colspan="5">Totale: 1</td></tr></table></form>`,
    [{ id: '7000#MI#VIS', requestedAt: '04/12/2026 23:33:44', subject: 'IMMOBILE: FG. 261 PART. 92 SUB. 7 DI MILANO', status: 'Disponibile' }]],
];

for (const [family, html, want] of REQUEST_FAMILIES) {
  test(`requests of the last days: ${family}`, () => {
    assert.deepEqual(e.parseRequests(html), want);
  });
}

test('requests of the last days: headings without the state are a coded failure', () => {
  const html = '<table><tr><th></th><th>Data</th><th>Oggetto</th></tr><tr><td><input name="item_selected" value="1"></td><td>x</td><td>y</td></tr></table>';
  assert.throws(() => e.parseRequests(html), { code: 'UNEXPECTED_PAGE' });
});

test('units of the public service: single quotes, a footer, a "nessun" line and a pager are no units', () => {
  const html = `<table id='elencoPregeo'><tr><th>N.</th><th>Foglio</th><th>Particella</th><th>Sub</th><th>Indirizzo</th></tr>
    <tr><td>1</td><td>12</td><td>345</td><td>1</td><td>VENEZIA (VE) CALLE LUNGA 7</td></tr>
    <tr><td>2</td><td>12</td><td>345</td><td>5</td><td></td></tr>
    <tr><td colspan="5">Nessun altro immobile</td></tr><tr><td colspan="5">Pagina 1 di 1</td></tr></table>`;
  assert.deepEqual(e.parsePublicUnits(html, CTX).map((u) => [u.sub, u.address, u.partial, Boolean(u.suppressed)]), [
    ['1', 'VENEZIA (VE) CALLE LUNGA 7', true, false],
    ['5', '', true, true],
  ]);
});

test('subjects and properties by several ids in headers, comments and bare attributes', () => {
  const subjects = `<table><tr><td><input type=radio name=idSoggSelez value=S1></td><td headers="header2 cognome">ROSSI</td><td headers="header3">MARIO</td>
    <td headers=header4>ROMA</td><td headers="header5">01/01/1980</td><!-- <td headers="header6">VECCHIO</td> --><td headers="header6">RSSMRA80A01H501U</td></tr></table>`;
  assert.deepEqual(e.parseSubjects(subjects), [
    { id: 'S1', kind: 'person', name: 'ROSSI MARIO', birthPlace: 'ROMA', birthDate: '01/01/1980', code: 'RSSMRA80A01H501U' },
  ]);
  const properties = `<table><!-- <tr><td headers="titolarita">X</td><td headers="fgl">9</td></tr> -->
    <tr><td headers='titolarita'>Proprieta&#39; per 1/1</td><td headers='sez'>ROMA Sez. B</td><td headers='fgl'>1</td><td headers='part'>2</td></tr></table>`;
  assert.deepEqual(e.parseProperties(properties, 'T').map((p) => [p.ownership, p.municipality, p.section, p.sheet, p.parcel]), [
    ["Proprieta' per 1/1", 'ROMA', 'B', '1', '2'],
  ]);
});

test('the portal’s error blocks in any element whose class says errore, nested markup kept as text', () => {
  const cases = [
    ['<table><tr><td class="errori"><img src="a.gif" alt="">&nbsp;<b>Servizio non disponibile</b></td></tr></table>', 'Servizio non disponibile'],
    ['<div class="boxErrore"><div class="titolo">Attenzione</div><p>Limite raggiunto</p></div>', 'Attenzione Limite raggiunto'],
    ['<p class=msgErrore><span><strong>Utenza sospesa</strong></span></p>', 'Utenza sospesa'],
    ["<span class='errore_txt'>Codice errato</span><div class='info'>altro</div>", 'Codice errato'],
    ['<!-- <div class="errore">vecchio</div> --><div class="Errore grave">uno</div><div class="box"><div class="errore">due</div></div>', 'uno due'],
    ['<div class="errorePagina"><div class="errore">interno</div></div>', 'interno'],
  ];
  for (const [html, want] of cases) assert.equal(e.portalMessage(html), want, html);
});

test('labels and values in one element or in neighbouring cells, with no-break spaces', () => {
  const cells = `<table><tr><td><span class="label">Ufficio provinciale di:</span></td><td class="valore"><b>MILANO Territorio</b></td></tr>
    <tr><td><span class="label">Codice:</span></td><td>&nbsp;<strong> F205 </strong></td></tr></table>`;
  assert.deepEqual(e.publicPage(cells), { office: 'MILANO Territorio', code: 'F205' });
  assert.deepEqual(e.publicPage('Ufficio provinciale di:&nbsp;<b>ROMA Territorio</b> Codice:&nbsp;<strong>H501</strong>'), { office: 'ROMA Territorio', code: 'H501' });
});

test('options read past comments, in any quotes', () => {
  const html = `<select name='listacom'><!-- <option value="vecchio">VECCHIO</option> --><option value=''>--</option><option value='ROMA Territorio-RM'>ROMA<option value="MILANO Territorio-MI">MILANO</select>`;
  assert.deepEqual(e.selectOptions(html, 'listacom').map((o) => o.value), ['', 'ROMA Territorio-RM', 'MILANO Territorio-MI']);
});

test('nextPage: a link or a button on, the last page, and a page that claims more with no way on', () => {
  const from = '/CitizenIspezioni/Vis/RicercaIMM.do';
  assert.deepEqual(e.nextPage("Pagina 1 di 2 <A HREF='/CitizenIspezioni/Vis/SceltaLink.do?tipoRicerca=VVA&amp;pagina=2'>Successiva</A>", from),
    { path: '/CitizenIspezioni/Vis/SceltaLink.do?tipoRicerca=VVA&pagina=2' });
  assert.deepEqual(e.nextPage('<a href="ElencoImmobili.do?pagina=3">&raquo;</a>', from), { path: '/CitizenIspezioni/Vis/ElencoImmobili.do?pagina=3' });
  assert.deepEqual(e.nextPage('<form name="p" action="/x/Lista.do"><input type="hidden" name="pagina" value="2"><input type="submit" name="vai" value="Successiva"></form>', from),
    { path: '/x/Lista.do', fields: [['pagina', '2'], ['vai', 'Successiva']] });
  assert.equal(e.nextPage('Pagina 2 di 2 <a href="?pagina=1">Precedente</a>', from), null);
  assert.equal(e.nextPage('<a href="https://altrove.example/x">Successiva</a>', from), null);
  assert.throws(() => e.nextPage('<p>Pagina 1 di 3</p>', from), { code: 'UNEXPECTED_PAGE' });
});

// --- the engine over such pages -------------------------------------------------------------

const S = '/CitizenIspezioni/Vis';
const OFFICES = page('sister/offices.html');
const FORM = page('sister/search-form.html');
const REQUESTS = page('sister/requests.html');
const PROPERTY = { registry: 'F', provinceCode: 'MI', municipality: 'MILANO', section: '', sheet: '261', parcel: '92', sub: '7' };
const openOffice = () => [['post', S + '/AccettaServizio.do', OFFICES], ['post', S + '/SceltaUfficio.do', '<html></html>'],
  ['get', S + '/SceltaLink.do?tipoRicerca=VIMM', FORM]];

test('a request of the last days on the second page of the list is found and downloaded', async () => {
  const first = REQUESTS.replace('</form>', `<p>Pagina 1 di 2 <a href="${S}/SceltaLink.do?tipoRicerca=VVA&amp;pagina=2">Successiva</a></p></form>`);
  const second = `<form name="AcquistaVisureForm"><input type="hidden" name="chiave" value="P2"><table><tr><th></th><th>Data</th><th>Oggetto</th><th>Stato</th></tr>
    <tr><td><input type="radio" name="item_selected" value="7100#B#1"></td><td>01/12/2026 09:00:00</td><td>IMMOBILE: FG. 261 PART. 92 SUB. 7 DI MILANO (MI)</td><td>Disponibile</td></tr></table>
    <p>Pagina 2 di 2</p></form>`;
  const http = scripted([...openOffice(), ['get', S + '/SceltaLink.do?tipoRicerca=VVA', first],
    ['get', S + '/SceltaLink.do?tipoRicerca=VVA&pagina=2', second], ['bytes', S + '/VisureAcquistate.do', download(PDF)]]);
  const answer = await e.createEngine(http).sisterVisura({ property: PROPERTY, skip: ['7000'] });
  assert.equal(answer.requestId, '7100');
  assert.deepEqual(http.fieldsOf(5), [['chiave', 'P2'], ['item_selected', '7100#B#1'], ['submit', 'Visualizza']]);
});

test('a list that never ends is refused past its bound', async () => {
  const endless = (n) => `<form name="VisureSceltaIMMForm"><table><tr><th></th><th>Foglio</th><th>Particella</th><th>Sub</th></tr>
    <tr><td><input type="radio" name="visImmSel" value="1#MI#F#261#92#F205##${n}###MILANO"></td><td>261</td><td>92</td><td>${n}</td></tr></table>
    <a href="${S}/ElencoImmobili.do?pagina=${n + 1}">Successiva</a></form>`;
  const steps = [['post', S + '/SceltaUfficio.do', ''], ['get', S + '/SceltaLink.do?tipoRicerca=VIMM', FORM], ['post', S + '/RicercaIMM.do', endless(1)]];
  for (let n = 2; n <= 50; n += 1) steps.push(['get', `${S}/ElencoImmobili.do?pagina=${n}`, endless(n)]);
  const http = scripted(steps);
  await assert.rejects(e.createEngine(http).sisterUnits({ office: 'MILANO Territorio-MI', municipality: 'F205#MILANO#0', registry: 'F', sheet: '261', parcel: '92' }),
    { code: 'LIST_TOO_LONG' });
});

test('a session open elsewhere is its own failure; passing notices repeats the request that met them', async () => {
  const locked = "<html><body><h2>Accesso non consentito</h2><p class=\"errore_txt\">Utente gia' in sessione: chiudere la sessione aperta e riprovare.</p></body></html>";
  await assert.rejects(e.createEngine(scripted([['post', S + '/AccettaServizio.do', locked]])).sisterOffices(), (err) => {
    assert.equal(err.code, 'SESSION_LOCKED');
    assert.match(err.message, /^Utente gia' in sessione/);
    return true;
  });
  const privacy = `<h2>Informativa sul trattamento dei dati personali</h2><form name="InformativaPrivacyForm" method="post" action="${S}/InformativaPrivacy.do"><input type="submit" name="conferma" value="Conferma"></form>`;
  const reading = `<form name="ConfermaLetturaForm" method="post" action="ConfermaLettura.do"><input type="submit" name="confermaLettura" value="Conferma Lettura"></form>`;
  const convention = `<form name="SceltaConvenzioneForm" action="${S}/SceltaConvenzione.do"><select name="convenzione"><option value="">Selezionare</option><option value="C0117">Ordine</option></select><input type="submit" name="conferma" value="Conferma"></form>`;
  const http = scripted([
    ['post', S + '/AccettaServizio.do', privacy], ['post', S + '/InformativaPrivacy.do', ''],
    ['post', S + '/AccettaServizio.do', convention], ['post', S + '/SceltaConvenzione.do', ''],
    ['post', S + '/AccettaServizio.do', reading], ['post', S + '/ConfermaLettura.do', ''],
    ['post', S + '/AccettaServizio.do', OFFICES],
  ]);
  assert.equal((await e.createEngine(http).sisterOffices()).length, 3);
  assert.deepEqual([http.fieldsOf(1), http.fieldsOf(3), http.fieldsOf(5)], [
    [['conferma', 'Conferma']], [['convenzione', 'C0117'], ['conferma', 'Conferma']], [['confermaLettura', 'Conferma Lettura']],
  ]);
});

test('the portal’s words come before any "nothing found": a block is never an empty list', async () => {
  const blocked = '<html><head><title>Nessun risultato?</title></head><body><table><tr><td class="errori"><b>Utente bloccato per la giornata odierna</b></td></tr></table></body></html>';
  const nothing = '<html><body><div class="box"><div class="msgErrore">Nessun immobile trovato</div></div></body></html>';
  const run = (reply) => e.createEngine(scripted([['post', S + '/SceltaUfficio.do', ''], ['get', S + '/SceltaLink.do?tipoRicerca=VIMM', FORM], ['post', S + '/RicercaIMM.do', reply]]))
    .sisterUnits({ office: 'MILANO Territorio-MI', municipality: 'F205#MILANO#0', registry: 'F', sheet: '261', parcel: '92' });
  await assert.rejects(run(blocked), { code: 'PORTAL_MESSAGE', message: 'Utente bloccato per la giornata odierna' });
  assert.deepEqual(await run(nothing), []);
});

test('a refusal shown with the security-code form is that refusal; a code asked again alone is a wrong code', async () => {
  const units = page('sister/units-F.html');
  const attempt = (answer) => {
    const http = scripted([...openOffice(), ['post', S + '/RicercaIMM.do', units], ['get', S + '/SceltaLink.do?tipoRicerca=VVA', REQUESTS],
      ['post', S + '/SceltaImmobili.do', answer], ['bytes', '/CitizenIspezioni/captcha?type=i', download(new Uint8Array([1]), 'image/png')]]);
    return e.createEngine(http).sisterVisura({ property: PROPERTY, captcha: 'ABCDE' });
  };
  const form = '<form name="VisureSceltaIMMForm">Inserire il codice di sicurezza <input name="inCaptchaChars"></form>';
  await assert.rejects(attempt(`<div class="boxErrore">Servizio momentaneamente sospeso</div>${form}`), { code: 'REQUEST_REJECTED', message: 'Servizio momentaneamente sospeso' });
  assert.deepEqual(await attempt(`<span class="errore_txt">Il codice inserito non è corretto</span>${form}`), { status: 'captcha', image: 'data:image/png;base64,AQ==', wrong: true });
});

test('the public service: a refusal in place of the office’s form is that refusal, a code refused alone asks again', async () => {
  const P = '/CitizenVisure';
  const image = ['bytes', P + '/captcha?type=i', download(new Uint8Array([0xff]), 'image/jpeg')];
  const run = (reply) => e.createEngine(scripted([['post', P + '/captcha', reply], image]))
    .publicMunicipalities({ office: 'MILANO Territorio-MI', captcha: 'K7P2' });
  await assert.rejects(run('<table><tr><td class="errori">Servizio non disponibile</td></tr></table>'),
    { code: 'PORTAL_MESSAGE', message: 'Servizio non disponibile' });
  assert.equal((await run('<p class="msgErrore">Il codice di sicurezza non è corretto</p>')).wrong, true);
});

test('a request sent to the sign-in from the page of a locked session fails as a locked session', async () => {
  const locked = "<html><body><p class='errore_txt'>Utente gia&#39; in sessione: chiudere la sessione aperta e riprovare.</p></body></html>";
  const gone = () => { throw new e.EngineError('SESSION', 'https://login.example/sam/UI/Login'); };
  const http = { get: async () => gone(), post: async () => gone(), bytes: async () => gone() };
  await assert.rejects(e.createEngine(http, { page: () => locked }).sisterOffices(), { code: 'SESSION_LOCKED' });
  await assert.rejects(e.createEngine(http, { page: () => '<html>SISTER</html>' }).sisterOffices(), { code: 'SESSION' });
});

test('what a page says is read from its content block, past the header and the menu', () => {
  const html = '<html><head><title>SISTER</title></head><body><div id="testata">Agenzia delle Entrate - Servizi</div>' +
    '<ul><li>Ricerca per immobile</li></ul><div id=\'contenuto\'><div class="box"><p>Immobile non presente in banca dati.</p></div></div><div id="piede">Piede</div></body></html>';
  assert.equal(e.pageMessage(html), 'Immobile non presente in banca dati.');
  assert.equal(e.pageMessage('<p>Solo testo</p>'), 'Solo testo');
});
