  // ---------------------------------------------------------------------------------------------
  // The engine

  /**
   * The table of operations over a transport.
   * @param {{get:Function, post:Function, bytes:Function}} transport
   * @param {{progress?:(step:object)=>void, cancelled?:()=>boolean, page?:()=>string}} [options]
   */
  function createEngine(transport, options) {
    let http0 = transport;
    let opts = options || {};
    // Also accept one options object carrying the transport as `http`.
    if (transport && transport.http && !transport.get && options === undefined) {
      http0 = transport.http;
      opts = transport;
    }
    const progress = typeof opts.progress === 'function' ? opts.progress : () => {};
    const guard = (fn) => (...args) => {
      if (typeof opts.cancelled === 'function' && opts.cancelled()) {
        return Promise.reject(new EngineError('CANCELLED'));
      }
      return fn(...args);
    };
    // A session refused because another is open sends every request to the sign-in: when the page
    // the engine runs in says so, that is the failure, not an ended session.
    const ownPage = () => (typeof opts.page === 'function' ? text(opts.page()) : '');
    const lockedOr = (fn) => (...args) => {
      let sent;
      try {
        sent = Promise.resolve(fn(...args));
      } catch (err) {
        sent = Promise.reject(err);
      }
      return sent.catch((err) => {
        if (err && err.code === 'SESSION') lockedSession(ownPage());
        throw err;
      });
    };
    const raw = {};
    for (const op of ['get', 'post', 'bytes']) {
      if (typeof http0[op] === 'function') raw[op] = lockedOr(guard(http0[op].bind(http0)));
    }
    // Pages that come only sometimes (a privacy notice, the reading of the conditions, the choice
    // of a convention) are passed when they come, and the request that met them is sent again.
    const reading = (op) => async (path, fields) => {
      for (let passed = 0; ; passed += 1) {
        const page = op === 'get' ? await raw.get(path) : await raw.post(path, fields);
        lockedSession(page);
        const step = passed < 3 ? interstitial(page, path) : null;
        if (!step) return page;
        lockedSession(await raw.post(step.path, step.fields));
      }
    };
    const http = { bytes: raw.bytes };
    if (raw.get) http.get = reading('get');
    if (raw.post) http.post = reading('post');

