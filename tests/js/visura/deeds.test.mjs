// A deed's text told in parts.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { describeDeed } from '../../../web/core/deeds.js';

const COMPRAVENDITA = 'Atto del 07/04/2005 Pubblico ufficiale BIANCHI LUCA Sede MILANO (MI) Repertorio n. 2023 - COMPRAVENDITA Nota presentata con Modello Unico n. 8561.1/2005 Reparto PI di MILANO in atti dal 12/04/2005';

test('describeDeed', async (t) => {
  const cases = [
    {
      name: 'a sale with its officer, seat, repertory and filing date',
      text: COMPRAVENDITA,
      title: 'Compravendita del 07/04/2005',
      facts: [['Pubblico ufficiale', 'BIANCHI LUCA'], ['Sede', 'MILANO (MI)'], ['Repertorio', 'n. 2023'], ['In atti dal', '12/04/2005']],
    },
    {
      name: 'a public deed tells its type',
      text: 'ISTRUMENTO (ATTO PUBBLICO) del 21/02/2012 Nota presentata con Modello Unico in atti dal 01/03/2012 Repertorio n.: 45120/12876 Rogante: VERDI CARLA Sede: PADOVA Registrazione: UU Sede: PADOVA COMPRAVENDITA (n. 2210.1/2012)',
      title: 'Compravendita del 21/02/2012',
      facts: [['Tipo', 'Istrumento (atto pubblico)'], ['Pubblico ufficiale', 'VERDI CARLA'], ['Sede', 'PADOVA'], ['Repertorio', 'n. 45120/12876'], ['In atti dal', '01/03/2012']],
    },
    {
      name: 'the plan of 1987 has a title and no facts',
      text: 'Impianto meccanografico del 30/06/1987',
      title: 'Impianto meccanografico del 30/06/1987',
      facts: [],
    },
    {
      name: 'no date and no nature: the whole text as a sentence, no type',
      text: "VARIAZIONE TOPONOMASTICA DELL'INDIRIZZO IN CITTA'",
      title: "Variazione toponomastica dell'indirizzo in città",
      facts: [],
    },
    {
      name: 'the earliest word wins over the order of the list',
      text: 'DENUNZIA (NEI PASSAGGI PER CAUSA DI MORTE) del 14/09/1998 - SUCCESSIONE DI ZANON PIETRO seguita da COMPRAVENDITA',
      title: 'Successione del 14/09/1998',
      facts: [['Tipo', 'Denunzia (nei passaggi per causa di morte)']],
    },
    {
      name: 'at the same place the earlier word of the list wins',
      text: 'Atto del 02/02/2002 - DECRETO DI TRASFERIMENTO IMMOBILI',
      title: 'Decreto di trasferimento del 02/02/2002',
      facts: [],
    },
    {
      name: 'natures count only as whole words in capitals, after the date',
      text: 'COMPRAVENDITA del 03/03/2003 SUPERCOMPRAVENDITA compravendita DONAZIONE',
      title: 'Donazione del 03/03/2003',
      facts: [['Tipo', 'Compravendita']],
    },
    {
      name: 'a nature without a date',
      text: 'Voltura d\'ufficio - RIUNIONE DI USUFRUTTO in atti dal 05/05/2015',
      title: 'Riunione di usufrutto',
      facts: [['In atti dal', '05/05/2015']],
    },
    {
      name: 'a date without a nature: the head as a sentence',
      text: 'FRAZIONAMENTO del 10/10/2010 protocollo n. PD0001 in atti dal 11/10/2010',
      title: 'Frazionamento del 10/10/2010',
      facts: [['In atti dal', '11/10/2010']],
    },
    {
      name: 'the officer and seat end at the end of the text',
      text: 'Atto del 01/01/2001 Pubblico ufficiale NERI PAOLO Sede TORINO',
      title: 'Atto del 01/01/2001',
      facts: [['Pubblico ufficiale', 'NERI PAOLO'], ['Sede', 'TORINO']],
    },
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      const deed = describeDeed(c.text);
      assert.equal(deed.title, c.title);
      assert.deepEqual(deed.facts, c.facts.map(([label, value]) => ({ label, value })));
    });
  }
});

test('describeDeed gives the whole text with accents restored', () => {
  const deed = describeDeed("Atto del 07/04/2005 - COMPRAVENDITA PROPRIETA' per 1/2 L'ALTRA META'");
  assert.equal(deed.text, "Atto del 07/04/2005 - COMPRAVENDITA PROPRIETÀ per 1/2 L'ALTRA METÀ");
});

test('describeDeed never fails on text it cannot read', () => {
  for (const value of ['', null, undefined, '   ']) {
    const deed = describeDeed(value);
    assert.deepEqual(deed.facts, []);
    assert.equal(deed.title, '');
  }
});
