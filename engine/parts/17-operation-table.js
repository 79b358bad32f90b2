    async function account() {
      const page = typeof opts.page === 'function' ? opts.page() : '';
      return { code: userCode(text(page)) };
    }

    return Object.freeze({
      account,
      risultanzeSearch,
      sisterOffices,
      sisterMunicipalities,
      sisterUnits,
      sisterVisura,
      sisterCollect,
      sisterCaptcha,
      sisterRequests,
      publicOffices: publicService(publicOffices),
      publicMunicipalities: publicService(publicMunicipalities),
      publicUnits: publicService(publicUnits),
      publicCaptcha: publicService(publicCaptcha),
    });
  }

