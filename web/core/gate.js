// The one gate of the core's commands: every job for the engine is logged, held on a day the
// portal closed SISTER to the account, and sent only once the user accepted the service's
// conditions; beside it, who is signed in, read once a session, and those acceptances.

import { TERMS } from './terms.js';
import { jobLine, outcomeLine } from './log.js';
import { BLOCK, BLOCK_TEXT, GENERIC_TEXT, ERROR_TEXT, CoreError } from './core.js';

const localDay = (date) => `${date.getFullYear()}-${date.getMonth() + 1}-${date.getDate()}`;

/**
 * @param {object} parts what the core shares: its state, `tell`, the values it keeps and the log
 *   line it adds (`kept`, `keep`, `record`), the shell, `askTerms`, the clock and `warn`
 */
export function createGate({ state, tell, kept, keep, record, shell, askTerms, now, warn }) {
  const nowIso = () => now().toISOString();
  const nowMs = () => now().getTime();

  function blockedMessage() {
    const block = kept('block', null);
    if (!block || typeof block !== 'object') return null;
    return block.day === localDay(now()) ? block.message ?? null : null;
  }

  async function invoke(command, args) {
    if (command !== 'engine_run') return shell.invoke(command, args);
    const { service, kind, payload } = args ?? {};
    if (service === 'sister') {
      const message = blockedMessage();
      if (message) throw new CoreError('PORTAL_MESSAGE', message);
    }
    await ensureTerms(service);
    record(jobLine(service, kind, payload));
    const started = nowMs();
    try {
      const answer = await shell.invoke('engine_run', args);
      record(outcomeLine(kind, nowMs() - started));
      return answer;
    } catch (error) {
      record(outcomeLine(kind, nowMs() - started, error));
      if (error?.code === 'PORTAL_MESSAGE' && BLOCK.test(error.message ?? '')) {
        keep('block', { day: localDay(now()), message: error.message });
        // The access row, the banner and the buttons that need SISTER change with it.
        tell('block');
      }
      throw error;
    }
  }

  const job = (service, kind, payload) => invoke('engine_run', { service, kind, payload });

  function explain(error) {
    const code = error?.code;
    if (code === 'SESSION') {
      shell.invoke('portal_recheck').catch((failure) => warn('portal_recheck', failure));
    }
    if (code === 'PORTAL_MESSAGE' && error.message) {
      return BLOCK.test(error.message) ? BLOCK_TEXT : `Il sito dell’Agenzia risponde: «${error.message}»`;
    }
    return (code && Object.hasOwn(ERROR_TEXT, code) && ERROR_TEXT[code]) || GENERIC_TEXT;
  }

  // ---- who is signed in

  let round = 0;
  let reading = null;
  let sessionTerms = {};

  function identify() {
    if (reading) return reading;
    const mine = round;
    reading = (async () => {
      let code = null;
      for (const service of ['risultanze', 'sister']) {
        try {
          const answer = await shell.invoke('engine_run', { service, kind: 'account', payload: {} });
          if (answer?.code) {
            code = String(answer.code);
            break;
          }
        } catch (error) {
          // Not knowing the user is no error: acceptances then last the session.
          warn('account', error?.code ?? error);
        }
      }
      if (mine === round) {
        state.account = code;
        if (code) moveOldTerms(code);
      }
      return code;
    })();
    return reading;
  }

  function forgetAccount() {
    round += 1;
    reading = null;
    state.account = null;
    sessionTerms = {};
  }

  function moveOldTerms(code) {
    const terms = kept('terms', {});
    if (!terms || typeof terms !== 'object') return;
    const old = Object.keys(TERMS).filter((service) => terms[service] && typeof terms[service] === 'object' &&
      'version' in terms[service]);
    if (!old.length) return;
    const next = {};
    for (const [name, value] of Object.entries(terms)) if (!old.includes(name)) next[name] = value;
    next[code] = { ...Object.fromEntries(old.map((service) => [service, terms[service]])), ...(terms[code] ?? {}) };
    keep('terms', next);
  }

  function termsAccepted(service) {
    const text = TERMS[service];
    if (!text) return true;
    const terms = kept('terms', {});
    const entry = state.account ? terms?.[state.account]?.[service] : sessionTerms[service];
    return entry?.version === text.version;
  }

  const questions = new Map();

  async function ensureTerms(service) {
    const text = TERMS[service];
    if (!text) return;
    await identify();
    if (termsAccepted(service)) return;
    let question = questions.get(service);
    if (!question) {
      question = (async () => askTerms(text))().finally(() => questions.delete(service));
      questions.set(service, question);
    }
    if (!(await question)) throw new CoreError('TERMS_DECLINED');
    if (termsAccepted(service)) return;
    const acceptance = { version: text.version, at: nowIso() };
    if (state.account) {
      const terms = kept('terms', {});
      const all = terms && typeof terms === 'object' ? terms : {};
      keep('terms', { ...all, [state.account]: { ...(all[state.account] ?? {}), [service]: acceptance } });
    } else {
      sessionTerms = { ...sessionTerms, [service]: acceptance };
    }
    record(`terms ${service} accepted`);
  }

  return { invoke, job, explain, blockedMessage, identify, forgetAccount, termsAccepted };
}
