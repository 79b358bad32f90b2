'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const e = require('../../../engine/engine.js');
const { page } = require('./fake-http.js');

const plain = (o) => (o === null ? null : { ...o });

test('decodeEntities: names, case, numbers and unknown names', () => {
  const cases = [
    ['&Igrave;', 'Ì'],
    ['&AMP;', '&'],
    ['&Amp;', '&'],
    ['a&nbsp;b', 'a b'],
    ['&#65;&#x42;&#X43;', 'ABC'],
    ['&#232;', 'è'],
    ['&apos;&quot;&lt;&gt;&copy;', '\'"<>©'],
    ['&Egrave;&eacute;&ograve;&Ugrave;&agrave;', 'ÈéòÙà'],
    // The whole HTML table of names, case-sensitive beyond the few above; unknown names stay.
    ['&hellip; &sup2; &amp', '… ² &amp'],
    ['&rsquo;&euro;&Ccedil;&zzz;&Hellip;', '’€Ç&zzz;&Hellip;'],
    ['&constructor; &__proto__;', '&constructor; &__proto__;'],
    ['&#99999999;', '&#99999999;'],
  ];
  for (const [input, want] of cases) assert.equal(e.decodeEntities(input), want, input);
});

test('textOf: tags, line breaks, squares, comments, blanks', () => {
  const cases = [
    ['uno<br>due', 'uno due'],
    ['uno<br/>due', 'uno due'],
    ['m<sup> 2 </sup>', 'm²'],
    ['m<SUP>2</SUP>', 'm²'],
    ['m<sup>3</sup>', 'm 3'],
    ['a<!-- <b>nascosto</b> -->b', 'a b'],
    ['  <p>  Via   del\n\tCorso </p> ', 'Via del Corso'],
    ['<td>PROPRIETA&#39;</td>', "PROPRIETA'"],
    ['&lt;b&gt;', '<b>'],
    ['a < b', 'a < b'],
  ];
  for (const [input, want] of cases) assert.equal(e.textOf(input), want, input);
});

test('attributes: quoting styles, case of names, decoding, later wins, no value absent', () => {
  const a = e.attributes('<input TYPE=hidden name = "chiave" value=\'a&amp;b\' checked data-x=1 Value="c">');
  assert.deepEqual(plain(a), { type: 'hidden', name: 'chiave', value: 'c', 'data-x': '1' });
  assert.equal('checked' in a, false);
});

test('inputs and hiddenFields: page order, nameless skipped, missing value empty', () => {
  const html = '<input type="HIDDEN" name="a" value="1"><inputx name="no"><input type="hidden" value="z">' +
    '<input type="text" name="t" value="v"><input type="hidden" name="b">';
  assert.deepEqual(e.inputs(html).map((a) => a.name), ['a', undefined, 't', 'b']);
  assert.deepEqual(e.hiddenFields(html), [['a', '1'], ['b', '']]);
});

test('formOf: by name in any quotes ignoring case, through its closing tag, comments ignored', () => {
  const html = '<!-- <form name="Cerca">vecchio</form> --><form name=\'X\'>no</form><FORM id="f" NAME="Cerca">a<input name="q"></FORM>dopo</form>';
  assert.equal(e.formOf(html, 'cerca'), '<FORM id="f" NAME="Cerca">a<input name="q"></FORM>');
  assert.equal(e.formOf(html, 'X'), "<form name='X'>no</form>");
  assert.equal(e.formOf('<form name=Y action="a>b"><input name="q"></form>', 'y'), '<form name=Y action="a>b"><input name="q"></form>');
  assert.equal(e.formOf('<form name="open">senza chiusura', 'open'), null);
});

test('selectOptions: unclosed options, decoded values, missing select', () => {
  const html = page('sister/offices.html');
  const options = e.selectOptions(html, 'codiceUfficio');
  assert.deepEqual(options.map((o) => o.value), [
    '', 'AGRIGENTO Territorio-AG', 'MILANO Territorio-MI', 'ROMA Territorio-RM', 'Sportello centrale',
  ]);
  assert.deepEqual(options.map((o) => o.text), ['-- scegli --', 'AGRIGENTO', 'MILANO', 'ROMA', 'SPORTELLO']);
  assert.deepEqual(e.selectOptions(html, 'assente'), []);
  assert.deepEqual(
    e.selectOptions('<select name="s"><option value="a&amp;b">A</option> x <option>B</select><option value="z">', 's'),
    [{ value: 'a&b', text: 'A' }, { value: '', text: 'B' }],
  );
});

test('tableRows and cellsByHeader: rows in order, cells by lower-case headers', () => {
  const html = '<table><tr><td headers="A">1</td><td>skip</td><td headers="">no</td><td headers="b"> 2 <b>x</b></td>' +
    '<td headers="a">3</td></tr><TR><td>solo</td></TR><trx></table>';
  const rows = e.tableRows(html);
  assert.equal(rows.length, 2);
  assert.ok(rows[1].startsWith('<TR>') && rows[1].endsWith('</TR>'));
  assert.deepEqual(plain(e.cellsByHeader(rows[0])), { a: '3', b: '2 x' });
  assert.deepEqual(plain(e.cellsByHeader(rows[1])), {});
});

