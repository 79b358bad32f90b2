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
      const first = ref.charCodeAt(0);
      if (ch !== undefined) return first >= 65 && first <= 90 ? ch.toUpperCase() : ch;
      // Any other name of the HTML table, as a browser reads it (names there are case-sensitive).
      const named = namedReference(ref);
      return named === undefined ? whole : named;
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
    const tagEnd = tagEndFinder(s);
    let at = 0;
    for (;;) {
      const lt = s.indexOf('<', at);
      if (lt === -1) break;
      const gt = tagEnd(lt);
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
    const s = prepared(html);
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
    const s = prepared(html);
    const found = elements(s, lowered(s), 'form', (tag) => hasQuotedAttribute(tag, 'name', name), 1, true);
    return found.length ? text(html).slice(found[0].start, found[0].end) : null;
  }

  /**
   * The options of the first select named `name`: `{value, text}` each; closing option tags are
   * optional. A missing select gives an empty list.
   * @param {string} html
   * @param {string} name
   */
  function selectOptions(html, name) {
    const s = prepared(html);
    const low = lowered(s);
    const found = elements(s, low, 'select', (tag) => hasQuotedAttribute(tag, 'name', name), 1);
    if (!found.length) return [];
    return optionsWithin(s, low, found[0]);
  }

  /** The options between a select's start tag and its closing tag. */
  function optionsWithin(s, low, select) {
    const { open, close } = select;
    const nextOption = finder(low, '<option', true);
    const nextOptionClose = finder(low, '</option', true);
    const tagEnd = tagEndFinder(s);
    const out = [];
    let from = open;
    for (;;) {
      const start = nextOption(from);
      if (start === -1 || start >= close) break;
      const gt = tagEnd(start);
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
    const model = tableModel(html);
    const rows = [];
    for (const table of model.tables) for (const row of table.rows) if (row.tag) rows.push(row);
    rows.sort((a, b) => a.start - b.start);
    return rows.map((row) => model.raw.slice(row.start, row.end));
  }

  /** Every row of every table with its model, in page order. */
  function modelRows(model) {
    const rows = [];
    for (const table of model.tables) for (const row of table.rows) rows.push(row);
    return rows.sort((a, b) => a.start - b.start);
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
    const model = tableModel(row);
    const first = modelRows(model)[0];
    return first ? headedCells(model, first) : Object.create(null);
  }

  /** A row's td cells by their `headers` attribute, lower case: the whole value and each id in it. */
  function headedCells(model, row) {
    const out = Object.create(null);
    for (const cell of row.cells) {
      if (cell.name !== 'td') continue;
      const key = lowered(text(attributes(cell.tag).headers)).trim();
      if (!key) continue;
      const value = cellText(model, cell);
      out[key] = value;
      const ids = key.split(/\s+/);
      if (ids.length > 1) for (const id of ids) out[id] = value;
    }
    return out;
  }

