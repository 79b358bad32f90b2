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
  /**
   * The end (the index of its greater-than sign) of the tag that starts at `start`, or -1. A
   * greater-than sign inside a quoted attribute value does not end the tag; a value whose quote
   * never closes ends at the next greater-than sign. Every quote is looked at once per page.
   */
  function tagEndFinder(s) {
    const nextGt = finder(s, '>', false);
    const nextQuote = { '"': finder(s, '"', false), "'": finder(s, "'", false) };
    const known = new Map();
    return (start) => {
      const seen = [];
      let i = start + 1;
      let result;
      for (;;) {
        const gt = nextGt(i);
        if (gt === -1) {
          result = -1;
          break;
        }
        const dq = nextQuote['"'](i);
        const sq = nextQuote["'"](i);
        let q = dq !== -1 && dq < gt ? dq : -1;
        if (sq !== -1 && sq < gt && (q === -1 || sq < q)) q = sq;
        if (q === -1) {
          result = gt;
          break;
        }
        if (known.has(q)) {
          result = known.get(q);
          break;
        }
        seen.push(q);
        let b = q - 1;
        while (b > start && isBlankCode(s.charCodeAt(b))) b -= 1;
        if (s.charCodeAt(b) !== 61 /* = */) {
          i = q + 1;
          continue;
        }
        const close = nextQuote[s[q]](q + 1);
        if (close === -1) {
          result = gt;
          break;
        }
        i = close + 1;
      }
      for (const q of seen) known.set(q, result);
      return result;
    };
  }

  let preparedIn = null;
  let preparedOut = '';

  /**
   * The page with every comment, and the content of every script and style element, blanked to
   * spaces of the same length: offsets stay those of the page, and nothing in a comment is read.
   */
  function prepared(html) {
    const s = text(html);
    if (s === preparedIn) return preparedOut;
    let out = s;
    if (s.indexOf('<!--') !== -1 || /<(?:script|style)\b/i.test(s)) {
      const low = lowered(s);
      const parts = [];
      let at = 0;
      let from = 0;
      const nextComment = finder(low, '<!--', false);
      const nextScript = finder(low, '<script', true);
      const nextStyle = finder(low, '<style', true);
      const nextGt = finder(low, '>', false);
      const closers = { script: finder(low, '</script', true), style: finder(low, '</style', true) };
      for (;;) {
        const c = nextComment(from);
        const sc = nextScript(from);
        const st = nextStyle(from);
        let first = -1;
        let kind = '';
        for (const [pos, k] of [[c, 'comment'], [sc, 'script'], [st, 'style']]) {
          if (pos !== -1 && (first === -1 || pos < first)) {
            first = pos;
            kind = k;
          }
        }
        if (first === -1) break;
        let blankFrom;
        let blankTo;
        if (kind === 'comment') {
          const close = low.indexOf('-->', first + 4);
          if (close === -1) break;
          blankFrom = first;
          blankTo = close + 3;
        } else {
          const gt = nextGt(first);
          if (gt === -1) break;
          const close = closers[kind](gt + 1);
          if (close === -1) break;
          blankFrom = gt + 1;
          blankTo = close;
        }
        parts.push(s.slice(at, blankFrom), ' '.repeat(blankTo - blankFrom));
        at = blankTo;
        from = Math.max(blankTo, first + 1);
      }
      parts.push(s.slice(at));
      out = parts.join('');
    }
    preparedIn = s;
    preparedOut = out;
    return out;
  }

  /**
   * Every element `name` from its start tag through its closing tag, in page order, without
   * overlap. With `nested`, elements of the same name inside it are counted, so that a layout
   * table or a box inside a box does not end it early. `accept(startTag)` may refuse a start
   * tag, and scanning goes on right after it.
   * @returns {{start:number, open:number, close:number, end:number}[]} offsets: start tag, its end,
   *   the closing tag, the end of the closing tag
   */
  function elements(html, low, name, accept, limit, nested) {
    const out = [];
    const nextOpen = finder(low, '<' + name, true);
    const nextClose = finder(low, '</' + name, true);
    const tagEnd = tagEndFinder(html);
    const nextGt = finder(low, '>', false);
    let unbalanced = false;
    let from = 0;
    for (;;) {
      const start = nextOpen(from);
      if (start === -1) break;
      const gt = tagEnd(start);
      if (gt === -1) break;
      const open = gt + 1;
      if (accept && !accept(html.slice(start, open))) {
        from = open;
        continue;
      }
      let close = nextClose(open);
      if (close === -1) break;
      if (nested && !unbalanced) {
        let depth = 1;
        let at = open;
        let inner = nextOpen(at);
        let shut = close;
        for (;;) {
          if (shut === -1) {
            unbalanced = true;
            break;
          }
          if (inner !== -1 && inner < shut) {
            depth += 1;
            at = inner + 1;
            inner = nextOpen(at);
            continue;
          }
          depth -= 1;
          if (depth === 0) {
            close = shut;
            break;
          }
          at = shut + 1;
          shut = nextClose(at);
          if (inner !== -1 && inner < at) inner = nextOpen(at);
        }
      }
      const closeGt = nextGt(close);
      const end = closeGt === -1 ? html.length : closeGt + 1;
      out.push({ start, open, close, end });
      if (limit && out.length >= limit) break;
      from = end;
    }
    return out;
  }

  /** Every start tag `<name ...>` (whole word) through its end, in page order. */
  function startTags(html, low, name) {
    const out = [];
    const nextOpen = finder(low, '<' + name, true);
    const tagEnd = tagEndFinder(html);
    let from = 0;
    for (;;) {
      const start = nextOpen(from);
      if (start === -1) break;
      const gt = tagEnd(start);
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

  /** Whether a start tag carries `attr` with this value (in any quotes or none, case ignored). */
  function hasQuotedAttribute(tag, attr, value) {
    const want = lowered(text(value));
    let found = false;
    scanAttributes(tag, (name, raw) => {
      if (!found && lowered(name) === attr && lowered(decodeEntities(raw)) === want) found = true;
    });
    return found;
  }

  /** The decoded value of `attr` (the last one), in any quotes or none, or null. */
  function quotedAttribute(tag, attr) {
    let found = null;
    scanAttributes(tag, (name, raw) => {
      if (lowered(name) === attr) found = decodeEntities(raw);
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

