/*
 * Zolvira portal engine.
 *
 * One classic script, injected by the shell into every page of its hidden portal windows. In an
 * agency page it defines `window.__zolvo` ({run, cancel}) and makes every request as a
 * same-origin request of that page; loaded with require() under Node it installs nothing and
 * exports its functions, so that any transport serving the portal's pages can drive it.
 *
 * Pages are read as text. Every scan below is written with indexOf and memoised finders rather
 * than backtracking patterns, so that a hostile page (unclosed tags, huge blank runs, deep nesting)
 * is read in linear time.
 */
(function zolvoEngine(root) {
  'use strict';

  // ---------------------------------------------------------------------------------------------
  // Constants

  const RISULTANZE = '/territorio/Visure';
  const SISTER = '/CitizenIspezioni/Vis';
  const PUBLIC = '/CitizenVisure';
  const SISTER_CAPTCHA = '/CitizenIspezioni/captcha?type=i';
  const PUBLIC_CAPTCHA = PUBLIC + '/captcha?type=i';
  const DEFAULT_DOMAIN = 'agenziaentrate.gov.it';
  const BASE64_PIECE = 32768;

  const ENTITIES = new Map([
    ['amp', '&'],
    ['lt', '<'],
    ['gt', '>'],
    ['quot', '"'],
    ['apos', "'"],
    ['nbsp', ' '],
    ['agrave', 'à'],
    ['egrave', 'è'],
    ['eacute', 'é'],
    ['igrave', 'ì'],
    ['ograve', 'ò'],
    ['ugrave', 'ù'],
    ['copy', '©'],
  ]);

  const NOTHING_FOUND = /nessun|non (?:sono )?(?:stat[oi] )?(?:trovat|present|individuat)/i;

  const VISURA_BUTTON = Object.freeze({
    current: 'Visura attuale',
    historySummary: 'Visura storica sintetica',
    historyFull: 'Visura storica analitica',
    map: 'Visura Mappa',
  });

  // ---------------------------------------------------------------------------------------------
  // Errors

  /** A failure of the engine: `code` is a fixed word in capitals, `message` defaults to it. */
  class EngineError extends Error {
    /**
     * @param {string} code
     * @param {unknown} [message]
     */
    constructor(code, message) {
      super(message === undefined || message === null ? code : String(message));
      this.name = 'EngineError';
      this.code = code;
    }
  }

  const fail = (code, message) => {
    throw new EngineError(code, message);
  };

  // ---------------------------------------------------------------------------------------------
  // Low-level scanning

  const text = (value) => (value === undefined || value === null ? '' : String(value));

  /** Lower-cases for searching while keeping every index aligned with the original text. */
  function lowered(s) {
    const low = s.toLowerCase();
    return low.length === s.length ? low : s.replace(/[A-Z]/g, (c) => c.toLowerCase());
  }

  /** A character of \w, the set that ends a whole word. */
  function isWordCode(c) {
    return (c >= 48 && c <= 57) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122) || c === 95;
  }

  function isAlnumCode(c) {
    return (c >= 48 && c <= 57) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122);
  }

  function isBlankCode(c) {
    // The characters of \s that a windows-1252 page can hold, plus the usual line separators.
    return c === 32 || (c >= 9 && c <= 13) || c === 160 || c === 0xfeff || c === 0x2028 || c === 0x2029 ||
      c === 0x1680 || (c >= 0x2000 && c <= 0x200a) || c === 0x202f || c === 0x205f || c === 0x3000;
  }

  function skipBlanks(s, i) {
    while (i < s.length && isBlankCode(s.charCodeAt(i))) i += 1;
    return i;
  }

  /**
   * A finder for `needle` in `low` asked with positions that only grow: the last answer is kept,
   * so a needle that is far away or missing is looked for once, not once per question.
   * With `word`, a hit must not be followed by a word character (the needle ends a whole word).
   */
  function finder(low, needle, word) {
    let askedFrom = -1;
    let found = -2;
    return (from) => {
      if (found !== -2 && from >= askedFrom && (found === -1 || from <= found)) return found;
      let i = low.indexOf(needle, from);
      if (word) {
        while (i !== -1 && isWordCode(low.charCodeAt(i + needle.length))) i = low.indexOf(needle, i + 1);
      }
      askedFrom = from;
      found = i;
      return i;
    };
  }

  /**
   * Every element `name` from its start tag through the first closing tag after it, in page order,
   * without overlap (as a global lazy pattern would read them). `accept(startTag)` may refuse a
   * start tag, and scanning goes on right after it.
   * @returns {{start:number, open:number, close:number, end:number}[]} offsets: start tag, its end,
   *   the closing tag, the end of the closing tag
   */
  function elements(html, low, name, accept, limit) {
    const out = [];
    const nextOpen = finder(low, '<' + name, true);
    const nextClose = finder(low, '</' + name, true);
    const nextGt = finder(low, '>', false);
    let from = 0;
    for (;;) {
      const start = nextOpen(from);
      if (start === -1) break;
      const gt = nextGt(start);
      if (gt === -1) break;
      const open = gt + 1;
      if (accept && !accept(html.slice(start, open))) {
        from = open;
        continue;
      }
      const close = nextClose(open);
      if (close === -1) break;
      const closeGt = nextGt(close);
      const end = closeGt === -1 ? html.length : closeGt + 1;
      out.push({ start, open, close, end });
      if (limit && out.length >= limit) break;
      from = end;
    }
    return out;
  }

  /** Every start tag `<name ...>` (whole word) up to its next greater-than sign. */
  function startTags(html, low, name) {
    const out = [];
    const nextOpen = finder(low, '<' + name, true);
    const nextGt = finder(low, '>', false);
    let from = 0;
    for (;;) {
      const start = nextOpen(from);
      if (start === -1) break;
      const gt = nextGt(start);
      if (gt === -1) break;
      out.push(html.slice(start, gt + 1));
      from = gt + 1;
    }
    return out;
  }

  function isNameCode(c) {
    return isWordCode(c) || c === 45;
  }

  /**
   * Walks the attributes written `name = value` in a tag: value in double quotes, single quotes or
   * bare (up to white space or a greater-than sign). Calls `visit(name, rawValue, quote)`.
   */
  function scanAttributes(tag, visit) {
    const s = tag;
    const n = s.length;
    let i = 0;
    while (i < n) {
      if (!isNameCode(s.charCodeAt(i))) {
        i += 1;
        continue;
      }
      const nameStart = i;
      while (i < n && isNameCode(s.charCodeAt(i))) i += 1;
      const nameEnd = i;
      const k = skipBlanks(s, i);
      if (s.charCodeAt(k) !== 61 /* = */) {
        i = k;
        continue;
      }
      const v = skipBlanks(s, k + 1);
      const q = s[v];
      let value = null;
      let quote = '';
      if (q === '"' || q === "'") {
        const endQuote = s.indexOf(q, v + 1);
        if (endQuote !== -1) {
          value = s.slice(v + 1, endQuote);
          quote = q;
          i = endQuote + 1;
        }
      }
      if (value === null) {
        let e = v;
        while (e < n && !isBlankCode(s.charCodeAt(e)) && s.charCodeAt(e) !== 62) e += 1;
        if (e === v) {
          // "name=" with nothing after it carries no value.
          i = v;
          continue;
        }
        value = s.slice(v, e);
        i = e;
      }
      visit(s.slice(nameStart, nameEnd), value, quote);
    }
  }

  /** Whether a start tag carries `attr="value"` in double quotes, the value compared ignoring case. */
  function hasQuotedAttribute(tag, attr, value) {
    const want = lowered(text(value));
    let found = false;
    scanAttributes(tag, (name, raw, quote) => {
      if (!found && quote === '"' && lowered(name) === attr && lowered(raw) === want) found = true;
    });
    return found;
  }

  /** The raw value of `attr` written in double quotes (the last one), or null. */
  function quotedAttribute(tag, attr) {
    let found = null;
    scanAttributes(tag, (name, raw, quote) => {
      if (quote === '"' && lowered(name) === attr) found = raw;
    });
    return found;
  }

  /** Replaces every tag-free `<name...>...</name>` element by one space. */
  function dropElements(html, name) {
    const low = lowered(html);
    const found = elements(html, low, name);
    if (found.length === 0) return html;
    const parts = [];
    let at = 0;
    for (const e of found) {
      parts.push(html.slice(at, e.start), ' ');
      at = e.end;
    }
    parts.push(html.slice(at));
    return parts.join('');
  }

  // ---------------------------------------------------------------------------------------------
  // HTML helpers

  /**
   * Replaces character references: numeric ones by their code point, named ones from ENTITIES
   * (upper case when the name begins with a capital), unknown names left as written.
   * @param {string} value
   */
  function decodeEntities(value) {
    const s = text(value);
    if (s.indexOf('&') === -1) return s;
    return s.replace(/&(#\d+|#x[0-9a-f]+|\w+);/gi, (whole, ref) => {
      if (ref[0] === '#') {
        const hex = ref[1] === 'x' || ref[1] === 'X';
        const code = hex ? parseInt(ref.slice(2), 16) : parseInt(ref.slice(1), 10);
        // A reference beyond Unicode would make fromCodePoint throw: leave it as written.
        return Number.isFinite(code) && code <= 0x10ffff ? String.fromCodePoint(code) : whole;
      }
      const ch = ENTITIES.get(ref.toLowerCase());
      if (ch === undefined) return whole;
      const first = ref.charCodeAt(0);
      return first >= 65 && first <= 90 ? ch.toUpperCase() : ch;
    });
  }

  function dropComments(s) {
    if (s.indexOf('<!--') === -1) return s;
    const parts = [];
    let at = 0;
    for (;;) {
      const open = s.indexOf('<!--', at);
      if (open === -1) break;
      const close = s.indexOf('-->', open + 4);
      if (close === -1) break;
      parts.push(s.slice(at, open), ' ');
      at = close + 3;
    }
    parts.push(s.slice(at));
    return parts.join('');
  }

  function squareSups(s) {
    const low = lowered(s);
    if (low.indexOf('<sup') === -1) return s;
    const nextOpen = finder(low, '<sup', true);
    const nextGt = finder(low, '>', false);
    const parts = [];
    let at = 0;
    let from = 0;
    for (;;) {
      const start = nextOpen(from);
      if (start === -1) break;
      const gt = nextGt(start);
      if (gt === -1) break;
      from = gt + 1;
      let i = skipBlanks(s, gt + 1);
      if (s[i] !== '2') continue;
      i = skipBlanks(s, i + 1);
      if (!low.startsWith('</sup', i)) continue;
      const j = skipBlanks(s, i + 5);
      if (s[j] !== '>') continue;
      parts.push(s.slice(at, start), '²');
      at = j + 1;
      from = at;
    }
    parts.push(s.slice(at));
    return parts.join('');
  }

  function dropTags(s) {
    if (s.indexOf('<') === -1) return s;
    const parts = [];
    let at = 0;
    for (;;) {
      const lt = s.indexOf('<', at);
      if (lt === -1) break;
      const gt = s.indexOf('>', lt + 1);
      if (gt === -1) break;
      parts.push(s.slice(at, lt), ' ');
      at = gt + 1;
    }
    parts.push(s.slice(at));
    return parts.join('');
  }

  /**
   * The visible text of a piece of HTML on one line: comments and tags dropped, a `sup` holding 2
   * made ², references decoded, white space collapsed.
   * @param {string} html
   */
  function textOf(html) {
    let s = text(html);
    s = dropComments(s);
    s = squareSups(s);
    s = dropTags(s);
    s = decodeEntities(s);
    return s.replace(/\s+/g, ' ').trim();
  }

  /**
   * The attributes of a start tag, by lower-case name, values decoded; a later one wins.
   * @param {string} tag
   * @returns {Record<string,string>}
   */
  function attributes(tag) {
    const out = Object.create(null);
    scanAttributes(text(tag), (name, raw) => {
      out[lowered(name)] = decodeEntities(raw);
    });
    return out;
  }

  /**
   * The attribute maps of every input element, in page order.
   * @param {string} html
   */
  function inputs(html) {
    const s = text(html);
    return startTags(s, lowered(s), 'input').map(attributes);
  }

  /**
   * The (name, value) pairs of every hidden input with a name, in page order.
   * @param {string} html
   * @returns {[string,string][]}
   */
  function hiddenFields(html) {
    const out = [];
    for (const a of inputs(html)) {
      if (lowered(text(a.type)) === 'hidden' && a.name) out.push([a.name, text(a.value)]);
    }
    return out;
  }

  function firstValueOf(html, inputName) {
    for (const a of inputs(html)) if (a.name === inputName) return text(a.value);
    return null;
  }

  /**
   * The text of the first form named `name` (in double quotes, case ignored) through its closing
   * tag, or null.
   * @param {string} html
   * @param {string} name
   */
  function formOf(html, name) {
    const s = text(html);
    const found = elements(s, lowered(s), 'form', (tag) => hasQuotedAttribute(tag, 'name', name), 1);
    return found.length ? s.slice(found[0].start, found[0].end) : null;
  }

  /**
   * The options of the first select named `name`: `{value, text}` each; closing option tags are
   * optional. A missing select gives an empty list.
   * @param {string} html
   * @param {string} name
   */
  function selectOptions(html, name) {
    const s = text(html);
    const low = lowered(s);
    const found = elements(s, low, 'select', (tag) => hasQuotedAttribute(tag, 'name', name), 1);
    if (!found.length) return [];
    const { open, close } = found[0];
    const nextOption = finder(low, '<option', true);
    const nextOptionClose = finder(low, '</option', true);
    const nextGt = finder(low, '>', false);
    const out = [];
    let from = open;
    for (;;) {
      const start = nextOption(from);
      if (start === -1 || start >= close) break;
      const gt = nextGt(start);
      if (gt === -1 || gt >= close) break;
      const bodyStart = gt + 1;
      let end = close;
      const another = nextOption(bodyStart);
      if (another !== -1 && another < end) end = another;
      const closing = nextOptionClose(bodyStart);
      if (closing !== -1 && closing < end) end = closing;
      const a = attributes(s.slice(start, bodyStart));
      out.push({ value: text(a.value), text: textOf(s.slice(bodyStart, end)) });
      from = end === close ? close : Math.max(end, bodyStart);
    }
    return out;
  }

  /**
   * The text of every table row, start tag through closing tag, in order.
   * @param {string} html
   */
  function tableRows(html) {
    const s = text(html);
    return elements(s, lowered(s), 'tr').map((e) => s.slice(e.start, e.end));
  }

  function cellsOf(html, name) {
    const s = text(html);
    return elements(s, lowered(s), name).map((e) => ({
      tag: s.slice(e.start, e.open),
      body: s.slice(e.open, e.close),
    }));
  }

  /**
   * The row's cells that carry a `headers` attribute, by that attribute lower-cased; a later cell
   * with the same key wins.
   * @param {string} row
   * @returns {Record<string,string>}
   */
  function cellsByHeader(row) {
    const out = Object.create(null);
    for (const cell of cellsOf(row, 'td')) {
      const key = lowered(text(attributes(cell.tag).headers));
      if (key) out[key] = textOf(cell.body);
    }
    return out;
  }

  /** The page's text with scripts and styles left out. */
  function pageText(html) {
    return textOf(dropElements(dropElements(text(html), 'script'), 'style'));
  }

  function fromLastMark(pageTextValue, marks) {
    let at = -1;
    for (const mark of marks) at = Math.max(at, pageTextValue.lastIndexOf(mark));
    return at < 0 ? 0 : at;
  }

  /**
   * Up to 300 characters of what a page says about the outcome, from its last summary mark.
   * @param {string} html
   */
  function pageMessage(html) {
    const t = pageText(html);
    const at = fromLastMark(t, ['Riepilogo', "PROPRIETA'"]);
    return t.slice(at, at + 300);
  }

  /**
   * The portal's own error blocks (`div` with a class holding "errore"), up to 400 characters.
   * @param {string} html
   */
  function portalMessage(html) {
    const s = text(html);
    const accept = (tag) => {
      const cls = quotedAttribute(tag, 'class');
      return cls !== null && cls.indexOf('errore') !== -1;
    };
    const texts = [];
    for (const e of elements(s, lowered(s), 'div', accept)) {
      const t = textOf(s.slice(e.start, e.end));
      if (t) texts.push(t);
    }
    return texts.join(' ').slice(0, 400);
  }

  function titleOf(html, low) {
    const found = elements(html, low, 'title', null, 1);
    return found.length ? textOf(html.slice(found[0].open, found[0].close)) : '';
  }

  function formNames(html, low) {
    const names = [];
    for (const tag of startTags(html, low, 'form')) {
      const name = quotedAttribute(tag, 'name');
      if (name !== null) names.push(name);
    }
    return names.join(', ');
  }

  /**
   * One line about a page nobody expected: title | form names | 600 characters of its text.
   * @param {string} html
   */
  function pageDigest(html) {
    const s = text(html);
    const low = lowered(s);
    const t = pageText(s);
    const at = fromLastMark(t, ['Elenco Immobili', 'Ricerca per immobile', 'Ufficio provinciale']);
    return [titleOf(s, low), formNames(s, low), t.slice(at, at + 600)].join(' | ');
  }

  /**
   * One line about any page, for the log: title | form names | the portal's error blocks.
   * @param {string} html
   */
  function pageSummary(html) {
    const s = text(html);
    const low = lowered(s);
    return [titleOf(s, low).slice(0, 80), formNames(s, low), portalMessage(s)].join(' | ');
  }

  /**
   * The fiscal code or VAT number shown in the header of the reserved area, upper case, or null.
   * @param {string} html
   */
  function userCode(html) {
    const s = text(html);
    const low = lowered(s);
    const headerStart = findUserInfo(low);
    if (headerStart === -1) return null;
    const nextP = finder(low, '</p', true);
    let close = nextP(headerStart);
    while (close !== -1) {
      const gt = skipBlanks(low, close + 3);
      if (low[gt] === '>') break;
      close = nextP(close + 1);
    }
    if (close === -1) return null;
    const header = s.slice(headerStart, close);
    const nextOpen = finder(header, '<strong>', false);
    const nextClose = finder(header, '</strong>', false);
    for (let from = 0; ;) {
      const open = nextOpen(from);
      if (open === -1) return null;
      const end = nextClose(open + 8);
      if (end === -1) return null;
      const content = header.slice(open + 8, end).trim();
      if (/^(?:[A-Za-z0-9]{16}|\d{11})$/.test(content)) return content.toUpperCase();
      from = open + 8;
    }
  }

  /** The first `id="user-info"` (blanks allowed around the equals sign), or -1. */
  function findUserInfo(low) {
    let from = 0;
    for (;;) {
      const at = low.indexOf('user-info"', from);
      if (at === -1) return -1;
      from = at + 1;
      if (low[at - 1] !== '"') continue;
      let i = at - 2;
      while (i >= 0 && isBlankCode(low.charCodeAt(i))) i -= 1;
      if (low[i] !== '=') continue;
      i -= 1;
      while (i >= 0 && isBlankCode(low.charCodeAt(i))) i -= 1;
      if (low[i] === 'd' && low[i - 1] === 'i' && !isNameCode(low.charCodeAt(i - 2))) return i - 1;
    }
  }

  /**
   * The amount written after "Euro:" as the portal writes it ("5.906,30"), or empty.
   * @param {string} value
   */
  function amount(value) {
    const s = text(value);
    let from = 0;
    for (;;) {
      const at = s.indexOf('Euro:', from);
      if (at === -1) return '';
      let i = skipBlanks(s, at + 5);
      const start = i;
      while (i < s.length && /[\d.,]/.test(s[i])) i += 1;
      if (i > start) return s.slice(start, i);
      from = at + 5;
    }
  }

  // ---------------------------------------------------------------------------------------------
  // Records shared by the services

  /** Numbers of sheets, parcels, subs and zones without leading zeros, keeping one character. */
  function sameNumber(value) {
    const s = text(value).trim();
    let i = 0;
    while (i < s.length - 1 && s[i] === '0') i += 1;
    return s.slice(i);
  }

  /** "BER/5" is the urban section "BER" and the sheet "5". */
  function splitSheet(sheet) {
    const s = text(sheet);
    const at = s.indexOf('/');
    return at === -1 ? { urban: '', sheet: s } : { urban: s.slice(0, at), sheet: s.slice(at + 1) };
  }

  /**
   * An office from the value of an option ("AGRIGENTO Territorio-AG"), or null.
   * @param {string} value
   */
  function officeOf(value) {
    if (typeof value !== 'string') return null;
    const tail = ' Territorio-';
    const n = value.length;
    if (n < tail.length + 2) return null;
    if (value.slice(n - 2 - tail.length, n - 2) !== tail) return null;
    const code = value.slice(n - 2);
    if (!/^[A-Z]{2}$/.test(code)) return null;
    return { value, code, name: value.slice(0, n - 2 - tail.length) };
  }

  /**
   * A municipality from a form value: "code#name#1" (sections when the third part is "1").
   * @param {string} value
   */
  function municipalityOf(value) {
    const v = text(value);
    const parts = v.split('#');
    return { value: v, code: parts[0], name: text(parts[1]), hasSections: parts[2] === '1' };
  }

  function headerTitles(html) {
    return cellsOf(html, 'th').map((c) => lowered(textOf(c.body)));
  }

  /** Finds columns by the start of their titles; each question is answered once per table. */
  function titleIndex(titles) {
    const known = new Map();
    const find = (names) => {
      const key = names.join('\u0000');
      let at = known.get(key);
      if (at === undefined) {
        at = titles.findIndex((t) => names.some((n) => t.startsWith(n)));
        known.set(key, at);
      }
      return at;
    };
    find.exactly = (title) => {
      const key = '=' + title;
      let at = known.get(key);
      if (at === undefined) {
        at = titles.indexOf(title);
        known.set(key, at);
      }
      return at;
    };
    return find;
  }

  /** Reads a row's data cells by the titles of its columns (the first title that begins so). */
  function cellReader(columns, row) {
    const values = cellsOf(row, 'td').map((c) => textOf(c.body));
    const at = (i) => (i === -1 ? '' : text(values[i]));
    const read = (...names) => at(columns(names));
    read.exactly = (title) => at(columns.exactly(title));
    read.hasData = values.length > 0;
    return read;
  }

  function normalCategory(value) {
    const m = /^([A-Fa-f])\/?0*(\d{1,2})$/.exec(value);
    return m ? m[1].toUpperCase() + '/' + sameNumber(m[2]) : value;
  }

  /** A row of units made into a property, within the context of the search. */
  function unitOf(read, ctx) {
    const registry = text(ctx.registry);
    const unit = {
      registry,
      ownership: '',
      municipality: text(ctx.municipality),
      section: text(ctx.section),
      sheet: ctx.sheetLabel ? text(ctx.sheetLabel) : read('foglio'),
      parcel: read('particella'),
      sub: read('sub'),
      provinceCode: text(ctx.provinceCode),
      provinceName: text(ctx.provinceName),
    };
    if (/soppress/i.test(read('partita'))) unit.suppressed = true;
    if (registry === 'T') {
      unit.quality = read('qualit');
      unit.class = read('classe');
      unit.area = read('superficie', 'ha are ca').replace(/\D+/g, '');
      unit.landIncome = amount(read('reddito dominicale', 'dominicale'));
      unit.farmIncome = amount(read('reddito agrario', 'agrario'));
    } else {
      unit.address = read('indirizzo');
      unit.zone = sameNumber(read('zona'));
      unit.category = normalCategory(read('categoria'));
      unit.class = read('classe');
      unit.size = read('consistenza');
      unit.income = amount(read('rendita'));
    }
    return unit;
  }

  function unitContext(registry, municipalityValue, section, office, sheet) {
    const s = text(sheet);
    return {
      registry: text(registry),
      municipality: text(text(municipalityValue).split('#')[1]),
      section: text(section),
      provinceCode: office.code,
      provinceName: office.name,
      sheetLabel: s.indexOf('/') !== -1 ? s : '',
    };
  }

  // ---------------------------------------------------------------------------------------------
  // Search by subject: parsers

  /**
   * The subjects of a page of the search by subject.
   * @param {string} html
   */
  function parseSubjects(html) {
    const out = [];
    for (const row of tableRows(html)) {
      const id = firstValueOf(row, 'idSoggSelez');
      if (id === null) continue;
      const cells = cellsByHeader(row);
      const present = ['header2', 'header3', 'header4', 'header5', 'header6']
        .filter((k) => k in cells)
        .map((k) => cells[k]);
      if (present.length === 5) {
        out.push({
          id,
          kind: 'person',
          name: (present[0] + ' ' + present[1]).trim(),
          birthPlace: present[2],
          birthDate: present[3],
          code: present[4],
        });
      } else {
        out.push({ id, kind: 'company', name: text(present[0]), seat: text(present[1]), code: text(present[2]) });
      }
    }
    return out;
  }

  /**
   * The provinces of a subject: `{value, code, name}` from each choice `codProvincia`.
   * @param {string} html
   */
  function parseProvinces(html) {
    const out = [];
    for (const row of tableRows(html)) {
      const value = firstValueOf(row, 'codProvincia');
      if (value === null) continue;
      const comma = value.indexOf(',');
      out.push({
        value,
        code: (comma === -1 ? value : value.slice(0, comma)).trim(),
        name: comma === -1 ? '' : value.slice(comma + 1).trim(),
      });
    }
    return out;
  }

  function firstToken(s, mark, blanksRequired) {
    let from = 0;
    for (;;) {
      const at = s.indexOf(mark, from);
      if (at === -1) return '';
      from = at + 1;
      const i = skipBlanks(s, at + mark.length);
      if (blanksRequired && i === at + mark.length) continue;
      let e = i;
      while (e < s.length && !isBlankCode(s.charCodeAt(e))) e += 1;
      if (e > i) return s.slice(i, e);
    }
  }

  /** Splits "ROMA Sez. A" at the blank before "Sez" (and its optional full stop). */
  function splitSection(value) {
    const s = text(value);
    const pieces = [];
    let at = 0;
    let from = 0;
    for (;;) {
      const hit = s.indexOf('Sez', from);
      if (hit === -1) break;
      from = hit + 1;
      if (hit === 0 || !isBlankCode(s.charCodeAt(hit - 1))) continue;
      let b = hit - 1;
      while (b > at && isBlankCode(s.charCodeAt(b - 1))) b -= 1;
      pieces.push(s.slice(at, b));
      at = hit + 3 + (s[hit + 3] === '.' ? 1 : 0);
      from = at;
    }
    pieces.push(s.slice(at));
    return { municipality: pieces[0].trim(), section: text(pieces[1]).trim() };
  }

  /**
   * The properties of a subject in a province, without province and subject fields.
   * @param {string} html
   * @param {string} registry
   */
  function parseProperties(html, registry) {
    const out = [];
    const reg = text(registry);
    for (const row of tableRows(html)) {
      const c = cellsByHeader(row);
      if (!('titolarita' in c) || !('fgl' in c)) continue;
      const cell = (k) => text(c[k]);
      const where = splitSection(cell('sez'));
      const p = {
        registry: reg,
        ownership: cell('titolarita'),
        municipality: where.municipality,
        section: where.section,
        sheet: cell('fgl'),
        parcel: cell('part'),
        sub: cell('sub'),
      };
      if (reg === 'T') {
        p.quality = cell('qualita');
        p.class = cell('classe');
        p.area = cell('consis');
        p.landIncome = amount(cell('redditodominicale'));
        p.farmIncome = amount(cell('redditoagrario'));
      } else {
        p.address = cell('indirizzo');
        p.zone = firstToken(cell('zona'), 'Zona', true);
        p.category = firstToken(cell('zona'), 'Cat.', false);
        p.class = cell('classe');
        p.size = cell('consistenza');
        p.income = amount(cell('rendita'));
      }
      out.push(p);
    }
    return out;
  }

  /**
   * The date of the last update of the register ("Ult.Aggiornamento: <span>dd/mm/yyyy"), or empty.
   * @param {string} html
   */
  function parseUpdatedAt(html) {
    const s = text(html);
    const low = lowered(s);
    const mark = 'Ult.Aggiornamento:';
    const nextGt = finder(low, '>', false);
    let failedGt = -1;
    let from = 0;
    for (;;) {
      const at = s.indexOf(mark, from);
      if (at === -1) return '';
      from = at + 1;
      const i = skipBlanks(s, at + mark.length);
      if (!low.startsWith('<span', i) || isWordCode(low.charCodeAt(i + 5))) continue;
      const gt = nextGt(i);
      if (gt === -1) return '';
      // Several marks may share one far-away tag end: read what follows it once.
      if (gt === failedGt) continue;
      const j = skipBlanks(s, gt + 1);
      let e = j;
      while (e < s.length && /[\d/]/.test(s[e])) e += 1;
      if (e > j) return s.slice(j, e);
      failedGt = gt;
    }
  }

  // ---------------------------------------------------------------------------------------------
  // SISTER: parsers

  /**
   * The units of a SISTER search: the table after "Elenco Immobili", rows with a choice visImmSel.
   * @param {string} html
   * @param {{registry:string, municipality:string, section:string, provinceCode:string,
   *   provinceName:string, sheetLabel:string}} context
   */
  function parseUnits(html, context) {
    const s = text(html);
    const low = lowered(s);
    const mark = low.indexOf('elenco immobili');
    if (mark === -1) return [];
    const nextTable = finder(low, '<table', true);
    const start = nextTable(mark);
    if (start === -1) return [];
    const close = finder(low, '</table', true)(start);
    if (close === -1) return [];
    const gt = s.indexOf('>', close);
    const part = s.slice(mark, gt === -1 ? s.length : gt + 1);
    const columns = titleIndex(headerTitles(part));
    const out = [];
    for (const row of tableRows(part)) {
      if (firstValueOf(row, 'visImmSel') === null) continue;
      out.push(unitOf(cellReader(columns, row), context || {}));
    }
    return out;
  }

  /**
   * The requests of the last days: rows with a choice item_selected.
   * @param {string} html
   */
  function parseRequests(html) {
    const out = [];
    for (const row of tableRows(html)) {
      const id = firstValueOf(row, 'item_selected');
      if (id === null) continue;
      const cells = cellsOf(row, 'td').map((c) => textOf(c.body));
      out.push({ id, requestedAt: text(cells[1]), subject: text(cells[2]), status: text(cells[3]) });
    }
    return out;
  }

  /**
   * The choice value of the one unit of a form of units that fits the property, or null.
   * @param {string} form
   * @param {{sub?:string}} property
   */
  function pickUnit(form, property) {
    const distinct = new Set();
    for (const a of inputs(form)) {
      if (a.name === 'visImmSel' && a.value !== undefined) distinct.add(a.value);
    }
    const values = Array.from(distinct);
    const sub = sameNumber(property && property.sub);
    const kept = values.filter((v) => {
      const parts = v.split('#');
      return sameNumber(parts[7]) === sub && !/soppress/i.test(text(parts[6]));
    });
    return kept.length === 1 ? kept[0] : null;
  }

  const sameName = (a, b) => text(a).trim().toUpperCase() === text(b).trim().toUpperCase();

  /**
   * Whether a request of the last days is about a property (maps: about its parcel).
   * @param {{subject:string}} request
   * @param {{municipality?:string, sheet?:string, parcel?:string, sub?:string}} property
   */
  function requestMatches(request, property) {
    const subject = text(request && request.subject);
    const p = property || {};
    const sheet = sameNumber(splitSheet(p.sheet).sheet);
    const parcel = sameNumber(p.parcel);
    const map = /^\s*MAPPA:\s*(\S.*?)\([A-Z]{2}\)\s+FG\.\s*(\S+)\s+PART\.\s*(\S+)\s*$/i.exec(subject);
    if (map) {
      return sameName(map[1], p.municipality) && sameNumber(map[2]) === sheet && sameNumber(map[3]) === parcel;
    }
    const unit = /FG\.\s*(\S+)\s+PART\.\s*(\S+)(?:\s+SUB\.\s*(\S+))?\s+DI\s+(.+)$/i.exec(subject);
    if (!unit) return false;
    return sameName(unit[4], p.municipality) && sameNumber(unit[1]) === sheet &&
      sameNumber(unit[2]) === parcel && sameNumber(unit[3]) === sameNumber(p.sub);
  }

  /** Whether a request is a visura of this kind for this property. */
  function aboutVisura(request, kind, property) {
    const subject = text(request.subject);
    const isMap = /^\s*MAPPA/i.test(subject);
    if (isMap !== (kind === 'map')) return false;
    if (!requestMatches(request, property)) return false;
    if (isMap) return true;
    if (/^\s*STOR/i.test(subject)) return kind === 'historySummary' || kind === 'historyFull';
    return kind === 'current';
  }

  const isReady = (request) => /Disponibile|Prelevata/i.test(text(request.status));
  const requestNumber = (id) => text(id).split('#')[0];

  // ---------------------------------------------------------------------------------------------
  // Public service: parsers

  /**
   * The office and the municipality's code of a page of results of the public service, or null.
   * @param {string} html
   */
  function publicPage(html) {
    const s = text(html);
    const low = lowered(s);
    const nextGt = finder(low, '>', false);
    const closeOf = { b: finder(low, '</b', true), strong: finder(low, '</strong', true) };
    const boldAfter = (i) => {
      for (const tag of ['b', 'strong']) {
        if (!low.startsWith('<' + tag, i) || isWordCode(low.charCodeAt(i + 1 + tag.length))) continue;
        const gt = nextGt(i);
        if (gt === -1) return null;
        const close = closeOf[tag](gt + 1);
        return close === -1 ? null : s.slice(gt + 1, close);
      }
      return null;
    };
    let office = null;
    const label = 'ufficio provinciale di:';
    for (let from = 0; office === null;) {
      const at = low.indexOf(label, from);
      if (at === -1) break;
      from = at + label.length;
      let i = skipBlanks(s, at + label.length);
      if (low.startsWith('</', i)) {
        let e = i + 2;
        while (e < s.length && isNameCode(low.charCodeAt(e))) e += 1;
        e = skipBlanks(s, e);
        if (s[e] === '>') i = skipBlanks(s, e + 1);
      }
      const body = boldAfter(i);
      if (body !== null) office = textOf(body);
    }
    if (office === null) return null;
    let code = null;
    let failedGt = -1;
    for (let from = 0; code === null;) {
      const at = low.indexOf('codice:', from);
      if (at === -1) break;
      from = at + 7;
      const i = skipBlanks(s, at + 7);
      if (!low.startsWith('<strong', i) || isWordCode(low.charCodeAt(i + 7))) continue;
      const gt = nextGt(i);
      if (gt === -1) break;
      // Several marks may share one far-away tag end: read what follows it once.
      if (gt === failedGt) continue;
      failedGt = gt;
      const j = skipBlanks(s, gt + 1);
      let e = j;
      while (e < s.length && isAlnumCode(s.charCodeAt(e))) e += 1;
      if (e === j) continue;
      const k = skipBlanks(s, e);
      if (low.startsWith('</strong', k)) code = s.slice(j, e);
    }
    return code === null ? null : { office, code };
  }

  const pad2 = (v) => text(v).trim().padStart(2, '0');

  /**
   * The units of the table "elencoPregeo" of the public service.
   * @param {string} html
   * @param {{registry:string, municipality:string, section:string, provinceCode:string,
   *   provinceName:string, sheetLabel:string}} context
   */
  function parsePublicUnits(html, context) {
    const s = text(html);
    const ctx = context || {};
    const found = elements(s, lowered(s), 'table', (tag) => quotedAttribute(tag, 'id') === 'elencoPregeo', 1);
    if (!found.length) return [];
    const table = s.slice(found[0].start, found[0].end);
    const titles = headerTitles(table);
    const land = text(ctx.registry) === 'T';
    const wholeParcel = !land && !titles.some((t) => t.startsWith('categoria'));
    const columns = titleIndex(titles);
    const out = [];
    for (const row of tableRows(table)) {
      const read = cellReader(columns, row);
      if (!read.hasData) continue;
      const unit = unitOf(read, ctx);
      if (land) {
        const digits = (read.exactly('ha').trim() + pad2(read.exactly('are')) + pad2(read.exactly('ca')))
          .replace(/\D+/g, '');
        unit.area = digits.replace(/^0+/, '');
      } else if (wholeParcel) {
        unit.partial = true;
        if (!unit.address) unit.suppressed = true;
      }
      out.push(unit);
    }
    return out;
  }

  // ---------------------------------------------------------------------------------------------
  // Transport and encoding

  function encodePart(value) {
    let out = '';
    for (const ch of text(value)) {
      const c = ch.codePointAt(0);
      if ((c >= 65 && c <= 90) || (c >= 97 && c <= 122) || (c >= 48 && c <= 57) ||
        c === 42 || c === 45 || c === 46 || c === 95) out += ch;
      else if (c === 32) out += '+';
      else if (c < 256) out += '%' + (c < 16 ? '0' : '') + c.toString(16).toUpperCase();
      else out += '%3F';
    }
    return out;
  }

  /**
   * The body of a form post, ISO-8859-1 percent-encoded, pairs in the order given.
   * @param {[string, unknown][]} fields
   */
  function encodeForm(fields) {
    return (fields || []).map(([name, value]) => encodePart(name) + '=' + encodePart(value)).join('&');
  }

  const B64_CODES = Array.from('ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/', (c) => c.charCodeAt(0));
  // Two Base64 characters for every 12 bits, stored so that a 16-bit write puts them in text order.
  const LITTLE_ENDIAN = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;
  const B64_PAIRS = new Uint16Array(4096);
  for (let i = 0; i < 4096; i += 1) {
    const first = B64_CODES[i >> 6];
    const second = B64_CODES[i & 63];
    B64_PAIRS[i] = LITTLE_ENDIAN ? first | (second << 8) : (first << 8) | second;
  }

  function asBytes(bytes) {
    if (bytes instanceof ArrayBuffer || Object.prototype.toString.call(bytes) === '[object ArrayBuffer]') {
      return new Uint8Array(bytes);
    }
    if (ArrayBuffer.isView(bytes)) return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    return Uint8Array.from(bytes || []);
  }

  /** One character for every byte (ISO-8859-1), in slices small enough for any argument limit. */
  function charText(codes, length) {
    let out = '';
    for (let i = 0; i < length; i += 8192) {
      out += String.fromCharCode.apply(null, codes.subarray(i, Math.min(length, i + 8192)));
    }
    return out;
  }

  let asciiDecoder = null;

  function asciiText(codes, length) {
    if (asciiDecoder === null) {
      asciiDecoder = typeof root.TextDecoder === 'function' ? new root.TextDecoder() : false;
    }
    return asciiDecoder ? asciiDecoder.decode(codes.subarray(0, length)) : charText(codes, length);
  }

  /**
   * Standard Base64 with padding. The platform's own encoder where there is one (Node's Buffer; a
   * page's Uint8Array toBase64, many times quicker there than btoa over binary strings, whose
   * making costs more than the table below), else built here from the table.
   * @param {Uint8Array|ArrayBuffer|number[]} input
   */
  function toBase64(input) {
    const bytes = asBytes(input);
    const Buffer = root.Buffer;
    if (typeof Buffer === 'function' && typeof Buffer.from === 'function') {
      return Buffer.from(bytes.buffer, bytes.byteOffset, bytes.byteLength).toString('base64');
    }
    if (typeof bytes.toBase64 === 'function') return bytes.toBase64();
    return tableBase64(bytes);
  }

  /**
   * Standard Base64 with padding, built in pieces of 32,768 bytes (the few bytes that do not fill
   * a group of three at the end of a piece are carried into the next).
   * @param {Uint8Array} bytes
   */
  function tableBase64(bytes) {
    const n = bytes.length;
    const pieces = [];
    // Room for one piece plus a carried group and the padded end, in whole 16-bit pairs.
    const codes = new Uint8Array((Math.ceil((BASE64_PIECE + 2) / 3) + 1) * 4);
    const pairs = new Uint16Array(codes.buffer);
    let pos = 0;
    for (let pieceEnd = Math.min(n, BASE64_PIECE); pos < n; pieceEnd = Math.min(n, pieceEnd + BASE64_PIECE)) {
      let p = 0;
      while (pos + 3 <= pieceEnd) {
        const v = (bytes[pos] << 16) | (bytes[pos + 1] << 8) | bytes[pos + 2];
        pairs[p] = B64_PAIRS[v >> 12];
        pairs[p + 1] = B64_PAIRS[v & 4095];
        p += 2;
        pos += 3;
      }
      let o = p * 2;
      if (pieceEnd === n && pos < n) {
        const rest = n - pos;
        const v = (bytes[pos] << 16) | (rest === 2 ? bytes[pos + 1] << 8 : 0);
        codes[o] = B64_CODES[v >> 18];
        codes[o + 1] = B64_CODES[(v >> 12) & 63];
        codes[o + 2] = rest === 2 ? B64_CODES[(v >> 6) & 63] : 61;
        codes[o + 3] = 61;
        o += 4;
        pos = n;
      }
      pieces.push(asciiText(codes, o));
    }
    return pieces.join('');
  }

  /**
   * A security-code image as a data URL ("image/jpeg" when the answer names no media type).
   * @param {{bytes: Function}} http
   * @param {string} [path]
   */
  async function captchaImage(http, path) {
    const answer = await http.bytes(path || SISTER_CAPTCHA);
    const type = text(answer && answer.contentType) || 'image/jpeg';
    return 'data:' + type + ';base64,' + toBase64(answer.bytes);
  }

  // Bytes 0x80-0x9F as windows-1252 has them (WHATWG); the five it leaves unassigned stay as they are.
  const CP1252 = '\u20ac\u0081\u201a\u0192\u201e\u2026\u2020\u2021\u02c6\u2030\u0160\u2039\u0152\u008d\u017d\u008f' +
    '\u0090\u2018\u2019\u201c\u201d\u2022\u2013\u2014\u02dc\u2122\u0161\u203a\u0153\u009d\u017e\u0178';

  /**
   * Decodes a page as windows-1252, the charset the portal's label "iso-8859-1" means. Some
   * platforms' decoders for that label give plain ISO-8859-1, so the C1 range is mapped here.
   * @param {Uint8Array} input
   * @param {{decode: Function}|null} [decoder] a TextDecoder for "iso-8859-1", when there is one
   */
  function decodeWindows1252(input, decoder) {
    const bytes = asBytes(input);
    const s = decoder ? decoder.decode(bytes) : charText(bytes, bytes.length);
    return s.replace(/[\x80-\x9f]/g, (c) => CP1252[c.charCodeAt(0) - 0x80]);
  }

  function failureText(err) {
    if (err && err.message !== undefined && err.message !== null) return String(err.message);
    return String(err);
  }

  /**
   * The transport of the page: same-origin fetches with the page's cookies.
   * @param {object} [scope] the window (fetch, location, navigator, TextDecoder)
   */
  function browserHttp(scope) {
    const win = scope || root;
    let decoder = null;
    const decode = (bytes) => {
      decoder = decoder || (typeof win.TextDecoder === 'function' ? new win.TextDecoder('iso-8859-1') : null);
      return decodeWindows1252(bytes, decoder);
    };

    async function send(path, fields) {
      const init = { credentials: 'include', redirect: 'follow' };
      if (fields !== undefined && fields !== null) {
        init.method = 'POST';
        init.headers = { 'Content-Type': 'application/x-www-form-urlencoded' };
        init.body = encodeForm(fields);
      } else {
        init.method = 'GET';
      }
      let response;
      try {
        response = await win.fetch(path, init);
      } catch (err) {
        const offline = win.navigator && win.navigator.onLine === false;
        throw new EngineError(offline ? 'OFFLINE' : 'SESSION', failureText(err));
      }
      const finalUrl = text(response.url);
      if (finalUrl) {
        const m = /^[a-z][a-z0-9+.-]*:\/\/([^/?#]*)([^?#]*)/i.exec(finalUrl);
        const authority = m ? m[1].slice(m[1].lastIndexOf('@') + 1).toLowerCase() : '';
        const pageHost = text(win.location && win.location.host).toLowerCase();
        if (!m || authority !== pageHost || /login/i.test(m[2])) throw new EngineError('SESSION', finalUrl);
      }
      if (response.status < 200 || response.status > 299) throw new EngineError('HTTP', String(response.status));
      const bytes = new Uint8Array(await response.arrayBuffer());
      const header = response.headers && response.headers.get ? response.headers.get('content-type') : null;
      const contentType = header ? header.split(';')[0] : '';
      return { bytes, contentType };
    }

    return {
      send,
      get: async (path) => decode((await send(path)).bytes),
      post: async (path, fields) => decode((await send(path, fields || [])).bytes),
      bytes: send,
    };
  }

  function failureNote(err) {
    const code = err && typeof err.code === 'string' ? err.code : '';
    const message = err && err.message !== undefined && err.message !== null ? String(err.message) : '';
    return [code, message].filter(Boolean).join(' ');
  }

  /**
   * A transport that tells `note` about every request: method, path, field names (never values),
   * time, and the size and summary of the answer or the failure.
   * @param {{get?:Function, post?:Function, bytes?:Function}} http
   * @param {(note: object) => void} note
   */
  function traced(http, note) {
    const tell = (n) => {
      try {
        note(n);
      } catch (_ignored) {
        // Noting must never break the request it describes.
      }
    };
    const wrap = (method, path, fields, call, describe) => async () => {
      const started = Date.now();
      const head = { method, path };
      if (fields !== undefined && fields !== null) head.fields = fields.map((f) => text(f[0]));
      try {
        const answer = await call();
        tell(Object.assign(head, { ms: Math.round(Date.now() - started) }, describe(answer)));
        return answer;
      } catch (err) {
        tell(Object.assign(head, { ms: Math.round(Date.now() - started), error: failureNote(err) }));
        throw err;
      }
    };
    const pageNote = (page) => ({ size: text(page).length, page: pageSummary(page) });
    const out = {};
    if (http.get) out.get = (path) => wrap('GET', path, undefined, () => http.get(path), pageNote)();
    if (http.post) {
      out.post = (path, fields) => wrap('POST', path, fields || [], () => http.post(path, fields), pageNote)();
    }
    if (http.bytes) {
      out.bytes = (path, fields) => {
        const given = fields !== undefined && fields !== null;
        const call = () => (given ? http.bytes(path, fields) : http.bytes(path));
        return wrap(given ? 'POST' : 'GET', path, given ? fields : undefined, call, (a) => ({
          size: a && a.bytes ? asBytes(a.bytes).length : 0,
          page: text(a && a.contentType),
        }))();
      };
    }
    return out;
  }

  // ---------------------------------------------------------------------------------------------
  // The engine

  /**
   * The table of operations over a transport.
   * @param {{get:Function, post:Function, bytes:Function}} transport
   * @param {{progress?:(step:object)=>void, cancelled?:()=>boolean, page?:()=>string}} [options]
   */
  function createEngine(transport, options) {
    let http0 = transport;
    let opts = options || {};
    // Also accept one options object carrying the transport as `http`.
    if (transport && transport.http && !transport.get && options === undefined) {
      http0 = transport.http;
      opts = transport;
    }
    const progress = typeof opts.progress === 'function' ? opts.progress : () => {};
    const guard = (fn) => (...args) => {
      if (typeof opts.cancelled === 'function' && opts.cancelled()) {
        return Promise.reject(new EngineError('CANCELLED'));
      }
      return fn(...args);
    };
    const http = {};
    for (const op of ['get', 'post', 'bytes']) {
      if (typeof http0[op] === 'function') http[op] = guard(http0[op].bind(http0));
    }

    // --- search by subject --------------------------------------------------------------------

    async function openSearch(code) {
      const national = [
        ['provincia', 'IT, NAZIONALE'],
        ['tipoPersona', /^\d{11}$/.test(code) ? 'G' : 'F'],
        ['Conferma', 'Conferma'],
      ];
      await http.post(RISULTANZE + '/NuovaRicerca.do', []);
      let page = await http.post(RISULTANZE + '/provincia.do', national);
      if (formOf(page, 'pfCodFiscForm') === null) {
        await http.post('/territorio/Avviso.do', [['accettaDisclaimer', 'accetta']]);
        page = await http.post(RISULTANZE + '/provincia.do', national);
      }
      if (formOf(page, 'pfCodFiscForm') === null) fail('UNEXPECTED_PAGE', pageMessage(page));
    }

    async function risultanzeSearch(payload) {
      const p = payload || {};
      const code = text(p.code).trim().toUpperCase();
      if (!/^(?:[A-Z0-9]{16}|\d{11})$/.test(code)) fail('INVALID_CODE', code);
      const registries = Array.isArray(p.registries) ? p.registries.map(text) : ['F', 'T'];
      const subjects = new Map();
      const properties = [];
      const updatedAt = {};
      for (const registry of registries) {
        await openSearch(code);
        const page = await http.post(RISULTANZE + '/pfCodFisc.do', [
          ['comune', '$,$,$'],
          ['tipoCatasto', registry],
          ['codFisc', code],
        ]);
        updatedAt[registry] = parseUpdatedAt(page);
        for (const subject of parseSubjects(page)) {
          subjects.set(subject.id, subject);
          const provincesPage = await http.post(RISULTANZE + '/ElencoProvincieImmobili.do', [
            ['idSoggSelez', subject.id],
            ['submit', 'Ricerca'],
          ]);
          const provinces = parseProvinces(provincesPage);
          let done = 0;
          for (const province of provinces) {
            const list = await http.post(RISULTANZE + '/SoggettoDaProvincie.do', [
              ['idSoggSelez', subject.id],
              ['codProvincia', province.value],
              ['submit', 'Ricerca'],
            ]);
            const found = parseProperties(list, registry);
            if (found.length === 0) fail('UNEXPECTED_PAGE', province.code + ': ' + pageMessage(list));
            for (const property of found) {
              properties.push(Object.assign(property, {
                provinceCode: province.code,
                provinceName: province.name,
                subjectId: subject.id,
              }));
            }
            done += 1;
            progress({ registry, province: province.name, done, total: provinces.length });
          }
        }
      }
      return { code, subjects: Array.from(subjects.values()), properties, updatedAt };
    }

    // --- SISTER -------------------------------------------------------------------------------

    async function sisterOfficeOptions() {
      const page = await http.post(SISTER + '/AccettaServizio.do', [['scelta', 'Accetta'], ['avanti', 'Avanti']]);
      const options = selectOptions(page, 'codiceUfficio');
      if (options.length) return options;
      const second = await http.get(SISTER + '/SceltaLink.do?tipoRicerca=VCC');
      const found = selectOptions(second, 'codiceUfficio');
      // SISTER always lists offices: a page with none is not its choice of office, and reading
      // it as "no office for this province" would tell the user something false.
      if (!found.length) fail('UNEXPECTED_PAGE', pageDigest(second));
      return found;
    }

    async function sisterSearchForm(officeValue) {
      const attempt = async () => {
        await http.post(SISTER + '/SceltaUfficio.do', [
          ['tiporicerca', ''],
          ['chiaveUtente', ''],
          ['submitted', '1'],
          ['codiceUfficio', officeValue],
          ['email1', ''],
          ['email2', ''],
        ]);
        return http.get(SISTER + '/SceltaLink.do?tipoRicerca=VIMM');
      };
      let page = await attempt();
      let form = formOf(page, 'VisureIMMForm');
      if (form !== null) return form;
      await sisterOfficeOptions();
      page = await attempt();
      form = formOf(page, 'VisureIMMForm');
      if (form === null) fail('UNEXPECTED_PAGE', pageDigest(page));
      return form;
    }

    function municipalityGone(form, selectName, municipalityValue) {
      const codes = selectOptions(form, selectName).filter((o) => o.value).map((o) => o.value.split('#')[0]);
      const code = text(municipalityValue).split('#')[0];
      if (codes.length && !codes.includes(code)) fail('MUNICIPALITY_NOT_FOUND', text(municipalityValue));
    }

    function searchFields(form, officeValue, q) {
      const { urban, sheet } = splitSheet(q.sheet);
      const key = hiddenFields(form).find((f) => f[0] === 'chiaveUtente');
      return [
        ['chiaveUtente', key ? key[1] : ''],
        ['tipoRicerca', 'IMM'],
        ['codiceUfficio', officeValue],
        ['forzaRicerca', '1'],
        ['tipoCatasto', text(q.registry)],
        ['denomComune', text(q.municipality)],
        ['sezione', text(q.section)],
        ['sezUrb', urban],
        ['foglio', sheet],
        ['particella1', text(q.parcel)],
        ['particella2', ''],
        ['subalterno1', text(q.sub)],
        ['submit', 'Ricerca'],
      ];
    }

    async function sisterOffices() {
      return (await sisterOfficeOptions()).map((o) => officeOf(o.value)).filter(Boolean);
    }

    async function sisterMunicipalities(payload) {
      const form = await sisterSearchForm(text((payload || {}).office));
      return selectOptions(form, 'denomComune').filter((o) => o.value !== '').map((o) => municipalityOf(o.value));
    }

    async function sisterUnits(payload) {
      const p = payload || {};
      const office = officeOf(p.office);
      if (!office) fail('OFFICE_NOT_FOUND', text(p.office));
      const form = await sisterSearchForm(office.value);
      municipalityGone(form, 'denomComune', p.municipality);
      const page = await http.post(SISTER + '/RicercaIMM.do', searchFields(form, office.value, p));
      if (p.raw) return page;
      if (formOf(page, 'VisureSceltaIMMForm') === null) {
        if (NOTHING_FOUND.test(pageText(page))) return [];
        const said = portalMessage(page);
        if (said) fail('PORTAL_MESSAGE', said);
        fail('UNEXPECTED_PAGE', pageDigest(page));
      }
      return parseUnits(page, unitContext(p.registry, p.municipality, p.section, office, p.sheet));
    }

    async function sisterOpenOffice(property) {
      const code = text(property.provinceCode);
      const option = (await sisterOfficeOptions()).find((o) => code && o.value.endsWith('-' + code));
      if (!option) fail('OFFICE_NOT_FOUND', code);
      return { office: option.value, form: await sisterSearchForm(option.value) };
    }

    async function sisterFindUnit(opened, property) {
      const options = selectOptions(opened.form, 'denomComune').filter((o) => o.value !== '');
      const mcode = text(property.municipalityCode).trim();
      const chosen = mcode
        ? options.find((o) => o.value.startsWith(mcode + '#'))
        : options.find((o) => o.text === text(property.municipality).trim());
      if (!chosen) fail('MUNICIPALITY_NOT_FOUND', mcode || text(property.municipality));
      const section = mcode && !municipalityOf(chosen.value).hasSections ? '' : text(property.section);
      const page = await http.post(SISTER + '/RicercaIMM.do', searchFields(opened.form, opened.office, {
        registry: property.registry,
        municipality: chosen.value,
        section,
        sheet: property.sheet,
        parcel: property.parcel,
        sub: property.sub,
      }));
      const form = formOf(page, 'VisureSceltaIMMForm');
      const unit = form === null ? null : pickUnit(form, property);
      if (form === null) {
        const said = portalMessage(page);
        if (said && !NOTHING_FOUND.test(said)) fail('PORTAL_MESSAGE', said);
      }
      if (unit === null) fail('PROPERTY_NOT_FOUND', pageMessage(page));
      return { form, unit };
    }

    const listRequests = () => http.get(SISTER + '/SceltaLink.do?tipoRicerca=VVA');

    async function downloadRequest(listPage, request, reused) {
      const form = formOf(listPage, 'AcquistaVisureForm');
      const fields = hiddenFields(form === null ? listPage : form);
      fields.push(['item_selected', request.id], ['submit', 'Visualizza']);
      const answer = await http.bytes(SISTER + '/VisureAcquistate.do', fields);
      const bytes = asBytes(answer && answer.bytes);
      if (bytes.length < 4 || bytes[0] !== 0x25 || bytes[1] !== 0x50 || bytes[2] !== 0x44 || bytes[3] !== 0x46) {
        fail('UNEXPECTED_PAGE', 'PDF');
      }
      return {
        status: 'ok',
        pdfBase64: toBase64(bytes),
        requestId: requestNumber(request.id),
        requestedAt: request.requestedAt,
        reused,
      };
    }

    async function collect(property, kind, before) {
      const seen = new Set((before || []).map(text));
      const page = await listRequests();
      const request = parseRequests(page).find((r) => !seen.has(r.id) && aboutVisura(r, kind, property) && isReady(r));
      if (request) return downloadRequest(page, request, false);
      return { status: 'pending', before: Array.from(before || [], text) };
    }

    const codeGiven = (captcha) => text(captcha).trim() !== '';
    const kindOf = (kind) => (kind === undefined || kind === null ? 'current' : text(kind));

    async function sisterVisura(payload) {
      const p = payload || {};
      const kind = kindOf(p.kind);
      if (!Object.prototype.hasOwnProperty.call(VISURA_BUTTON, kind)) fail('UNKNOWN_KIND', kind);
      const property = p.property || {};
      const captcha = codeGiven(p.captcha) ? text(p.captcha).trim() : null;
      const opened = await sisterOpenOffice(property);
      if (p.reuse !== false && captcha === null) {
        const skip = new Set((Array.isArray(p.skip) ? p.skip : []).map(text));
        const page = await listRequests();
        const request = parseRequests(page)
          .find((r) => aboutVisura(r, kind, property) && isReady(r) && !skip.has(requestNumber(r.id)));
        if (request) return downloadRequest(page, request, true);
      }
      const { form, unit } = await sisterFindUnit(opened, property);
      const wantsCode = inputs(form).some((a) => a.name === 'inCaptchaChars');
      if (wantsCode && captcha === null) {
        return { status: 'captcha', image: await captchaImage(http, SISTER_CAPTCHA), wrong: false };
      }
      const before = parseRequests(await listRequests()).map((r) => r.id);
      const fields = hiddenFields(form);
      fields.push(['visImmSel', unit], ['visura', VISURA_BUTTON[kind]]);
      if (captcha !== null) fields.push(['inCaptchaChars', captcha]);
      const answer = await http.post(SISTER + '/SceltaImmobili.do', fields);
      const low = lowered(answer);
      if (low.indexOf('richiesta acquisita') === -1) {
        if (low.indexOf('codice di sicurezza') !== -1) {
          return { status: 'captcha', image: await captchaImage(http, SISTER_CAPTCHA), wrong: captcha !== null };
        }
        fail('REQUEST_REJECTED', pageMessage(answer));
      }
      return collect(property, kind, before);
    }

    async function sisterCollect(payload) {
      const p = payload || {};
      const property = p.property || {};
      await sisterOpenOffice(property);
      return collect(property, kindOf(p.kind), Array.isArray(p.before) ? p.before : []);
    }

    async function sisterCaptcha() {
      return { image: await captchaImage(http, SISTER_CAPTCHA) };
    }

    async function sisterRequests(payload) {
      const p = payload || {};
      await sisterSearchForm(text(p.office));
      const page = await listRequests();
      return p.raw ? page : parseRequests(page);
    }

    // --- public service -----------------------------------------------------------------------

    const askCode = async (wrong) => ({ status: 'captcha', image: await captchaImage(http, PUBLIC_CAPTCHA), wrong });

    async function publicOpen(officeValue, code) {
      const page = await http.post(PUBLIC + '/captcha', [
        ['lang', 'it'],
        ['outputOk', '/CaptchaAction.do'],
        ['outputErr', '/CaptchaAction.do'],
        ['tipoRicerca', ''],
        ['listacom', officeValue],
        ['inCaptchaChars', text(code).trim()],
      ]);
      return formOf(page, 'CitizenIMMForm');
    }

    async function publicOffices() {
      const page = await http.get(PUBLIC + '/index.do');
      return selectOptions(page, 'listacom').map((o) => officeOf(o.value)).filter(Boolean);
    }

    async function publicMunicipalities(p) {
      const office = officeOf(p.office);
      if (!office) fail('OFFICE_NOT_FOUND', text(p.office));
      if (!codeGiven(p.captcha)) return askCode(false);
      const form = await publicOpen(office.value, p.captcha);
      if (form === null) return askCode(true);
      const municipalities = selectOptions(form, 'comuneCat').filter((o) => o.value !== '')
        .map((o) => municipalityOf(o.value));
      return { status: 'ok', municipalities };
    }

    async function publicUnits(p) {
      const office = officeOf(p.office);
      if (!office) fail('OFFICE_NOT_FOUND', text(p.office));
      const withCode = codeGiven(p.captcha);
      if (withCode) {
        const form = await publicOpen(office.value, p.captcha);
        if (form === null) return askCode(true);
        municipalityGone(form, 'comuneCat', p.municipality);
      }
      const { urban, sheet } = splitSheet(p.sheet);
      let page;
      try {
        page = await http.post(PUBLIC + '/SceltaTipoCatasto.do', [
          ['tipoCatasto', text(p.registry)],
          ['comuneCat', text(p.municipality)],
          ['sezione', text(p.section)],
          ['sezUrb', urban],
          ['foglio', sheet],
          ['particella1', text(p.parcel)],
          ['particella2', ''],
          ['subalterno1', text(p.sub)],
          ['scelta', 'Ricerca'],
        ]);
      } catch (err) {
        // With no office open the service answers with an error status.
        if (!err || err.code !== 'HTTP') throw err;
        page = '';
      }
      const found = publicPage(page);
      const wantCode = text(p.municipality).split('#')[0];
      const right = found !== null && found.office + '-' + office.code === office.value &&
        found.code.toUpperCase() === wantCode.toUpperCase();
      if (!right) {
        if (withCode) fail('UNEXPECTED_PAGE', pageMessage(page));
        return askCode(false);
      }
      return {
        status: 'ok',
        units: parsePublicUnits(page, unitContext(p.registry, p.municipality, p.section, office, p.sheet)),
      };
    }

    async function publicCaptcha() {
      return { image: await captchaImage(http, PUBLIC_CAPTCHA) };
    }

    // The public service needs no sign-in: none of its failures means the reserved area ended.
    const publicService = (op) => async (payload) => {
      try {
        return await op(payload || {});
      } catch (err) {
        if (err && err.code === 'SESSION') throw new EngineError('UNAVAILABLE', err.message);
        throw err;
      }
    };

    async function account() {
      const page = typeof opts.page === 'function' ? opts.page() : '';
      return { code: userCode(text(page)) };
    }

    return Object.freeze({
      account,
      risultanzeSearch,
      sisterOffices,
      sisterMunicipalities,
      sisterUnits,
      sisterVisura,
      sisterCollect,
      sisterCaptcha,
      sisterRequests,
      publicOffices: publicService(publicOffices),
      publicMunicipalities: publicService(publicMunicipalities),
      publicUnits: publicService(publicUnits),
      publicCaptcha: publicService(publicCaptcha),
    });
  }

  // ---------------------------------------------------------------------------------------------
  // Bootstrap in a page

  function agencyDomain(scope) {
    const config = scope.__zolviraEngineConfig;
    const domain = config && typeof config.domain === 'string' ? config.domain.trim().toLowerCase() : '';
    return domain.replace(/^\.+/, '') || DEFAULT_DOMAIN;
  }

  function onAgencyHost(win, domain) {
    const host = text(win.location && win.location.hostname).toLowerCase().replace(/\.$/, '');
    return host !== '' && (host === domain || host.endsWith('.' + domain));
  }

  /** Installs `window.__zolvo` in the top window of an agency page; elsewhere does nothing. */
  function install(win) {
    if (!win || win.window !== win) return false;
    let top;
    try {
      top = win.top;
    } catch (_crossOrigin) {
      return false;
    }
    if (top !== win || win.self !== win) return false;
    if (!onAgencyHost(win, agencyDomain(root))) return false;
    if (win.__zolvo !== undefined) return false; // injected twice into the same page

    const transport = browserHttp(win);
    const cancelled = new Set();

    const report = (command, args) => {
      const shell = win.__zolviraShell;
      if (!shell || typeof shell.invoke !== 'function') {
        if (win.console) win.console.warn('zolvo: no shell bridge for', command);
        return;
      }
      try {
        Promise.resolve(shell.invoke(command, args)).catch((reason) => {
          if (win.console) win.console.warn('zolvo:', command, 'refused:', reason && reason.code ? reason.code : String(reason));
        });
      } catch (err) {
        if (win.console) win.console.warn('zolvo:', command, 'failed:', String(err));
      }
    };

    const documentHtml = () => {
      const doc = win.document;
      return doc && doc.documentElement ? text(doc.documentElement.outerHTML) : '';
    };

    function run(jobId, kind, payload) {
      const key = String(jobId);
      const http = traced(transport, (note) => report('engine_progress', { jobId, step: { request: note } }));
      const engine = createEngine(http, {
        progress: (step) => report('engine_progress', { jobId, step }),
        cancelled: () => cancelled.has(key),
        page: documentHtml,
      });
      Promise.resolve()
        .then(() => {
          const name = text(kind);
          if (!Object.prototype.hasOwnProperty.call(engine, name)) throw new EngineError('UNKNOWN_JOB', name);
          return engine[name](payload === undefined || payload === null ? {} : payload);
        })
        .then(
          (data) => report('engine_result', { jobId, ok: true, data: data === undefined ? null : data }),
          (err) => {
            const code = err && typeof err.code === 'string' && err.code ? err.code : 'ENGINE';
            report('engine_result', { jobId, ok: false, error: { code, message: failureText(err) } });
          },
        )
        .then(() => cancelled.delete(key));
    }

    function cancel(jobId) {
      cancelled.add(String(jobId));
    }

    Object.defineProperty(win, '__zolvo', {
      value: Object.freeze({ run, cancel }),
      writable: false,
      configurable: false,
      enumerable: false,
    });
    return true;
  }

  const exported = {
    createEngine,
    EngineError,
    userCode,
    encodeForm,
    parseSubjects,
    parseProvinces,
    parseProperties,
    parseRequests,
    parseUpdatedAt,
    selectOptions,
    hiddenFields,
    formOf,
    pickUnit,
    parseUnits,
    parsePublicUnits,
    publicPage,
    portalMessage,
    requestMatches,
    textOf,
    traced,
    // Also exported for their own tests and for other transports.
    decodeEntities,
    attributes,
    inputs,
    tableRows,
    cellsByHeader,
    pageMessage,
    pageDigest,
    pageSummary,
    amount,
    toBase64,
    captchaImage,
    browserHttp,
    decodeWindows1252,
    sameNumber,
    splitSheet,
    officeOf,
    municipalityOf,
    aboutVisura,
    ENTITIES,
    NOTHING_FOUND,
    VISURA_BUTTON,
    RISULTANZE,
    SISTER,
    PUBLIC,
  };

  if (typeof module === 'object' && module !== null && typeof module.exports === 'object') {
    module.exports = exported;
  } else if (typeof window === 'object' && window !== null) {
    install(window);
  }
})(typeof globalThis === 'object' ? globalThis : this);
