  const NOTHING_FOUND = /nessun|non (?:sono )?(?:stat[oi] )?(?:trovat|present|individuat)/i;

  const VISURA_BUTTON = Object.freeze({
    current: 'Visura attuale',
    historySummary: 'Visura storica sintetica',
    historyFull: 'Visura storica analitica',
    map: 'Visura Mappa',
  });

  // ---------------------------------------------------------------------------------------------
  // Errors

  /** A failure of the engine: `code` is a fixed word in capitals, `message` defaults to it. */
  class EngineError extends Error {
    /**
     * @param {string} code
     * @param {unknown} [message]
     */
    constructor(code, message) {
      super(message === undefined || message === null ? code : String(message));
      this.name = 'EngineError';
      this.code = code;
    }
  }

  const fail = (code, message) => {
    throw new EngineError(code, message);
  };

