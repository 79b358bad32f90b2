'use strict';
// Time per row of each page reader of the portal engine, on pages of 100, 1,000 and 10,000 rows.
// Prints figures only; a reader that stays linear shows about the same time per row at every size.
const e = require('../engine/engine.js');

const SIZES = [100, 1000, 10000];

require('node:v8').setFlagsFromString('--expose-gc');
const collect = require('node:vm').runInNewContext('gc');
const CTX = { registry: 'F', municipality: 'MILANO', section: '', provinceCode: 'MI', provinceName: 'MILANO', sheetLabel: '' };

const wrap = (body) => `<html><head><title>Pagina</title><script>var x = "<tr>";</script></head><body>${body}</body></html>`;

const PAGES = {
  parseSubjects: (n) => wrap('<table>' + Array.from({ length: n }, (_, i) =>
    `<tr><td headers="header1"><input type="radio" name="idSoggSelez" value="S-${i}"></td><td headers="header2">ROSSI</td>` +
    `<td headers="header3">MARIO</td><td headers="header4">ROMA (RM)</td><td headers="header5">01/01/1980</td>` +
    `<td headers="header6">RSSMRA80A01H501U</td></tr>`).join('\n') + '</table>'),
  parseProvinces: (n) => wrap('<table>' + Array.from({ length: n }, (_, i) =>
    `<tr><td><input type="radio" name="codProvincia" value="P${i}, PROVINCIA ${i}"></td><td>PROVINCIA ${i}</td></tr>`).join('\n') + '</table>'),
  parseProperties: (n) => wrap('<table>' + Array.from({ length: n }, (_, i) =>
    `<tr><td headers="titolarita">Proprieta' per 1/1</td><td headers="sez">ROMA Sez. B</td><td headers="fgl">${i}</td>` +
    `<td headers="part">92</td><td headers="sub">7</td><td headers="zona">Zona 1 Cat. A/2</td><td headers="classe">3</td>` +
    `<td headers="consistenza">5,5 vani</td><td headers="rendita">Euro: 1.234,56</td><td headers="indirizzo">VIA DEL CORSO n. ${i}</td></tr>`).join('\n') + '</table>'),
  parseUnits: (n) => wrap('<form name="VisureSceltaIMMForm">Elenco Immobili<table><tr><th>Scelta</th><th>Foglio</th><th>Particella</th>' +
    '<th>Sub</th><th>Zona</th><th>Categoria</th><th>Classe</th><th>Consistenza</th><th>Rendita</th><th>Partita</th><th>Indirizzo</th></tr>' +
    Array.from({ length: n }, (_, i) =>
      `<tr><td><input type="radio" name="visImmSel" value="1#${i}#F#261#92#F205##${i}#0#MILANO"></td><td>261</td><td>92</td>` +
      `<td>${i}</td><td>01</td><td>A02</td><td>3</td><td>5,5 vani</td><td>Euro:1.234,56</td><td></td><td>VIA ROMA n. ${i}</td></tr>`).join('\n') +
    '</table></form>'),
  parseRequests: (n) => wrap('<form name="AcquistaVisureForm"><table>' + Array.from({ length: n }, (_, i) =>
    `<tr><td><input type="radio" name="item_selected" value="${7000 + i}#A#1"></td><td>04/12/2026 23:33:44</td>` +
    `<td>IMMOBILE: FG. 261 PART. 92 SUB. ${i} DI MILANO</td><td>Disponibile</td></tr>`).join('\n') + '</table></form>'),
  parsePublicUnits: (n) => wrap('<table id="elencoPregeo"><tr><th>Foglio</th><th>Particella</th><th>Sub</th><th>Indirizzo</th></tr>' +
    Array.from({ length: n }, (_, i) => `<tr><td>261</td><td>92</td><td>${i}</td><td>VIA ROMA n. ${i}</td></tr>`).join('\n') + '</table>'),
  selectOptions: (n) => wrap('<select name="denomComune">' + Array.from({ length: n }, (_, i) =>
    `<option value="C${i}#COMUNE ${i}#0">COMUNE ${i}`).join('\n') + '</select>'),
  hiddenFields: (n) => wrap(Array.from({ length: n }, (_, i) => `<input type="hidden" name="f${i}" value="v${i}">`).join('\n')),
  pickUnit: (n) => Array.from({ length: n }, (_, i) => `<input type="radio" name="visImmSel" value="1#${i}#F#261#92#F205##${i}#0#MILANO">`).join('\n'),
  portalMessage: (n) => wrap(Array.from({ length: n }, (_, i) => `<div class="box errore"><p>Messaggio ${i}</p></div>`).join('\n')),
  pageMessage: (n) => wrap('<table>' + Array.from({ length: n }, (_, i) => `<tr><td>PROPRIETA' ${i}</td><td>Riepilogo</td></tr>`).join('\n') + '</table>'),
};

