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
      const form = formOf(page, 'CitizenIMMForm');
      if (form !== null) return form;
      // Without the office's form: a wrong code, unless the portal refused with other words.
      const said = portalMessage(page);
      return said && !/codice/i.test(said) ? { refused: said } : null;
    }

    async function publicOffices() {
      const page = await http.get(PUBLIC + '/index.do');
      return officeOptions(page, 'listacom').map((o) => officeOf(o.value)).filter(Boolean);
    }

    async function publicMunicipalities(p) {
      const office = officeOf(p.office);
      if (!office) fail('OFFICE_NOT_FOUND', text(p.office));
      if (!codeGiven(p.captcha)) return askCode(false);
      const form = await publicOpen(office.value, p.captcha);
      if (form === null) return askCode(true);
      if (typeof form === 'object') fail('PORTAL_MESSAGE', form.refused);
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
        if (typeof form === 'object') fail('PORTAL_MESSAGE', form.refused);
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
        units: (await followPages(page, PUBLIC + '/SceltaTipoCatasto.do'))
          .flatMap((one) => parsePublicUnits(one, unitContext(p.registry, p.municipality, p.section, office, p.sheet))),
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

