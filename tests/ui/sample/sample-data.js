// A small fictitious sample for the sample shell: the people, codes, properties and visure
// here are made up. A subject with properties in two provinces and both registries, a
// company, the offices and municipalities of a few provinces, the units of one parcel.

export const SAMPLE_VERSION = '0.1.0-sample';

/** The user who signs in to the sample's reserved area. */
export const SAMPLE_USER = { username: 'utente.prova', code: 'VLNGRG72M15G224E' };

export const SAMPLE_OFFICES = [
  { value: 'MILANO Territorio-MI', code: 'MI', name: 'MILANO' },
  { value: 'NAPOLI Territorio-NA', code: 'NA', name: 'NAPOLI' },
  { value: 'PADOVA Territorio-PD', code: 'PD', name: 'PADOVA' },
  { value: 'ROMA Territorio-RM', code: 'RM', name: 'ROMA' },
  { value: 'TORINO Territorio-TO', code: 'TO', name: 'TORINO' },
];

const municipality = (value) => {
  const [code, name, sections] = value.split('#');
  return { value, code, name, hasSections: sections === '1' };
};

export const SAMPLE_MUNICIPALITIES = {
  'MILANO Territorio-MI': ['A010#ABBIATEGRASSO#0', 'F205#MILANO#0'].map(municipality),
  'NAPOLI Territorio-NA': ['F839#NAPOLI#1'].map(municipality),
  'PADOVA Territorio-PD': ['A001#ABANO TERME#0', 'G224#PADOVA#0'].map(municipality),
  'ROMA Territorio-RM': ['H501#ROMA#1'].map(municipality),
  'TORINO Territorio-TO': ['L219#TORINO#0'].map(municipality),
};

const milano = { provinceCode: 'MI', provinceName: 'MILANO', municipality: 'MILANO', section: '' };
const padova = { provinceCode: 'PD', provinceName: 'PADOVA', municipality: 'PADOVA', section: '' };

/** The subjects that a search by subject finds, by code, with their properties. */
export const SAMPLE_SUBJECTS = {
  BRNDAA80A41F205K: {
    subject: { id: '1', kind: 'person', name: 'BRUNELLI ADA', birthPlace: 'MILANO (MI)', birthDate: '01/01/1980',
      code: 'BRNDAA80A41F205K' },
    properties: [
      { registry: 'F', ...milano, sheet: '261', parcel: '92', sub: '7', ownership: "Proprieta' per 1/2",
        address: 'MILANO(MI) VIA DEI GELSI n. 12 piano 3', zone: '1', category: 'A/2', class: '4',
        size: '5,5 vani', income: '1.022,58' },
      { registry: 'F', ...milano, sheet: '261', parcel: '92', sub: '12', ownership: "Proprieta' per 1/2",
        address: 'MILANO(MI) VIA DEI GELSI n. 12 piano: S1', zone: '1', category: 'C/6', class: '7',
        size: '14 m²', income: '98,40' },
      { registry: 'F', ...padova, sheet: '87', parcel: '143', sub: '2', ownership: "Proprieta' per 1/1",
        address: 'PADOVA(PD) VIA DELLE ROGGE n. 4 piano T', zone: '2', category: 'A/3', class: '3',
        size: '4 vani', income: '433,82' },
      { registry: 'T', ...padova, sheet: '87', parcel: '142', sub: '', ownership: "Proprieta' per 1/1",
        quality: 'SEMINATIVO', class: '2', area: '12050', landIncome: '93,38', farmIncome: '49,79' },
    ],
  },
  '04123450159': {
    subject: { id: '1', kind: 'company', name: 'ORTI DEL BRENTA S.R.L.', seat: 'PADOVA (PD)', code: '04123450159' },
    properties: [
      { registry: 'T', ...padova, sheet: '88', parcel: '17', sub: '', ownership: "Proprieta' per 1/1",
        quality: 'VIGNETO', class: '1', area: '40500', landIncome: '412,10', farmIncome: '188,30' },
    ],
  },
};

export const SAMPLE_UPDATED_AT = '04/12/2026';

