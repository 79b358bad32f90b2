  // ---------------------------------------------------------------------------------------------
  // SISTER: parsers

  /**
   * The units of a SISTER search: the table after "Elenco Immobili", rows with a choice visImmSel.
   * @param {string} html
   * @param {{registry:string, municipality:string, section:string, provinceCode:string,
   *   provinceName:string, sheetLabel:string}} context
   */
  function parseUnits(html, context) {
    const model = tableModel(html);
    // The list is the table of the choice buttons, not a layout table around a hidden copy of one.
    const choices = model.inputs.filter((i) => inputAttributes(i).name === 'visImmSel' && i.row);
    const holder = choices.find((i) => lowered(text(inputAttributes(i).type)) !== 'hidden') || choices[0];
    if (!holder) return [];
    const table = holder.table;
    const { columns, dataRows } = tableLayout(model, table);
    const find = titleIndex(columns);
    const ctx = context || {};
    if (find(['particella']) === -1 || (!ctx.sheetLabel && find(['foglio']) === -1)) {
      fail('UNEXPECTED_PAGE', pageDigest(html));
    }
    const out = [];
    for (const row of dataRows) {
      if (!row.inputs.some((i) => inputAttributes(i).name === 'visImmSel' && lowered(text(inputAttributes(i).type)) !== 'hidden')) {
        continue;
      }
      out.push(unitOf(cellReader(find, model, row), ctx));
    }
    return out;
  }

  /**
   * The requests of the last days: rows with a choice item_selected.
   * @param {string} html
   */
  function parseRequests(html) {
    const model = tableModel(html);
    const out = [];
    const layouts = new Map();
    for (const row of modelRows(model)) {
      const id = rowValue(row, 'item_selected');
      if (id === null) continue;
      let layout = layouts.get(row.table);
      if (!layout) {
        const { columns } = tableLayout(model, row.table || model.tables[0]);
        const find = titleIndex(columns);
        const at = { requestedAt: find(['data']), subject: find(['oggetto', 'descrizione']), status: find(['stato']) };
        // Without headings the portal's order holds: choice, date, subject, state.
        if (columns.length === 0) layout = { requestedAt: 1, subject: 2, status: 3 };
        else if (at.requestedAt === -1 || at.subject === -1 || at.status === -1) fail('UNEXPECTED_PAGE', pageDigest(html));
        else layout = at;
        layouts.set(row.table, layout);
      }
      const { values } = placedCells(model, row);
      out.push({
        id,
        requestedAt: text(values[layout.requestedAt]),
        subject: text(values[layout.subject]),
        status: text(values[layout.status]),
      });
    }
    return out;
  }

  /**
   * The choice value of the one unit of a form of units that fits the property, or null.
   * @param {string} form
   * @param {{sub?:string}} property
   */
  function pickUnit(form, property) {
    const kept = fittingUnits(form, property);
    return kept.length === 1 ? kept[0] : null;
  }

  /** The distinct choice values of a form of units whose sub is the property's and that still exist. */
  function fittingUnits(form, property) {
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
    return kept;
  }

  const sameName = (a, b) => text(a).trim().toUpperCase() === text(b).trim().toUpperCase();

  const SUBJECT_LABELS = ['SEZ.URB.', 'SEZ.', 'FG.', 'PART.', 'SUB.'];

  /**
   * The parts of a request's subject, read token by token: "IMMOBILE: [SEZ. A] [SEZ.URB. CHI] FG.
   * 261 PART. 92 [SUB. 7] DI MILANO [(MI)]" or "MAPPA: PADOVA(PD) [SEZ. …] FG. 87 PART. 142".
   * Null when a label comes twice or a value is missing: such a subject names no one property.
   */
  function subjectParts(subject) {
    const tokens = text(subject).replace(/\(/g, ' (').split(/\s+/).filter(Boolean);
    const parts = { head: '', name: '', province: '', map: false };
    let i = 0;
    if (tokens.length && /:$/.test(tokens[0])) {
      parts.head = tokens[0].toUpperCase();
      i = 1;
    } else if (tokens.length > 1 && tokens[1] === ':') {
      parts.head = tokens[0].toUpperCase() + ':';
      i = 2;
    }
    parts.map = parts.head === 'MAPPA:';
    if (parts.map) {
      const name = [];
      while (i < tokens.length && !/^\([A-Za-z]{2}\)$/.test(tokens[i])) {
        if (SUBJECT_LABELS.some((l) => tokens[i].toUpperCase().startsWith(l))) return null;
        name.push(tokens[i]);
        i += 1;
      }
      if (i === tokens.length || !name.length) return null;
      parts.name = name.join(' ');
      parts.province = tokens[i].slice(1, 3).toUpperCase();
      i += 1;
    }
    for (; i < tokens.length; i += 1) {
      const up = tokens[i].toUpperCase();
      if (!parts.map && up === 'DI') {
        let rest = tokens.slice(i + 1);
        const last = rest[rest.length - 1];
        if (rest.length > 1 && /^\([A-Za-z]{2}\)$/.test(last)) {
          parts.province = last.slice(1, 3).toUpperCase();
          rest = rest.slice(0, -1);
        }
        parts.name = rest.join(' ');
        break;
      }
      const label = SUBJECT_LABELS.find((l) => up.startsWith(l));
      if (!label || label in parts) return null;
      let value = tokens[i].slice(label.length);
      if (value === '') {
        i += 1;
        value = tokens[i];
        if (value === undefined || SUBJECT_LABELS.some((l) => value.toUpperCase().startsWith(l))) return null;
      }
      parts[label] = value;
    }
    if (!parts.name || parts['FG.'] === undefined || parts['PART.'] === undefined) return null;
    if (parts.map && parts['SUB.'] !== undefined) return null;
    return parts;
  }

  /**
   * Whether a request of the last days is about a property (maps: about its parcel): the same
   * municipality (its province, when written, the property's), sheet, parcel and sub, and the
   * same census and urban sections, so that a request of another section is never taken.
   * @param {{subject:string}} request
   * @param {{municipality?:string, provinceCode?:string, section?:string, sheet?:string, parcel?:string, sub?:string}} property
   */
  function requestMatches(request, property, named) {
    const parts = subjectParts(request && request.subject);
    if (parts === null) return false;
    const p = property || {};
    const where = splitSheet(p.sheet);
    const province = text(p.provinceCode).trim().toUpperCase();
    if (!sameName(parts.name, p.municipality)) return false;
    if (parts.province && province && parts.province !== province) return false;
    // A request is reused only when its subject names the property's sections; the one just sent,
    // told by being new, may leave them out (`named` false) but never names others.
    const section = text(parts['SEZ.']);
    if (!(named === false && section === '') && !sameName(section, text(p.section))) return false;
    // The land registry, where maps are drawn, has no urban sections: a map names one only if any.
    const urban = text(parts['SEZ.URB.']);
    if (!((parts.map || named === false) && urban === '') && !sameName(urban, where.urban)) return false;
    if (sameNumber(parts['FG.']) !== sameNumber(where.sheet) || sameNumber(parts['PART.']) !== sameNumber(p.parcel)) {
      return false;
    }
    return parts.map || sameNumber(parts['SUB.']) === sameNumber(p.sub);
  }

  /** Whether a request is a visura of this kind for this property. */
  function aboutVisura(request, kind, property, named) {
    const subject = text(request.subject);
    const isMap = /^\s*MAPPA/i.test(subject);
    if (isMap !== (kind === 'map')) return false;
    if (!requestMatches(request, property, named)) return false;
    if (isMap) return true;
    if (/^\s*STOR/i.test(subject)) return kind === 'historySummary' || kind === 'historyFull';
    return kind === 'current';
  }

  const isReady = (request) => /Disponibile|Prelevata/i.test(text(request.status));
  const requestNumber = (id) => text(id).split('#')[0];

