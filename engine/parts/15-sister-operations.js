    // --- SISTER -------------------------------------------------------------------------------

    // The name under which the choice of an office is sent: that of the select the portal shows.
    let officeField = 'codiceUfficio';

    async function sisterOfficeOptions() {
      const page = await http.post(SISTER + '/AccettaServizio.do', [['scelta', 'Accetta'], ['avanti', 'Avanti']]);
      let select = officeSelect(page, 'codiceUfficio');
      if (select.options.length) {
        officeField = select.name;
        return select.options;
      }
      const second = await http.get(SISTER + '/SceltaLink.do?tipoRicerca=VCC');
      select = officeSelect(second, 'codiceUfficio');
      officeField = select.name;
      const found = select.options;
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
          [officeField, officeValue],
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
        // The portal's own words first: a block or a limit reached is never an empty list.
        const said = portalMessage(page);
        if (said && !NOTHING_FOUND.test(said)) fail('PORTAL_MESSAGE', said);
        if (said || NOTHING_FOUND.test(contentText(page))) return [];
        fail('UNEXPECTED_PAGE', pageDigest(page));
      }
      const ctx = unitContext(p.registry, p.municipality, p.section, office, p.sheet);
      const pages = await followPages(page, SISTER + '/RicercaIMM.do');
      return pages.flatMap((one) => parseUnits(one, ctx));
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
      let form = formOf(page, 'VisureSceltaIMMForm');
      let unit = null;
      if (form !== null) {
        // The unit may be on any page of the list; it must be the only one that fits on all of them.
        const fitting = new Map();
        for (const one of await followPages(page, SISTER + '/RicercaIMM.do')) {
          const f = formOf(one, 'VisureSceltaIMMForm');
          if (f !== null) for (const v of fittingUnits(f, property)) if (!fitting.has(v)) fitting.set(v, f);
        }
        if (fitting.size === 1) [[unit, form]] = fitting;
      }
      if (form === null) {
        const said = portalMessage(page);
        if (said && !NOTHING_FOUND.test(said)) fail('PORTAL_MESSAGE', said);
      }
      if (unit === null) fail('PROPERTY_NOT_FOUND', pageMessage(page));
      return { form, unit };
    }

    // A paged list is followed to its end; past a sane bound it is refused, not cut short.
    const MAX_PAGES = 50;

    async function followPages(first, from) {
      const pages = [first];
      const seen = new Set([from]);
      let current = first;
      let path = from;
      for (;;) {
        const next = nextPage(current, path);
        if (next === null) return pages;
        const key = next.path + (next.fields ? '\n' + encodeForm(next.fields) : '');
        if (seen.has(key)) return pages;
        if (pages.length >= MAX_PAGES) fail('LIST_TOO_LONG', next.path);
        seen.add(key);
        current = next.fields ? await http.post(next.path, next.fields) : await http.get(next.path);
        path = next.path;
        pages.push(current);
      }
    }

    const REQUESTS = SISTER + '/SceltaLink.do?tipoRicerca=VVA';

    /** The requests of the last days, from every page of the list, each with the page it is on. */
    async function listRequests() {
      const pages = await followPages(await http.get(REQUESTS), REQUESTS);
      const listed = [];
      for (const page of pages) for (const request of parseRequests(page)) listed.push({ request, page });
      return { pages, listed };
    }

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
      const { listed } = await listRequests();
      const found = listed.find(({ request: r }) => !seen.has(r.id) && aboutVisura(r, kind, property, false) && isReady(r));
      if (found) return downloadRequest(found.page, found.request, false);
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
        const { listed } = await listRequests();
        const found = listed
          .find(({ request: r }) => aboutVisura(r, kind, property) && isReady(r) && !skip.has(requestNumber(r.id)));
        if (found) return downloadRequest(found.page, found.request, true);
      }
      const { form, unit } = await sisterFindUnit(opened, property);
      const wantsCode = inputs(form).some((a) => a.name === 'inCaptchaChars');
      if (wantsCode && captcha === null) {
        return { status: 'captcha', image: await captchaImage(http, SISTER_CAPTCHA), wrong: false };
      }
      const before = (await listRequests()).listed.map((l) => l.request.id);
      // The form repeats the selected choice in a hidden field: send only the unit asked, once.
      const fields = hiddenFields(form).filter((f) => f[0] !== 'visImmSel');
      fields.push(['visImmSel', unit], ['visura', VISURA_BUTTON[kind]]);
      if (captcha !== null) fields.push(['inCaptchaChars', captcha]);
      const answer = await http.post(SISTER + '/SceltaImmobili.do', fields);
      const low = lowered(answer);
      if (low.indexOf('richiesta acquisita') === -1) {
        // A wrong code is a page that asks for the code again; a refusal shown beside it is that refusal.
        const said = portalMessage(answer);
        if (said && !/codice/i.test(said)) fail('REQUEST_REJECTED', said);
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
      const { pages, listed } = await listRequests();
      return p.raw ? pages.join('\n') : listed.map((l) => l.request);
    }