test('pageMessage: from the last summary mark, scripts and styles left out', () => {
  const long = 'x'.repeat(400);
  assert.equal(e.pageMessage(`<p>${long}</p>`), 'x'.repeat(300));
  assert.equal(
    e.pageMessage('<script>var Riepilogo = 1;</script><style>p{}</style><p>Riepilogo vecchio</p><p>PROPRIETA\' per 1/2</p>'),
    "PROPRIETA' per 1/2",
  );
  assert.equal(e.pageMessage('<p>PROPRIETA\' a</p><p>Riepilogo: fine</p>'), 'Riepilogo: fine');
});

test('portalMessage: error blocks joined, empty ones dropped, 400 characters at most', () => {
  assert.equal(
    e.portalMessage(page('sister/refused.html')),
    'Utenza sospesa: numero massimo di ricerche giornaliere raggiunto. Riprovare dopo la mezzanotte.',
  );
  assert.equal(e.portalMessage(page('sister/search-form.html')), '');
  assert.equal(e.portalMessage("<div class='errore'>apici singoli</div>"), 'apici singoli');
  assert.equal(e.portalMessage(`<div class="errore">${'y'.repeat(500)}</div>`).length, 400);
});

test('pageDigest and pageSummary: title, form names and text', () => {
  const html = page('sister/search-form.html');
  const digest = e.pageDigest(html);
  assert.ok(digest.startsWith('SISTER - Ricerca per immobile | VisureIMMForm | Ricerca per immobile'), digest);
  assert.equal(e.pageSummary(page('sister/refused.html')).split(' | ')[0], 'SISTER - Ricerca per immobile');
  assert.equal(e.pageSummary(`<title>${'t'.repeat(100)}</title><form name="a"><form name="b">`), `${'t'.repeat(80)} | a, b | `);
  assert.equal(e.pageSummary(''), ' |  | ');
});

test('userCode: the code in bold in the header, upper case, or null', () => {
  assert.equal(e.userCode(page('header.html')), 'RSSMRA80A01H501U');
  const cases = [
    ['<p id="user-info">Utente: <strong>01234567890</strong></p>', '01234567890'],
    ['<p id="user-info">Utente: <strong>0123456789</strong></p>', null],
    // Bold in any form and the id in any quotes, as a browser reads them.
    ['<p id="user-info">Utente: <strong class="x">RSSMRA80A01H501U</strong></p>', 'RSSMRA80A01H501U'],
    ['<P ID=user-info>Utente: <B>rssmra80a01h501u</B></P>', 'RSSMRA80A01H501U'],
    ['<p id="user-info">Utente:</p><strong>RSSMRA80A01H501U</strong>', null],
    ['<p id=\'user-info\'>Utente: <strong>RSSMRA80A01H501U</strong></p>', 'RSSMRA80A01H501U'],
    ['<p id="user-info"><!-- <strong>ZZZZZZ80A01H501U</strong> -->Utente: <strong>RSSMRA80A01H501U</strong></p>', 'RSSMRA80A01H501U'],
    ['<p class="user-info">Utente: <strong>RSSMRA80A01H501U</strong></p>', null],
    ['<p>Utente: <strong>RSSMRA80A01H501U</strong></p>', null],
    ['<p id="user-info">Utente: <strong>RSSMRA80A01H501U</strong>', null],
  ];
  for (const [html, want] of cases) assert.equal(e.userCode(html), want, html);
});

test('amount: the run after Euro:, as written', () => {
  const cases = [['Euro: 5.906,30', '5.906,30'], ['Euro:1.234,56 annui', '1.234,56'], ['5,00', ''], ['Euro: n.d. Euro:7', '7'], ['', ''],
    ['Euro 1.022,58', '1.022,58'], ['€ 1.022,58', '1.022,58'], ['\u20ac\u00a01.022,58', '1.022,58'], ['Europa 5', '']];
  for (const [input, want] of cases) assert.equal(e.amount(input), want, input);
});

test('NOTHING_FOUND: the portal\'s words for nothing found', () => {
  for (const s of ['Nessun immobile', 'non sono stati trovati', 'Non presente', 'non stato individuato', 'NON TROVATO']) {
    assert.ok(e.NOTHING_FOUND.test(s), s);
  }
  assert.ok(!e.NOTHING_FOUND.test('Elenco Immobili'));
});

test('encodeForm: ISO-8859-1 percent encoding in field order', () => {
  assert.equal(
    e.encodeForm([['a b', 'è'], ['euro', '€'], ['t', '~'], ['k', '*-._'], ['a b', undefined], ['x', 'A=1&b/2']]),
    'a+b=%E8&euro=%3F&t=%7E&k=*-._&a+b=&x=A%3D1%26b%2F2',
  );
  assert.equal(e.encodeForm([]), '');
  assert.equal(e.encodeForm([['e', '\u{1F600}']]), 'e=%3F');
  assert.equal(e.encodeForm([['c', '\n\u00ff']]), 'c=%0A%FF');
});

test('toBase64: standard with padding across piece boundaries', () => {
  for (const n of [0, 1, 2, 3, 32767, 32768, 32769, 65535, 65536, 65537, 100001]) {
    const bytes = new Uint8Array(n);
    for (let i = 0; i < n; i += 1) bytes[i] = (i * 131 + 7) & 255;
    assert.equal(e.toBase64(bytes), Buffer.from(bytes).toString('base64'), `length ${n}`);
  }
  assert.equal(e.toBase64([104, 105]), 'aGk=');
  assert.equal(e.toBase64(new Uint8Array([1, 2, 3]).buffer), 'AQID');
});
