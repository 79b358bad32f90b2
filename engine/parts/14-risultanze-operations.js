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

