// The conditions that the Agenzia delle Entrate asks the user to accept before each service
// of the reserved area. A new text gets a new version, and every user is asked again.

/**
 * @typedef {{service: string, version: string, name: string, accept: string, paragraphs: string[]}} Terms
 * @type {Readonly<Record<string, Terms>>}
 */
export const TERMS = Object.freeze({
  sister: Object.freeze({
    service: 'sister',
    version: '2017-06-28',
    name: 'Visure catastali di immobili non di proprietà',
    accept: 'Accetto',
    paragraphs: Object.freeze([
      'Condizioni generali per l’accesso diretto ai servizi telematici di consultazione della banca dati catastale, ' +
        'disciplinato dal decreto del Direttore dell’Agenzia del Territorio del 4 maggio 2007, come integrato dal ' +
        'provvedimento del Direttore dell’Agenzia delle Entrate del 28 giugno 2017. L’utente che intende avvalersi ' +
        'del servizio è tenuto a prendere visione delle presenti condizioni e ad accettarle prima di procedere alla ' +
        'consultazione.',
      'Art. 1 (Oggetto). Le presenti condizioni disciplinano l’accesso diretto ai servizi telematici di ' +
        'consultazione della banca dati catastale, consentito esclusivamente nei termini e con le modalità previsti ' +
        'dagli articoli che seguono. L’accesso al servizio comporta l’accettazione integrale e senza riserve delle ' +
        'condizioni medesime.',
      'Art. 2 (Accesso al servizio). L’accesso al servizio avviene nell’area riservata del sito internet ' +
        'dell’Agenzia delle Entrate, previa autenticazione dell’utente con le credenziali rilasciate dall’Agenzia ' +
        'o con gli altri strumenti di identificazione previsti dalla normativa vigente.',
      'Art. 3 (Utilizzazione dei dati). I dati acquisiti mediante il servizio possono essere utilizzati ' +
        'esclusivamente per le finalità consentite dalla legge. L’utente risponde di ogni utilizzo improprio o ' +
        'eccedente dei dati consultati, ai sensi del Codice in materia di protezione dei dati personali, e ne è ' +
        'responsabile in via esclusiva nei confronti degli interessati e dei terzi.',
      'Art. 4 (Inibizione al servizio). La violazione delle presenti condizioni comporta l’inibizione ' +
        'dell’utente all’accesso al servizio, ferme restando le ulteriori responsabilità previste dalla legge.',
      'Art. 5 (Gestione dei sistemi informativi). L’Agenzia delle Entrate gestisce i propri sistemi informativi ' +
        'e si riserva la facoltà di modificarli in qualsiasi momento, senza che ciò comporti alcuna responsabilità ' +
        'nei confronti dell’utente. Al fine di garantire la disponibilità del servizio, l’Agenzia può limitare il ' +
        'numero delle interrogazioni giornaliere consentite a ciascun utente.',
      'Art. 6 (Clausola di salvaguardia). Per quanto non espressamente previsto dalle presenti condizioni si ' +
        'applicano le disposizioni del decreto del Direttore dell’Agenzia del Territorio del 4 maggio 2007.',
    ]),
  }),
  risultanze: Object.freeze({
    service: 'risultanze',
    version: '2026-12-16',
    name: 'Risultanze catastali',
    accept: 'Ho letto',
    paragraphs: Object.freeze([
      'Questo servizio permette di consultare gratuitamente i dati catastali informatizzati relativi agli ' +
        'immobili di cui risulta intestatario, su tutto il territorio nazionale, il soggetto il cui codice fiscale ' +
        'corrisponde a quello indicato nella ricerca.',
      'La ricerca fornisce informazioni sui dati anagrafici dell’intestatario, sui dati identificativi degli ' +
        'immobili, sul titolo e sulla quota di possesso, sulla rendita e sull’ubicazione dei fabbricati e sui ' +
        'redditi dominicale e agrario dei terreni.',
      'Attenzione: si avverte che la banca dati contiene dati personali, il cui utilizzo improprio o eccedente ' +
        'rispetto alle finalità consentite è punibile ai sensi di legge.',
    ]),
  }),
});
