  // ---------------------------------------------------------------------------------------------
  // Pages of the session that are no answer to the request

  const LOCKED = /utente\s+gi(?:a'|\u00e0|a)\s+in\s+sessione|sessione\s+(?:di\s+lavoro\s+)?(?:gi(?:a'|\u00e0)\s+)?(?:aperta|attiva)\s+(?:su|da)\s+un\W?altr/i;

  /** The portal admits one session per user: another one open is a failure of its own. */
  function lockedSession(page) {
    const low = lowered(text(page));
    if (low.indexOf('sessione') === -1) return;
    const said = pageText(page);
    const m = LOCKED.exec(said);
    if (m) fail('SESSION_LOCKED', said.slice(m.index, m.index + 300));
  }

  /** The same-origin path of a form's action, relative to the path that brought the page. */
  function actionPath(action, from) {
    const a = text(action).trim();
    if (a === '') return text(from);
    if (/^[a-z][a-z0-9+.-]*:/i.test(a) || a.startsWith('//')) return null;
    if (a.startsWith('/')) return a;
    const base = text(from).split('?')[0];
    return base.slice(0, base.lastIndexOf('/') + 1) + a;
  }

  /**
   * The request that passes a page met on the way, or null: the privacy notice ("Conferma"), the
   * reading of the conditions ("Conferma Lettura") and the choice of a convention (the first one).
   */
  function interstitial(page, from) {
    const s = prepared(page);
    const low = lowered(s);
    if (low.indexOf('conferma') === -1) return null;
    let notice = null;
    const noticeWords = () => {
      if (notice === null) notice = /informativa|privacy/i.test(pageText(s).slice(0, 2000));
      return notice;
    };
    for (const f of elements(s, low, 'form', null, 0, true)) {
      const body = s.slice(f.start, f.end);
      const all = inputs(body);
      const submit = all.find((a) => /^(?:submit|button|image)?$/.test(lowered(text(a.type))) && a.type !== undefined &&
        /^\s*conferma(?: lettura)?\s*$/i.test(text(a.value)));
      if (!submit) continue;
      const typed = all.filter((a) => !/^(?:hidden|submit|button|image|radio|checkbox)$/.test(lowered(text(a.type))));
      const fields = hiddenFields(body);
      const formTag = s.slice(f.start, f.open);
      const reading = /lettura/i.test(text(submit.value));
      const selects = elements(body, lowered(body), 'select');
      const convention = selects.find((e) => /convenz/i.test(text(attributes(body.slice(e.start, e.open)).name)));
      const privacy = /privacy|informativa/i.test(formTag) || noticeWords();
      if (typed.length) continue;
      if (convention) {
        const name = attributes(body.slice(convention.start, convention.open)).name;
        const choice = optionsWithin(body, lowered(body), convention).find((o) => o.value !== '');
        if (!choice) continue;
        fields.push([name, choice.value]);
      } else if (selects.length || !(reading || privacy)) {
        continue;
      }
      if (submit.name) fields.push([submit.name, text(submit.value)]);
      const path = actionPath(attributes(formTag).action, from);
      if (path === null) continue;
      return { path, fields };
    }
    return null;
  }

  const NEXT_WORDS = /^(?:successiv[ao]|pagina successiva|avanti|seguente|>|>>|\u00bb|\u203a)$/i;

  /**
   * The request of the next page of a paged list, or null on its last page: a link or a button
   * "Successiva" (or ">", "»"). A page that says "Pagina 1 di 2" and offers no way on is not read
   * as the whole list.
   * @param {string} html
   * @param {string} from the path that brought the page, for relative addresses
   * @returns {{path:string, fields?:[string,string][]}|null}
   */
  function nextPage(html, from) {
    const s = prepared(html);
    const low = lowered(s);
    if (low.indexOf('successiv') === -1 && low.indexOf('pagin') === -1 && low.indexOf('avanti') === -1 &&
      low.indexOf('&raquo;') === -1 && low.indexOf('\u00bb') === -1 && low.indexOf('&gt;') === -1) return null;
    for (const a of elements(s, low, 'a')) {
      const attrs = attributes(s.slice(a.start, a.open));
      const words = textOf(s.slice(a.open, a.close)) || text(attrs.title).trim();
      if (!NEXT_WORDS.test(words)) continue;
      const href = text(attrs.href).trim();
      if (href === '' || href.startsWith('#') || /^javascript:/i.test(href)) continue;
      const path = actionPath(href, from);
      if (path !== null) return { path };
    }
    for (const f of elements(s, low, 'form', null, 0, true)) {
      const body = s.slice(f.start, f.end);
      const button = inputs(body).find((i) => /^(?:submit|button|image)$/i.test(text(i.type)) && NEXT_WORDS.test(text(i.value).trim()));
      if (!button) continue;
      const path = actionPath(attributes(s.slice(f.start, f.open)).action, from);
      if (path === null) continue;
      const fields = hiddenFields(body);
      if (button.name) fields.push([button.name, text(button.value)]);
      return { path, fields };
    }
    const claim = /\bpagina\s+(\d+)\s+di\s+(\d+)/i.exec(pageText(s));
    if (claim && Number(claim[1]) < Number(claim[2])) fail('UNEXPECTED_PAGE', pageDigest(html));
    return null;
  }

