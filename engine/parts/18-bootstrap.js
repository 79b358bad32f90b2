  // ---------------------------------------------------------------------------------------------
  // Bootstrap in a page

  function agencyDomain(scope) {
    const config = scope.__zolviraEngineConfig;
    const domain = config && typeof config.domain === 'string' ? config.domain.trim().toLowerCase() : '';
    return domain.replace(/^\.+/, '') || DEFAULT_DOMAIN;
  }

  function onAgencyHost(win, domain) {
    const host = text(win.location && win.location.hostname).toLowerCase().replace(/\.$/, '');
    return host !== '' && (host === domain || host.endsWith('.' + domain));
  }

  /** Installs `window.__zolvo` in the top window of an agency page; elsewhere does nothing. */
  function install(win) {
    if (!win || win.window !== win) return false;
    let top;
    try {
      top = win.top;
    } catch (_crossOrigin) {
      return false;
    }
    if (top !== win || win.self !== win) return false;
    if (!onAgencyHost(win, agencyDomain(root))) return false;
    if (win.__zolvo !== undefined) return false; // injected twice into the same page

    const transport = browserHttp(win);
    const cancelled = new Set();

    const report = (command, args) => {
      const shell = win.__zolviraShell;
      if (!shell || typeof shell.invoke !== 'function') {
        if (win.console) win.console.warn('zolvo: no shell bridge for', command);
        return;
      }
      try {
        Promise.resolve(shell.invoke(command, args)).catch((reason) => {
          if (win.console) win.console.warn('zolvo:', command, 'refused:', reason && reason.code ? reason.code : String(reason));
        });
      } catch (err) {
        if (win.console) win.console.warn('zolvo:', command, 'failed:', String(err));
      }
    };

    const documentHtml = () => {
      const doc = win.document;
      return doc && doc.documentElement ? text(doc.documentElement.outerHTML) : '';
    };

    function run(jobId, kind, payload) {
      const key = String(jobId);
      const http = traced(transport, (note) => report('engine_progress', { jobId, step: { request: note } }));
      const engine = createEngine(http, {
        progress: (step) => report('engine_progress', { jobId, step }),
        cancelled: () => cancelled.has(key),
        page: documentHtml,
      });
      Promise.resolve()
        .then(() => {
          const name = text(kind);
          if (!Object.prototype.hasOwnProperty.call(engine, name)) throw new EngineError('UNKNOWN_JOB', name);
          return engine[name](payload === undefined || payload === null ? {} : payload);
        })
        .then(
          (data) => report('engine_result', { jobId, ok: true, data: data === undefined ? null : data }),
          (err) => {
            const code = err && typeof err.code === 'string' && err.code ? err.code : 'ENGINE';
            report('engine_result', { jobId, ok: false, error: { code, message: failureText(err) } });
          },
        )
        .then(() => cancelled.delete(key));
    }

    function cancel(jobId) {
      cancelled.add(String(jobId));
    }

    Object.defineProperty(win, '__zolvo', {
      value: Object.freeze({ run, cancel }),
      writable: false,
      configurable: false,
      enumerable: false,
    });
    return true;
  }

  const exported = {
    createEngine,
    EngineError,
    userCode,
    encodeForm,
    parseSubjects,
    parseProvinces,
    parseProperties,
    parseRequests,
    parseUpdatedAt,
    selectOptions,
    hiddenFields,
    formOf,
    pickUnit,
    nextPage,
    parseUnits,
    parsePublicUnits,
    publicPage,
    portalMessage,
    requestMatches,
    textOf,
    traced,
    // Also exported for their own tests and for other transports.
    decodeEntities,
    attributes,
    inputs,
    tableRows,
    cellsByHeader,
    pageMessage,
    pageDigest,
    pageSummary,
    amount,
    toBase64,
    captchaImage,
    browserHttp,
    decodeWindows1252,
    decodePage,
    sameNumber,
    splitSheet,
    officeOf,
    municipalityOf,
    aboutVisura,
    ENTITIES,
    NOTHING_FOUND,
    VISURA_BUTTON,
    RISULTANZE,
    SISTER,
    PUBLIC,
  };

  if (typeof module === 'object' && module !== null && typeof module.exports === 'object') {
    module.exports = exported;
  } else if (typeof window === 'object' && window !== null) {
    install(window);
  }
})(typeof globalThis === 'object' ? globalThis : this);