const READERS = {
  parseSubjects: (h) => e.parseSubjects(h),
  parseProvinces: (h) => e.parseProvinces(h),
  parseProperties: (h) => e.parseProperties(h, 'F'),
  parseUnits: (h) => e.parseUnits(h, CTX),
  parseRequests: (h) => e.parseRequests(h),
  parsePublicUnits: (h) => e.parsePublicUnits(h, CTX),
  selectOptions: (h) => e.selectOptions(h, 'denomComune'),
  hiddenFields: (h) => e.hiddenFields(h),
  pickUnit: (h) => e.pickUnit(h, { sub: '7' }),
  portalMessage: (h) => e.portalMessage(h),
  pageMessage: (h) => e.pageMessage(h),
};

// The shapes real sites write the same page in: the regular one, and the hardest one (upper case,
// single quotes, a comment before every row, no-break spaces and references, the list inside a
// layout table, grouped headings over the columns, a one-cell line and footer rows).
const SHAPES = {
  regular: (html) => html,
  hard: (html) => html
    .replace(/<tr/g, '<!-- riga --><tr')
    .replace(/="([^"]*)"/g, "='$1'")
    .replace(/<(\/?)([a-z]+)/g, (_, slash, name) => `<${slash}${name.toUpperCase()}`)
    .replace(/Euro: ?/g, '&euro;&nbsp;')
    .replace(/<TR><TH>Scelta<\/TH><TH>Foglio<\/TH><TH>Particella<\/TH><TH>Sub<\/TH>/,
      '<TR><TH ROWSPAN=2>Scelta</TH><TH COLSPAN=3>Identificativi</TH></TR><TR><TH>Foglio</TH><TH>Particella</TH><TH>Sub</TH>')
    .replace(/<TABLE/, "<TABLE CLASS='impaginazione'><TR><TD CLASS='menu'>Elenco Immobili</TD><TD><TABLE")
    .replace(/<!-- riga --><TR><TD/, "<!-- riga --><TR><TD COLSPAN=20><B>Elenco</B></TD></TR>$&")
    .replace(/<\/TABLE>/, "<TR><TD COLSPAN=20>Totale</TD></TR><TR><TD COLSPAN=20>Pagina 1 di 1</TD></TR></TABLE></TD></TR></TABLE>"),
};

/** Best of a few runs, in microseconds per row; every run reads a page of its own, as in use. */
function perRow(read, html, rows) {
  const runs = rows >= 10000 ? 5 : rows >= 1000 ? 20 : 100;
  let best = Infinity;
  for (let i = 0; i < runs; i += 1) {
    const page = html + `<!-- ${i} -->`;
    // What earlier runs left for the collector is not charged to this one.
    collect();
    const started = process.hrtime.bigint();
    read(page);
    best = Math.min(best, Number(process.hrtime.bigint() - started) / 1000);
  }
  return best / rows;
}

const pad = (s, n) => String(s).padEnd(n);
const figure = (name, amount, unit, target = '—', holds = '—') =>
  console.log(['FIGURE', name, amount, unit, target, holds].join('\t'));
console.log(pad('reader', 26) + SIZES.map((n) => pad(`${n} rows µs/row`, 18)).join('') + pad('10,000 vs 1,000', 18) + 'growth 100→10,000');
for (const [shape, reshape] of Object.entries(SHAPES)) {
  for (const [name, read] of Object.entries(READERS)) {
    const label = `${name} ${shape}`;
    const figures = SIZES.map((n) => {
      const html = reshape(PAGES[name](n));
      read(html); // warm up
      return perRow(read, html, n);
    });
    const growth = figures[2] / figures[0];
    const tenfold = figures[2] / figures[1];
    console.log(pad(label, 26) + figures.map((f) => pad(f.toFixed(2), 18)).join('') + pad(`×${tenfold.toFixed(2)}`, 18) + `×${growth.toFixed(2)}`);
    SIZES.forEach((n, i) => figure(`${label} ${n} rows`, figures[i].toFixed(2), 'µs/row'));
    // Linear: the time per row at 10,000 rows at most 1.5 times that at 1,000.
    figure(`${label} 10,000 vs 1,000`, tenfold.toFixed(2), '×', '≤ 1.5', tenfold <= 1.5 ? 'yes' : 'no');
    figure(`${label} growth 100→10,000`, growth.toFixed(2), '×', '≤ 2', growth <= 2 ? 'yes' : 'no');
  }
}
