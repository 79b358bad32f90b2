'use strict';
// The shapes of the agency's pages. The real portal's pages are written by many hands over
// many years, so a reader of them meets every layout a browser accepts; a shape is one such
// layout, drawn from a seed, served on every page of the telematic and SISTER hosts with the
// same records. Seed 0 is the regular shape: the pages exactly as the page builders write them.
//
// A shape is a set of traits, each with its values from the plainest to the hardest:
//   quotes       attribute values in double quotes, single quotes, or bare where HTML allows
//   tagCase      tag and attribute names in lower or upper case
//   comments     comments around rows, inputs, options and forms, commented-out copies included
//   entities     accents and apostrophes as named, decimal and hex references; &nbsp; after labels
//   gt           a ">" inside a quoted attribute value of the choice buttons
//   charset      windows-1252; UTF-8 named in the Content-Type; UTF-8 named only by <meta charset>
//   errorClass   the portal's error block as div.errore, td.errori, div.boxErrore, p.msgErrore, span.errore_txt
//   headers      one row of <th>; one row of bold <td>; two rows with grouped headings (colspan/rowspan)
//   extraColumns a row-number column and a checkbox column among the known ones
//   layout       the content inside layout tables, with a menu that repeats the pages' words
//   footer       a one-cell row spanning the table on top, totals and the pager in footer rows
//   pageSize     lists of units and requests in one page, or in pages of 3 or 2 rows (real paging)
//   labels       labels and their values in one element, or in two neighbouring cells
//   euro         amounts written "Euro: 1.022,58", "Euro 1.022,58" or "€ 1.022,58"
//   officeSelect the name of SISTER's select of the offices (and of the field its form sends)

const TRAITS = {
  quotes: ['double', 'single', 'bare'],
  tagCase: ['lower', 'upper'],
  comments: [false, true],
  entities: [false, true],
  gt: [false, true],
  charset: ['cp1252', 'utf8-header', 'utf8-meta'],
  errorClass: ['errore', 'errori', 'boxErrore', 'msgErrore', 'errore_txt'],
  headers: ['th', 'td-bold', 'grouped'],
  extraColumns: [false, true],
  layout: [false, true],
  footer: [false, true],
  pageSize: [0, 3, 2],
  labels: ['inline', 'cells'],
  euro: ['Euro: ', 'Euro ', '€ '],
  officeSelect: ['codiceUfficio', 'ufficioProvinciale'],
};

const REGULAR = Object.fromEntries(Object.entries(TRAITS).map(([k, v]) => [k, v[0]]));
const HARDEST = Object.fromEntries(Object.entries(TRAITS).map(([k, v]) => [k, v[v.length - 1]]));

/** A small seeded generator (mulberry32): the same seed draws the same shape on every run. */
function random(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/**
 * Reads a seed as given to --shape-seed or the control endpoint: a whole number (0 the regular
 * shape) or "hard" (every trait at its hardest). Null when it is neither.
 */
function parseSeed(value) {
  if (value === 'hard') return 'hard';
  const n = typeof value === 'number' ? value : /^\d{1,10}$/.test(String(value ?? '')) ? Number(value) : NaN;
  return Number.isInteger(n) && n >= 0 && n <= 0xffffffff ? n : null;
}

/** The traits drawn from a seed. */
function traitsOf(seed) {
  if (seed === 'hard') return { ...HARDEST };
  if (!seed) return { ...REGULAR };
  const next = random(seed);
  return Object.fromEntries(Object.entries(TRAITS).map(([k, v]) => [k, v[Math.floor(next() * v.length)]]));
}

// ----- the syntax of a whole page ---------------------------------------------------------------

// A start or end tag, with values in any quotes; a ">" inside quotes does not end it.
const TAG = /<\/?[a-zA-Z][a-zA-Z0-9]*(?:\s+[^\s=>"'/]+(?:\s*=\s*(?:"[^"]*"|'[^']*'|[^\s"'>]+))?)*\s*\/?>/g;
const ATTR = /([^\s=>"'/]+)(?:\s*=\s*("[^"]*"|'[^']*'|[^\s"'>]+))?/g;
const SEGMENT = /<!--[\s\S]*?-->|<script[\s\S]*?<\/script>|<style[\s\S]*?<\/style>|<!DOCTYPE[^>]*>/gi;

