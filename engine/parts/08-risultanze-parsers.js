  // ---------------------------------------------------------------------------------------------
  // Search by subject: parsers

  /**
   * The subjects of a page of the search by subject.
   * @param {string} html
   */
  function parseSubjects(html) {
    const out = [];
    const model = tableModel(html);
    for (const row of modelRows(model)) {
      const id = rowValue(row, 'idSoggSelez');
      if (id === null) continue;
      const cells = headedCells(model, row);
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
      } else if (present.length < 3) {
        // A choice without the cells that name its subject: reading it would give an empty record.
        fail('UNEXPECTED_PAGE', pageDigest(html));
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
    for (const row of modelRows(tableModel(html))) {
      const value = rowValue(row, 'codProvincia');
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
    const model = tableModel(html);
    for (const row of modelRows(model)) {
      const c = headedCells(model, row);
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
   * A reader of the value that follows a label: blanks, no-break spaces and a few tags (the end of
   * the label's element, the next cell, a span) are passed over, up to the first text or, with
   * `bold`, the first b or strong start tag. Answers its index, or -1. Labels that share one
   * far-away tag end are read past it once.
   */
  function valueFinder(s, low) {
    const tagEnd = tagEndFinder(s);
    const after = new Map();
    const isTag = (i, name) => low.startsWith('<' + name, i) && !isNameCode(low.charCodeAt(i + 1 + name.length));
    return (i, bold) => {
      const passed = [];
      let result = -1;
      for (let tags = 0; ; ) {
        if (after.has(i)) {
          result = after.get(i);
          break;
        }
        passed.push(i);
        const j = skipBlanks(s, i);
        if (low.startsWith('&nbsp;', j) || low.startsWith('&#160;', j)) {
          i = j + 6;
          continue;
        }
        if (s[j] !== '<' || tags >= 8 || (bold && (isTag(j, 'b') || isTag(j, 'strong')))) {
          result = s[j] === '<' && tags >= 8 && !bold ? -1 : j;
          break;
        }
        const gt = tagEnd(j);
        if (gt === -1) break;
        i = gt + 1;
        tags += 1;
      }
      for (const at of passed) after.set(at, result);
      return result;
    };
  }

  /**
   * The date of the last update of the register ("Ult.Aggiornamento: <span>dd/mm/yyyy", the label
   * and the date in one element or in two cells), or empty.
   * @param {string} html
   */
  function parseUpdatedAt(html) {
    const s = prepared(html);
    const mark = 'Ult.Aggiornamento:';
    const valueAt = valueFinder(s, lowered(s));
    let from = 0;
    for (;;) {
      const at = s.indexOf(mark, from);
      if (at === -1) return '';
      from = at + 1;
      const j = valueAt(at + mark.length, false);
      if (j === -1) continue;
      let e = j;
      while (e < s.length && /[\d/]/.test(s[e])) e += 1;
      if (e > j) return s.slice(j, e);
    }
  }

