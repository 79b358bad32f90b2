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
    const t = pageText(contentBlock(html));
    const at = fromLastMark(t, ['Riepilogo', "PROPRIETA'"]);
    return t.slice(at, at + 300);
  }

  const CONTENT_IDS = ['contenuto', 'content', 'corpo', 'main'];

  /** The page's content block (the element with the id contenuto, content…), past header and menu; else the page. */
  function contentBlock(html) {
    const s = prepared(html);
    const low = lowered(s);
    for (const id of CONTENT_IDS) {
      if (low.indexOf(id) === -1) continue;
      const tag = tagsHolding(s, low, id).find(([a, b]) => lowered(text(quotedAttribute(s.slice(a, b), 'id'))) === id);
      if (!tag) continue;
      let e = tag[0] + 1;
      while (e < low.length && isAlnumCode(low.charCodeAt(e))) e += 1;
      const name = low.slice(tag[0] + 1, e);
      const found = elements(s.slice(tag[0]), low.slice(tag[0]), name, null, 1, true);
      return found.length ? text(html).slice(tag[0], tag[0] + found[0].end) : text(html).slice(tag[0]);
    }
    return text(html);
  }

  /**
   * The portal's own error blocks (`div` with a class holding "errore"), up to 400 characters.
   * @param {string} html
   */
  function portalMessage(html) {
    const s = prepared(html);
    const low = lowered(s);
    const accept = (tag) => {
      const cls = quotedAttribute(tag, 'class');
      return cls !== null && ERROR_CLASS.test(cls);
    };
    const found = [];
    // Error blocks may be any element: look at each element name that carries such a class.
    const names = new Set();
    const nextError = finder(low, 'error', false);
    const tagEnd = tagEndFinder(s);
    for (let lt = low.indexOf('<'); lt !== -1;) {
      const gt = tagEnd(lt);
      if (gt === -1) break;
      const hit = nextError(lt);
      if (hit === -1) break;
      if (hit < gt) {
        let e = lt + 1;
        while (e < low.length && isAlnumCode(low.charCodeAt(e))) e += 1;
        if (e > lt + 1 && accept(s.slice(lt, gt + 1))) names.add(low.slice(lt + 1, e));
      }
      lt = low.indexOf('<', hit < gt ? gt + 1 : Math.max(gt + 1, low.lastIndexOf('<', hit)));
    }
    for (const name of names) {
      for (const e of elements(s, low, name, accept, 0, true)) found.push(e);
    }
    found.sort((a, b) => a.start - b.start);
    const texts = [];
    let until = -1;
    for (const e of found) {
      if (e.start < until) continue; // a block inside a block already read
      until = e.end;
      const t = textOf(s.slice(e.open, e.close));
      if (t) texts.push(t);
    }
    return texts.join(' ').slice(0, 400);
  }

  // The portal's error blocks: errore, errori, boxErrore, msgErrore, errore_txt, in any case.
  const ERROR_CLASS = /error[ei]/i;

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
   * The options of the select of offices: the one named so, else the select whose options are
   * offices ("… Territorio-XX").
   */
  function officeOptions(html, name) {
    return officeSelect(html, name).options;
  }

  /** The select of offices and the name its form sends it under. */
  function officeSelect(html, name) {
    const named = selectOptions(html, name);
    if (named.some((o) => officeOf(o.value))) return { name, options: named };
    const s = prepared(html);
    const low = lowered(s);
    for (const e of elements(s, low, 'select')) {
      const options = optionsWithin(s, low, e);
      if (options.some((o) => officeOf(o.value))) {
        return { name: text(attributes(s.slice(e.start, e.open)).name) || name, options };
      }
    }
    return { name, options: named };
  }

  /** The page's text without its title, menus and header, where a "nothing found" may stand. */
  function contentText(html) {
    const s = prepared(html);
    const low = lowered(s);
    const body = low.indexOf('<body');
    return pageText(dropElements(dropElements(body === -1 ? s : s.slice(body), 'title'), 'ul'));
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

  /** The start and end of every tag whose text holds `needle` (lower case), in page order. */
  function tagsHolding(s, low, needle) {
    const out = [];
    const nextHit = finder(low, needle, false);
    const tagEnd = tagEndFinder(s);
    let lt = low.indexOf('<');
    while (lt !== -1) {
      const gt = tagEnd(lt);
      if (gt === -1) break;
      const hit = nextHit(lt);
      if (hit === -1) break;
      if (hit < gt) {
        out.push([lt, gt + 1]);
        lt = low.indexOf('<', gt + 1);
      } else {
        // Skip to the last tag start before the next hit: tags between hold no needle.
        const before = low.lastIndexOf('<', hit);
        lt = before > lt ? before : low.indexOf('<', gt + 1);
      }
    }
    return out;
  }

  /**
   * The fiscal code or VAT number shown in the header of the reserved area, upper case, or null:
   * in the element with the id user-info, the first bold text that is such a code.
   * @param {string} html
   */
  function userCode(html) {
    const s = prepared(html);
    const low = lowered(s);
    const found = tagsHolding(s, low, 'user-info').find(([a, b]) => quotedAttribute(s.slice(a, b), 'id') === 'user-info');
    if (!found) return null;
    const headerStart = found[1];
    const close = finder(low, '</p', true)(headerStart);
    if (close === -1) return null;
    const header = s.slice(headerStart, close);
    const hlow = lowered(header);
    for (const name of ['strong', 'b']) {
      for (const e of elements(header, hlow, name)) {
        const content = textOf(header.slice(e.open, e.close));
        if (/^(?:[A-Za-z0-9]{16}|\d{11})$/.test(content)) return content.toUpperCase();
      }
    }
    return null;
  }

  /**
   * The amount written after "Euro:" as the portal writes it ("5.906,30"), or empty.
   * @param {string} value
   */
  function amount(value) {
    const s = text(value);
    let from = 0;
    for (;;) {
      const euro = s.indexOf('Euro', from);
      const sign = s.indexOf('\u20ac', from);
      const at = euro === -1 ? sign : sign === -1 ? euro : Math.min(euro, sign);
      if (at === -1) return '';
      let i = at + (at === sign ? 1 : 4);
      if (at !== sign && s[i] === ':') i += 1;
      i = skipBlanks(s, i);
      const start = i;
      while (i < s.length && /[\d.,]/.test(s[i])) i += 1;
      if (i > start) return s.slice(start, i);
      from = at + 1;
    }
  }