function rewriteTag(tag, traits) {
  const m = /^<(\/?)([a-zA-Z][a-zA-Z0-9]*)([\s\S]*?)(\/?)>$/.exec(tag);
  if (!m) return tag;
  const [, close, name, rest, self] = m;
  const up = (s) => (traits.tagCase === 'upper' ? s.toUpperCase() : s);
  const attrs = [];
  for (const a of rest.matchAll(ATTR)) {
    const [, attr, raw] = a;
    if (raw === undefined) { attrs.push(up(attr)); continue; }
    const value = raw[0] === '"' || raw[0] === "'" ? raw.slice(1, -1) : raw;
    let written;
    if (traits.quotes === 'single' && !value.includes("'")) written = `'${value}'`;
    else if (traits.quotes === 'bare' && /^[^\s"'=<>`]+$/.test(value)) written = value;
    else if (traits.quotes !== 'double' && !value.includes("'")) written = `'${value}'`;
    else written = `"${value}"`;
    attrs.push(`${up(attr)}=${written}`);
  }
  // A bare value that ends in "/" would read as a self-closing mark: a blank keeps them apart.
  const tail = attrs.length && self ? ' /' : self;
  return `<${close}${up(name)}${attrs.length ? ` ${attrs.join(' ')}` : ''}${tail}>`;
}

// Named, decimal and hexadecimal references in turn, so a reader meets all three.
const CHARACTERS = [
  ['à', ['&agrave;', '&#224;', '&#xE0;']], ['è', ['&egrave;', '&#232;', '&#xe8;']], ['é', ['&eacute;', '&#233;', '&#xE9;']],
  ['ì', ['&igrave;', '&#236;', '&#xEC;']], ['ò', ['&ograve;', '&#242;', '&#xF2;']], ['ù', ['&ugrave;', '&#249;', '&#xF9;']],
  ['’', ['&rsquo;', '&#8217;', '&#x2019;']], ['€', ['&euro;', '&#8364;', '&#x20AC;']], ["'", ['&#39;', '&#x27;', '&apos;']],
];
const CHARACTER = new Map(CHARACTERS);

function rewriteText(text, traits, turn) {
  if (!traits.entities) return text;
  return text
    .replace(/[àèéìòù’€']/g, (c) => CHARACTER.get(c)[turn.n++ % 3])
    // A label and its value held apart by a no-break space, as the portal's templates often write them.
    .replace(/:[ ]+(?=[^\s<])/g, ':&nbsp;');
}

/** The error block of the shape around the text of the regular `<div class="errore">`. */
function errorBlock(text, traits) {
  switch (traits.errorClass) {
    case 'errori': return `<table class="messaggi"><tr><td class="errori"><img src="/img/alert.gif" alt="">&nbsp;<b>${text}</b></td></tr></table>`;
    case 'boxErrore': return `<div class="boxErrore"><div class="titolo">Attenzione</div><p>${text}</p></div>`;
    case 'msgErrore': return `<p class="msgErrore"><span><strong>${text}</strong></span></p>`;
    case 'errore_txt': return `<span class="errore_txt">${text}</span>`;
    default: return `<div class="errore">${text}</div>`;
  }
}

const MENU = '<td class="menu" valign="top"><a href="/CitizenIspezioni/Vis/SceltaLink.do?tipoRicerca=VIMM">Ricerca per immobile</a><br>'
  + '<a href="/CitizenIspezioni/Vis/SceltaLink.do?tipoRicerca=VVA">Visure richieste</a><br>Elenco Immobili<br>Ufficio provinciale</td>';

/** Commented-out copies of inputs, options and forms, with values no page uses, before each. */
function addComments(html) {
  return html
    .replace(/<form name="([^"]+)"/g, '<!-- <form name="$1" method="post" action="/vecchio/$1.do"></form> -->\n<form name="$1"')
    .replace(/<input type="hidden" name="([^"]+)"/g, '<!-- <input type="hidden" name="$1" value="vecchio"> --><input type="hidden" name="$1"')
    .replace(/<option value="([^"]*)"/g, '<!-- <option value="vecchio-$1">VECCHIO</option> --><option value="$1"')
    .replace(/(?<!<!-- )<tr/g, '<!-- riga --><tr');
}

/**
 * The page as the shape writes it: comments, the error block, amounts, layout, then the
 * names, quotes and references of every tag and text; and the charset it is sent in.
 * @param {{html: string, charset: string}} a an answer of answer.page
 */
function finishPage(a, traits) {
  let html = a.html;
  if (traits.euro !== 'Euro: ') html = html.replace(/Euro: (?=\d)/g, traits.euro);
  html = html.replace(/<div class="errore">([^<]*)<\/div>/g, (_, text) => errorBlock(text, traits));
  if (traits.layout) {
    html = html.replace('<div id="contenuto">\n', `<div id="contenuto"><table class="impaginazione" width="100%" border="0"><tr>${MENU}<td class="corpo">\n`)
      .replace('\n</div>\n<div id="piede">', '\n</td></tr></table></div>\n<div id="piede">');
  }
  if (traits.gt) html = html.replace(/<input type="radio"/g, '<input onclick="return this.value.length > 0" type="radio"');
  if (traits.comments) html = addComments(html);
  if (traits.charset !== 'cp1252') {
    const meta = traits.charset === 'utf8-meta' ? '<meta charset="UTF-8">' : '<meta http-equiv="Content-Type" content="text/html; charset=UTF-8">';
    html = html.replace('<meta http-equiv="Content-Type" content="text/html; charset=ISO-8859-1">', meta);
  }
  const turn = { n: 0 };
  let out = '';
  let last = 0;
  // Comments, scripts, styles and the doctype pass unchanged; tags and texts are rewritten.
  for (const m of html.matchAll(SEGMENT)) {
    out += rewritePart(html.slice(last, m.index), traits, turn) + m[0];
    last = m.index + m[0].length;
  }
  out += rewritePart(html.slice(last), traits, turn);
  const shaped = { ...a, html: out };
  if (traits.charset === 'utf8-header') Object.assign(shaped, { charset: 'UTF-8', type: 'text/html; charset=UTF-8' });
  if (traits.charset === 'utf8-meta') Object.assign(shaped, { charset: 'UTF-8', type: 'text/html' });
  return shaped;
}

function rewritePart(part, traits, turn) {
  let out = '';
  let last = 0;
  for (const m of part.matchAll(TAG)) {
    out += rewriteText(part.slice(last, m.index), traits, turn) + rewriteTag(m[0], traits);
    last = m.index + m[0].length;
  }
  return out + rewriteText(part.slice(last), traits, turn);
}

// ----- tables and lists ---------------------------------------------------------------------------

/**
 * A table of a list in the shape's layout. `columns`: {title, group?, head?, cell?} (head and
 * cell: further attributes of the header and data cells); `rows`: the cells' inner HTML, one
 * array per row, as many as the columns; `pager`: {page, pages, href(n)} when the list has pages;
 * `empty`: the words of the one row that tells that the list is empty.
 */
function table(traits, { attrs, columns, rows, pager, empty, total }) {
  const cols = columns.map((c, i) => ({ ...c, cells: rows.map((r) => r[i]) }));
  if (traits.extraColumns) {
    const first = cols[0].title === 'Sel.' || cols[0].choice ? 1 : 0;
    const base = pager ? (pager.page - 1) * traits.pageSize : 0;
    cols.splice(first, 0, { title: 'N.', cells: rows.map((_, i) => String(base + i + 1)), head: 'id="numero"', cell: 'headers="numero"' });
    // The checkbox goes between two known columns, never inside a group of headings.
    let at = Math.min(first + 3, cols.length);
    while (at < cols.length && cols[at].group && cols[at].group === cols[at - 1].group) at += 1;
    cols.splice(at, 0, { title: 'Stampa', cells: rows.map((_, i) => `<input type="checkbox" name="stampa" value="${base + i + 1}">`) });
  }
  const n = cols.length;
  const extra = (s) => (s ? ` ${s}` : '');
  let head;
  if (traits.headers === 'grouped') {
    let top = '';
    let bottom = '';
    for (let i = 0; i < n; i += 1) {
      const c = cols[i];
      const title = c.choice ? '' : c.title;
      if (!c.group) { top += `<th rowspan="2"${extra(c.head)}>${title}</th>`; continue; }
      let span = 1;
      while (i + span < n && cols[i + span].group === c.group) span += 1;
      top += `<th colspan="${span}" id="gruppo${i}">${c.group}</th>`;
      for (let k = i; k < i + span; k += 1) {
        bottom += `<th${extra(cols[k].head)}>${cols[k].title}</th>`;
        if (cols[k].cell) cols[k].cell = cols[k].cell.replace(/headers="([^"]*)"/, `headers="gruppo${i} $1"`);
      }
      i += span - 1;
    }
    head = `<thead><tr class="intestazione">${top}</tr>\n<tr class="intestazione">${bottom}</tr></thead>`;
  } else if (traits.headers === 'td-bold') {
    head = `<tr class="intestazione">${cols.map((c) => `<td${extra(c.head)}><b>${c.title}</b></td>`).join('')}</tr>`;
  } else {
    head = `<tr>${cols.map((c) => `<th${extra(c.head)}>${c.title}</th>`).join('')}</tr>`;
  }
  const body = rows.map((_, r) => `<tr class="${r % 2 ? 'dispari' : 'pari'}">${cols.map((c) => `<td${extra(c.cell)}>${c.cells[r]}</td>`).join('')}</tr>`);
  if (traits.comments && body.length) body.unshift(`<!-- ${body[0].replace(/value="/g, 'value="vecchio-')} -->`);
  if (!rows.length && empty) body.push(`<tr><td colspan="${n}" class="vuoto">${empty}</td></tr>`);
  const pagerText = pager && pager.pages > 1
    ? `Pagina ${pager.page} di ${pager.pages}`
      + (pager.page > 1 ? ` <a href="${pager.href(pager.page - 1)}">Precedente</a>` : '')
      + (pager.page < pager.pages ? ` <a href="${pager.href(pager.page + 1)}">Successiva</a>` : '')
    : '';
  const foot = [];
  if (traits.footer) {
    body.unshift(`<tr><td colspan="${n}" class="sezione"><b>Elenco</b></td></tr>`);
    if (total !== undefined) foot.push(`<tr class="totali"><td colspan="${n}">Totale: ${total}</td></tr>`);
    if (pagerText) foot.push(`<tr class="paginazione"><td colspan="${n}">${pagerText}</td></tr>`);
  }
  let html = `<table ${attrs}>${head}\n${traits.headers === 'grouped' ? '<tbody>' : ''}${body.join('\n')}${traits.headers === 'grouped' ? '</tbody>' : ''}\n${foot.join('\n')}</table>`;
  if (!traits.footer && pagerText) html += `\n<p class="paginazione">${pagerText}</p>`;
  if (traits.layout) html = `<table class="cornice" width="100%"><tr><td>${html}</td></tr></table>`;
  return html;
}

