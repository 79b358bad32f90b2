// The page's only way to the shell: window.__zolviraShell with invoke, listen and version.
// Injected by the shell at document start, before the page's own scripts (in the agency windows,
// inside the engine's private script world, out of the agency's pages' reach). The shell reads
// the caller's window and origin itself; nothing this script sends can claim them.
(() => {
  'use strict';

  const config = globalThis.__zolviraBridgeConfig || {};
  delete globalThis.__zolviraBridgeConfig;
  if (globalThis.__zolviraShell) return; // injected twice: keep the first

  const channel = globalThis.webkit && globalThis.webkit.messageHandlers &&
    globalThis.webkit.messageHandlers.zolvira;
  const post = channel ? channel.postMessage.bind(channel) : null;
  const listeners = new Map(); // event name -> Set of handlers

  /**
   * Calls a shell command. Resolves with its result; rejects with {code, message} when the command
   * failed, or with a text when the bridge refused the call (permission, unknown command, arguments).
   * @param {string} command
   * @param {object} [args]
   * @returns {Promise<any>}
   */
  function invoke(command, args) {
    if (typeof command !== 'string') return Promise.reject('the command name must be text');
    if (!post) return Promise.reject('the shell’s bridge is not available in this page');
    let text;
    try {
      text = args === undefined || args === null ? '{}' : JSON.stringify(args);
    } catch (failure) {
      return Promise.reject(`the arguments of "${command}" cannot be sent: ${failure && failure.message}`);
    }
    if (typeof text !== 'string') return Promise.reject(`the arguments of "${command}" cannot be sent`);

    return post({ command, args: text }).then(
      (wire) => {
        // The wire text (JSON), or, for a result that is ASCII text, the answer already as an object.
        const answer = typeof wire === 'string' ? JSON.parse(wire) : wire;
        if (!answer || typeof answer !== 'object') throw `the shell’s answer to "${command}" cannot be read`;
        if (answer.ok) return answer.value;
        if (answer.error) throw { code: String(answer.error.code), message: String(answer.error.message) };
        throw String(answer.refusal);
      },
      (failure) => {
        throw `the shell did not answer "${command}": ${failure && failure.message ? failure.message : failure}`;
      },
    );
  }

  /**
   * Listens to an event of the shell ("session", "progress"). The handler gets {payload}.
   * @param {string} event
   * @param {(event: {payload: any}) => void} handler
   * @returns {() => void} stops listening
   */
  function listen(event, handler) {
    if (typeof handler !== 'function') throw new TypeError('listen needs a handler function');
    let set = listeners.get(event);
    if (!set) listeners.set(event, (set = new Set()));
    const entry = (payload) => handler({ payload });
    set.add(entry);
    return () => set.delete(entry);
  }

  // The shell calls this to deliver an event; a failing listener does not stop the others.
  function deliver(event, payload) {
    const set = listeners.get(event);
    if (!set) return;
    for (const entry of [...set]) {
      try {
        entry(payload);
      } catch (failure) {
        console.error(`zolvira: a listener of "${event}" failed`, failure);
      }
    }
  }

  const shell = Object.freeze({ invoke, listen, version: String(config.version || '') });
  Object.defineProperty(globalThis, '__zolviraShell', { value: shell, enumerable: false });
  Object.defineProperty(globalThis, '__zolviraShellEvent', { value: deliver, enumerable: false });
})();
