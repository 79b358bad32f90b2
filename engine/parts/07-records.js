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
      // A surface under a grouped heading comes in three columns: hectares, ares, centiares.
      unit.area = read.exactly('ha') !== '' || read.exactly('are') !== ''
        ? (read.exactly('ha').trim() + pad2(read.exactly('are')) + pad2(read.exactly('ca'))).replace(/\D+/g, '').replace(/^0+/, '')
        : read('superficie', 'ha are ca').replace(/\D+/g, '');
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