/** The units of the parcels that SISTER and the public service know, by "office|municipality code|registry|sheet|parcel". */
export const SAMPLE_UNITS = {
  'MILANO Territorio-MI|F205|F|261|92': [
    ['1', 'C/1', '8', '42 m²', '1.906,30', 'piano: T'],
    ['2', 'A/2', '4', '6 vani', '1.115,55', 'piano: 1'],
    ['3', '', '', '', '', '', true],
    ['5', 'A/2', '4', '5 vani', '929,62', 'piano 2'],
    ['7', 'A/2', '4', '5,5 vani', '1.022,58', 'piano: 3'],
    ['9', 'A/3', '3', '4,5 vani', '592,25', 'piano: 4'],
    ['12', 'C/6', '7', '14 m²', '98,40', 'piano: S1'],
  ].map(([sub, category, klass, size, income, floor, suppressed]) => ({
    registry: 'F', ownership: '', ...milano, sheet: '261', parcel: '92', sub,
    address: suppressed ? '' : `MILANO(MI) VIA DEI GELSI n. 12 ${floor}`, zone: suppressed ? '' : '1',
    category, class: klass, size, income, ...(suppressed ? { suppressed: true } : {}),
  })),
  'PADOVA Territorio-PD|G224|F|87|143': [
    { registry: 'F', ownership: '', ...padova, sheet: '87', parcel: '143', sub: '2',
      address: 'PADOVA(PD) VIA DELLE ROGGE n. 4 piano T', zone: '2', category: 'A/3', class: '3', size: '4 vani',
      income: '433,82' },
  ],
  'PADOVA Territorio-PD|G224|T|87|142': [
    { registry: 'T', ownership: '', ...padova, sheet: '87', parcel: '142', sub: '', quality: 'SEMINATIVO',
      class: '2', area: '12050', landIncome: '93,38', farmIncome: '49,79' },
  ],
};

/** The owners that the sample's visure name, by "province|sheet|parcel". */
export const SAMPLE_OWNERS = {
  'MI|261|92': [
    { name: 'BRUNELLI ADA', code: 'BRNDAA80A41F205K', birth: 'nata a MILANO (MI) il 01/01/1980', right: "Proprieta' per 1/2" },
    { name: 'CORSO PIETRO', code: 'CRSPTR75C10F205C', birth: 'nato a MILANO (MI) il 10/03/1975', right: "Proprieta' per 1/2" },
  ],
  'PD|87|143': [
    { name: 'BRUNELLI ADA', code: 'BRNDAA80A41F205K', birth: 'nata a MILANO (MI) il 01/01/1980', right: "Proprieta' per 1/1" },
  ],
};

const KIND_TITLE = {
  current: 'Visura attuale per immobile',
  historySummary: 'Visura storica sintetica per immobile',
  historyFull: 'Visura storica analitica per immobile',
  map: 'Estratto di mappa',
};

/** The lines of a sample visura, as fragments placed on an A4 page (x, y in points). */
export function visuraFragments(property, kind) {
  const owners = SAMPLE_OWNERS[`${property.provinceCode}|${property.sheet}|${property.parcel}`] ?? [];
  const out = [];
  let y = 800;
  const line = (text, x = 40) => out.push({ x, y, text });
  line(KIND_TITLE[kind] ?? KIND_TITLE.current);
  y -= 18;
  line('Situazione degli atti informatizzati al 04/12/2026');
  y -= 14;
  line(`Comune di ${property.municipality} (${property.provinceCode}) Foglio: ${property.sheet} ` +
    `Particella: ${property.parcel}${property.sub ? ` Sub.: ${property.sub}` : ''}`);
  y -= 24;
  line(`Intestazione attuale dell'immobile - totale intestati: ${owners.length}`);
  y -= 18;
  owners.forEach((owner, i) => {
    line(`${i + 1}. ${owner.name} (CF ${owner.code})`);
    if (i === 0) line('1. Atto del 07/04/2005 Pubblico ufficiale ROSSETTI LUCA', 320);
    y -= 12;
    line(owner.birth);
    if (i === 0) line('Sede MILANO (MI) Repertorio n. 2023 - COMPRAVENDITA', 320);
    y -= 12;
    line(`Diritto di: ${owner.right} (deriva dall'atto 1)`);
    y -= 18;
  });
  line('Legenda');
  return out;
}

const escapePdf = (text) => text.replace(/[\\()]/g, (c) => `\\${c}`)
  .replace(/[^\x20-\x7e]/g, (c) => `\\${c.charCodeAt(0).toString(8).padStart(3, '0')}`);

/**
 * A one-page PDF that shows the fragments in Helvetica: enough for the reader of visure.
 * @param {{x: number, y: number, text: string}[]} fragments
 * @returns {string} the PDF as a binary text (one character per byte)
 */
export function samplePdf(fragments) {
  const stream = fragments
    .map((f) => `BT /F1 9 Tf ${f.x} ${f.y} Td (${escapePdf(f.text)}) Tj ET`)
    .join('\n');
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>',
    `<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>',
  ];
  let pdf = '%PDF-1.4\n';
  const offsets = [];
  objects.forEach((body, i) => {
    offsets.push(pdf.length);
    pdf += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = pdf.length;
  pdf += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) pdf += `${String(offset).padStart(10, '0')} 00000 n \n`;
  pdf += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return pdf;
}

/** A security-code picture, as an address the page can show. */
export function captchaPicture(text) {
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="400" height="200" viewBox="0 0 400 200">` +
    `<rect width="400" height="200" fill="#eee"/><text x="200" y="120" font-size="64" text-anchor="middle" ` +
    `font-family="monospace" fill="#333">${text}</text></svg>`;
  return `data:image/svg+xml;base64,${btoa(svg)}`;
}
