// What each cadastral category of the buildings registry means: the agency's table, with a few
// words added where the official name is hard to recognise.

/** @type {Readonly<Record<string, string>>} */
export const CATEGORIES = Object.freeze({
  'A/1': 'Abitazioni di tipo signorile',
  'A/2': 'Abitazioni di tipo civile',
  'A/3': 'Abitazioni di tipo economico',
  'A/4': 'Abitazioni di tipo popolare',
  'A/5': 'Abitazioni di tipo ultrapopolare',
  'A/6': 'Abitazioni di tipo rurale',
  'A/7': 'Abitazioni in villini',
  'A/8': 'Abitazioni in ville',
  'A/9': 'Castelli e palazzi di eminente pregio artistico o storico',
  'A/10': 'Uffici e studi privati',
  'A/11': 'Abitazioni e alloggi tipici dei luoghi (baite, trulli, rifugi)',
  'B/1': 'Collegi, convitti, ricoveri, orfanotrofi, ospizi, conventi, seminari, caserme',
  'B/2': 'Case di cura e ospedali senza fine di lucro',
  'B/3': 'Prigioni e riformatori',
  'B/4': 'Uffici pubblici',
  'B/5': 'Scuole e laboratori scientifici',
  'B/6': 'Biblioteche, pinacoteche, musei, gallerie, accademie',
  'B/7': 'Cappelle e oratori non destinati al culto pubblico',
  'B/8': 'Magazzini sotterranei per depositi di derrate',
  'C/1': 'Negozi e botteghe',
  'C/2': 'Magazzini e locali di deposito (cantine, soffitte, solai)',
  'C/3': 'Laboratori per arti e mestieri',
  'C/4': 'Fabbricati e locali per esercizi sportivi senza fine di lucro',
  'C/5': 'Stabilimenti balneari e di acque curative senza fine di lucro',
  'C/6': 'Autorimesse, box e posti auto, rimesse, stalle e scuderie',
  'C/7': 'Tettoie chiuse o aperte',
  'D/1': 'Opifici',
  'D/2': 'Alberghi e pensioni',
  'D/3': 'Teatri, cinema, sale per concerti e spettacoli',
  'D/4': 'Case di cura e ospedali con fine di lucro',
  'D/5': 'Istituti di credito, cambio e assicurazione',
  'D/6': 'Fabbricati e locali per esercizi sportivi con fine di lucro',
  'D/7': 'Fabbricati costruiti o adattati per un’attività industriale',
  'D/8': 'Fabbricati costruiti o adattati per un’attività commerciale',
  'D/9': 'Edifici galleggianti o sospesi, ponti privati soggetti a pedaggio',
  'D/10': 'Fabbricati per funzioni produttive legate alle attività agricole',
  'E/1': 'Stazioni per servizi di trasporto terrestri, marittimi e aerei',
  'E/2': 'Ponti comunali e provinciali soggetti a pedaggio',
  'E/3': 'Costruzioni e fabbricati per speciali esigenze pubbliche',
  'E/4': 'Recinti chiusi per speciali esigenze pubbliche',
  'E/5': 'Fortificazioni e loro dipendenze',
  'E/6': 'Fari, semafori, torri dell’orologio comunale',
  'E/7': 'Fabbricati destinati al culto pubblico',
  'E/8': 'Fabbricati e costruzioni nei cimiteri',
  'E/9': 'Edifici a destinazione particolare non compresi nelle altre categorie del gruppo E',
  'F/1': 'Area urbana',
  'F/2': 'Unità collabenti (fabbricati diroccati o inagibili)',
  'F/3': 'Unità in corso di costruzione',
  'F/4': 'Unità in corso di definizione',
  'F/5': 'Lastrico solare',
  'F/6': 'Fabbricato in attesa di dichiarazione',
  'F/7': 'Infrastrutture di reti pubbliche di comunicazione',
});

/**
 * The meaning of a category written in any of the usual ways ("A/3", "a/03", "A03");
 * the empty text for another shape or a category that does not exist.
 * @param {string|null|undefined} value
 * @returns {string}
 */
export function describeCategory(value) {
  const match = /^([A-F])\/?0*(\d{1,2})$/.exec(String(value ?? '').trim().toUpperCase());
  if (!match) return '';
  const key = `${match[1]}/${Number(match[2])}`;
  return Object.hasOwn(CATEGORIES, key) ? CATEGORIES[key] : '';
}