/** The rows of one page of a list, and the pager, when the shape pages lists. */
function pageOf(traits, items, page, href) {
  const size = traits.pageSize;
  if (!size) return { items, pager: null };
  const pages = Math.max(1, Math.ceil(items.length / size));
  const at = Math.min(Math.max(1, page || 1), pages);
  return { items: items.slice((at - 1) * size, at * size), pager: { page: at, pages, href }, first: (at - 1) * size };
}

/** A label and its value: in one element, or in two neighbouring cells of a small table. */
function labelled(traits, pairs) {
  if (traits.labels !== 'cells') return null;
  return `<table class="dati">${pairs.map(([label, value]) => `<tr><td class="etichetta"><span class="label">${label}</span></td><td class="valore">${value}</td></tr>`).join('')}</table>`;
}

/**
 * @param {number|'hard'} seed
 */
function createShape(seed = 0) {
  const traits = traitsOf(seed);
  const regular = Object.keys(TRAITS).every((k) => traits[k] === REGULAR[k]);
  return {
    seed,
    traits,
    regular,
    finish: (a) => (regular || a.html === undefined ? a : finishPage(a, traits)),
    table: (spec) => table(traits, spec),
    pageOf: (items, page, href) => pageOf(traits, items, page, href),
    labelled: (pairs) => labelled(traits, pairs),
  };
}

module.exports = { createShape, parseSeed, traitsOf, TRAITS, REGULAR, HARDEST };
