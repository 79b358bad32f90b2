  // ---------------------------------------------------------------------------------------------
  // Public service: parsers

  /**
   * The office and the municipality's code of a page of results of the public service, or null.
   * @param {string} html
   */
  function publicPage(html) {
    const s = prepared(html);
    const low = lowered(s);
    const valueAt = valueFinder(s, low);
    const nextClose = { b: finder(low, '</b', true), strong: finder(low, '</strong', true) };
    const tagEnd = tagEndFinder(s);
    // The value after a label: the text of a bold element, or with `plain` the text up to a tag.
    const valueAfter = (i, plain, names) => {
      const j = valueAt(i, true);
      if (j === -1) return null;
      for (const name of names) {
        if (!low.startsWith('<' + name, j) || isNameCode(low.charCodeAt(j + 1 + name.length))) continue;
        const gt = tagEnd(j);
        if (gt === -1) return null;
        const close = nextClose[name](gt + 1);
        return close === -1 ? null : s.slice(gt + 1, close);
      }
      if (!plain) return null;
      const lt = s.indexOf('<', j);
      return s.slice(j, lt === -1 ? s.length : lt);
    };
    const labelled = (label, plain, names, accept) => {
      for (let from = 0; ;) {
        const at = low.indexOf(label, from);
        if (at === -1) return null;
        from = at + label.length;
        const body = valueAfter(at + label.length, plain, names);
        if (body === null) continue;
        const value = accept(body);
        if (value !== null) return value;
      }
    };
    const office = labelled('ufficio provinciale di:', false, ['b', 'strong'], (body) => textOf(body));
    if (office === null) return null;
    // The portal writes the municipality's code in a strong element.
    const code = labelled('codice:', false, ['strong'], (body) => {
      const t = decodeEntities(body).trim();
      return /^[A-Za-z0-9]+$/.test(t) && t.length <= 8 ? t : null;
    });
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
    const model = tableModel(html);
    const ctx = context || {};
    let table = model.tables.find((t) => quotedAttribute(t.tag, 'id') === 'elencoPregeo');
    if (!table) return [];
    const { columns, dataRows } = tableLayout(model, table);
    const titles = columns.map((c) => c.leaf);
    const land = text(ctx.registry) === 'T';
    const wholeParcel = !land && !columns.some((c) => c.leaf.startsWith('categoria') || c.whole.startsWith('categoria'));
    const find = titleIndex(columns);
    if (dataRows.length && (find(['particella']) === -1 || (!ctx.sheetLabel && find(['foglio']) === -1))) {
      fail('UNEXPECTED_PAGE', pageDigest(html));
    }
    const out = [];
    for (const row of dataRows) {
      if (notARecord(model, row, titles.length)) continue;
      const read = cellReader(find, model, row);
      if (!read.hasData || read('particella') === '') continue;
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

