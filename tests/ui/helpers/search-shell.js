// A shell for the search screen's UI tests, served into the page beside the sample shell: it
// answers as the sample does, quickly, and lets a test replace any engine job or command with
// data of its own (`window.__search`). Visure come at once, without a security code, unless a
// test holds them. Loaded by the init script of `searchPage` (search-page.mjs).

import { createSampleShell } from './sample-shell.js';
import { samplePdf, visuraFragments } from './sample-data.js';

/**
 * @param {{ session?: string }} options
 */
export function createSearchShell({ session = 'ready' } = {}) {
  const hooks = window.__search;
  const sample = createSampleShell({ session, wait: (ms) => new Promise((resolve) => setTimeout(resolve, Math.min(ms, 10))) });
  let request = 9100001;
  const heard = {};
  hooks.emit = (event, payload) => { for (const handler of [...(heard[event] ?? [])]) handler({ payload }); };

  const answer = (value, payload, service) => {
    const given = typeof value === 'function' ? value(payload, service) : value;
    if (given && typeof given === 'object' && given.$fail) return Promise.reject(given.$fail);
    return Promise.resolve(structuredClone(given));
  };

  async function visura(payload) {
    // A test may hold the visure to see them queued and to stop the queue between them.
    while (hooks.holdVisure) await new Promise((resolve) => setTimeout(resolve, 10));
    const property = payload.property;
    const failing = hooks.failVisure?.[`${property.sheet}|${property.parcel}|${property.sub ?? ''}`];
    if (failing) throw failing;
    hooks.visure += 1;
    return {
      status: 'ok',
      pdfBase64: btoa(samplePdf(visuraFragments(property, payload.kind))),
      requestId: String(request++),
      requestedAt: '04/12/2026 10:00:00',
      reused: false,
    };
  }

  return {
    version: sample.version,
    invoke(command, args = {}) {
      hooks.sent.push({ command, args: structuredClone(args) });
      if (command === 'engine_run') {
        const { kind, payload, service } = args;
        if (Object.hasOwn(hooks.engine, kind)) return answer(hooks.engine[kind], payload, service);
        if (kind === 'risultanzeSearch' && hooks.subjects[payload?.code]) {
          const found = hooks.subjects[payload.code];
          const wanted = payload.registries ?? ['F', 'T'];
          return answer({
            code: payload.code,
            subjects: found.subjects,
            properties: found.properties.filter((p) => wanted.includes(p.registry)),
            updatedAt: {},
          });
        }
        if (kind === 'sisterVisura') return visura(payload);
      }
      if (Object.hasOwn(hooks.commands, command)) return answer(hooks.commands[command], args);
      return sample.invoke(command, args);
    },
    listen(event, handler) {
      // A test tells the page what the shell would tell it later, as `__search.emit(event, payload)`.
      (heard[event] ??= new Set()).add(handler);
      const stop = sample.listen(event, handler);
      return () => { heard[event]?.delete(handler); stop(); };
    },
  };
}
