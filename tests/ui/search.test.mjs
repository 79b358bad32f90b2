// "Cerca" in the browser: the forms and their words, the result's tables (sorting, filtering,
// totals), the floors, choosing a unit, the owners of every unit, and the exported files.

import test, { before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startSearchBench, openSearch, searchSubject, sent, rowsOf, subjectWith, building, land, openForm,
} from './helpers/search-page.mjs';

const CODE = 'RSSMRA80A01H501U';
let bench;

before(async () => { bench = await startSearchBench(); });
after(async () => { await bench?.close(); });

async function withPage(options, run) {
  const opened = await openSearch(bench, options);
  try {
    await run(opened.page);
    // Only what this screen logs counts: the other places are not under test here.
    const mine = opened.problems.filter((p) => /search|unit-panel|exports|tables|results/i.test(p) && !/map/i.test(p));
    assert.deepEqual(mine, [], 'the screen logged no error');
  } finally {
    await opened.context.close();
  }
}

const shown = (page, id) => page.$eval(`#${id}`, (node) => !node.hidden && node.checkVisibility());
const textOf = (page, selector) => page.$eval(selector, (node) => node.textContent.trim());
const toast = (page, text) => page.waitForSelector(`#toasts .toast[data-text="${text}"]`);

test('the search by subject says what is wrong with the code, under the field, and sends nothing', async () => {
  await withPage({}, async (page) => {
    const cases = [
      ['', 'Inserisci il codice fiscale'],
      ['RSSMRA80A01H501X', 'Questo codice fiscale non torna: controlla lettere e numeri.'],
      ['04123450158', 'Questo codice non torna: controlla le cifre.'],
      ['ABC123', 'Inserisci un codice fiscale di 16 caratteri o una partita IVA di 11 cifre.'],
    ];
    for (const [code, words] of cases) {
      await page.fill('#code', code);
      await page.click('#search-button');
      assert.equal(await textOf(page, '#code-error'), words, code || 'empty');
      assert.equal(await shown(page, 'code-error'), true);
      assert.equal(await page.getAttribute('#code', 'aria-invalid'), 'true');
      assert.equal(await page.evaluate(() => document.activeElement.id), 'code', 'the field takes the keyboard');
      // Typing removes the mark and the line.
      await page.press('#code', code ? 'Backspace' : 'A');
      assert.equal(await page.getAttribute('#code', 'aria-invalid'), null);
      assert.equal(await shown(page, 'code-error'), false);
    }
    assert.equal((await sent(page, 'engine_run')).filter((s) => s.args.kind === 'risultanzeSearch').length, 0);

    await page.fill('#code', 'rss-mra 80a');
    assert.equal(await page.inputValue('#code'), 'RSSMRA80A', 'capitals and digits only');

    await page.fill('#code', CODE);
    await page.uncheck('#search-form input[value="F"]');
    await page.uncheck('#search-form input[value="T"]');
    await page.click('#search-button');
    assert.equal(await textOf(page, '#search-message'), 'Scegli almeno uno tra fabbricati e terreni.');
    assert.equal(await shown(page, 'search-message'), true);
    await page.check('#search-form input[value="T"]');
    assert.equal(await shown(page, 'search-message'), false, 'checking one again hides it');
    assert.equal((await sent(page, 'engine_run')).filter((s) => s.args.kind === 'risultanzeSearch').length, 0);
  });
});

test('signed out, the search reads "Accedi e cerca" and runs by itself after the sign-in', async () => {
  await withPage({ session: 'login', subjects: { [CODE]: subjectWith(CODE, [building()]) } }, async (page) => {
    assert.equal(await page.getAttribute('#search-button .swap', 'data-show'), 'alt');
    assert.equal(await page.getAttribute('#search-button .swap', 'data-alt'), 'Accedi e cerca');
    await searchSubject(page, CODE);
    assert.equal(await textOf(page, '#subject-name'), 'ROSSI MARIA');
    assert.equal(await page.getAttribute('#search-button .swap', 'data-show'), null, 'signed in: "Cerca"');
    const kinds = (await sent(page, 'engine_run')).map((s) => s.args.kind);
    assert.equal(kinds.filter((k) => k === 'risultanzeSearch').length, 1);
  });
});

test('the search by property marks what is missing and puts the keyboard on the first field', async () => {
  await withPage({ mode: 'property' }, async (page) => {
    await page.waitForFunction(() => document.querySelector('#office').options.length > 1);
    await page.click('#property-button');
    assert.equal(await textOf(page, '#office-error'), 'Scegli la provincia');
    await page.selectOption('#office', 'MILANO Territorio-MI');
    assert.equal(await shown(page, 'office-error'), false, 'choosing a province hides its error');
    await page.waitForFunction(() => document.querySelector('#municipality').options.length > 1);
    await page.click('#property-button');
    assert.equal(await textOf(page, '#municipality-error'), 'Scegli il comune');
    await page.selectOption('#municipality', 'F205#MILANO#0');
    await page.click('#property-button');
    assert.equal(await textOf(page, '#sheet-error'), 'Inserisci foglio e particella');
    assert.equal(await page.getAttribute('#sheet', 'aria-invalid'), 'true');
    assert.equal(await page.getAttribute('#parcel', 'aria-invalid'), 'true');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'sheet');
    await page.type('#sheet', '1');
    assert.equal(await shown(page, 'sheet-error'), true, 'the parcel still shares the line');
    await page.type('#parcel', '2');
    assert.equal(await shown(page, 'sheet-error'), false);
    assert.equal((await sent(page, 'engine_run')).filter((s) => /Units$/.test(s.args.kind)).length, 0);
  });
});

test('a column sorts up, down, and back to the portal\'s order at the third click', async () => {
  const properties = [building({ income: '500,00' }), building({ income: '2.000,00' }), building({ income: '90,10' }), land()];
  await withPage({ subjects: { [CODE]: subjectWith(CODE, properties) } }, async (page) => {
    await searchSubject(page, CODE);
    const incomes = async () => (await rowsOf(page, 'F')).map((row) => row[6]);
    const portal = ['€ 500,00', '€ 2.000,00', '€ 90,10'];
    assert.deepEqual(await incomes(), portal);
    const header = '#tables table[data-registry="F"] button.sort[data-key="income"]';
    const sortOf = () => page.$eval(header, (b) => b.closest('th').getAttribute('aria-sort'));
    await page.click(header);
    assert.deepEqual(await incomes(), ['€ 90,10', '€ 500,00', '€ 2.000,00']);
    assert.equal(await sortOf(), 'ascending');
    await page.click(header);
    assert.deepEqual(await incomes(), ['€ 2.000,00', '€ 500,00', '€ 90,10']);
    assert.equal(await sortOf(), 'descending');
    await page.click(header);
    assert.deepEqual(await incomes(), portal);
    assert.equal(await sortOf(), 'none');
    assert.equal((await rowsOf(page, 'T')).length, 1, 'the other registry keeps its own order');
  });
});

test('the filter shows only with four rows, filters one registry to nothing and keeps the unit chosen', async () => {
  const three = [building(), building(), land()];
  const four = [building({ address: 'ROMA(RM) VIA APPIA n. 1' }), building({ address: 'ROMA(RM) VIA CASSIA n. 2' }), land(), land()];
  await withPage({ subjects: { [CODE]: subjectWith(CODE, three), CSTLRA80A01H501S: subjectWith('CSTLRA80A01H501S', four) } }, async (page) => {
    await searchSubject(page, CODE);
    assert.equal(await shown(page, 'filter'), false, 'three rows: no filter');
    await searchSubject(page, 'CSTLRA80A01H501S');
    await page.waitForFunction(() => document.querySelector('#subject-name').textContent && document.querySelectorAll('#tables tbody tr').length === 4);
    assert.equal(await shown(page, 'filter'), true, 'four rows: the filter');
    const heading = await textOf(page, '#unit-detail .unit-heading');
    await page.fill('#filter', 'appia');
    assert.equal((await rowsOf(page, 'F')).length, 1);
    assert.match(await textOf(page, '#tables .registry:nth-child(1) .table-title'), /Fabbricati\s*1 di 2/);
    await page.fill('#filter', 'seminativo');
    assert.equal(await page.locator('#tables table[data-registry="F"]').count(), 0);
    const texts = await page.$$eval('#tables .registry', (sections) => sections.map((s) => s.textContent));
    assert.match(texts[0], /Fabbricati\s*0 di 2/);
    assert.match(texts[0], /Nessun immobile con questo filtro\./);
    assert.equal((await rowsOf(page, 'T')).length, 2, 'the land is unaffected');
    assert.equal(await textOf(page, '#tables .registry:nth-child(2) .table-title'), 'Terreni 2');
    assert.equal(await textOf(page, '#unit-detail .unit-heading'), heading, 'the unit chosen stays, its row filtered out');
  });
});

test('the footer adds the amounts shown: a total, a partial sum, or nothing when every row is partial', async () => {
  const unit = (sub, over) => building({ provinceCode: 'MI', municipality: 'MILANO', sheet: '5', parcel: '6', sub, ...over });
  const partial = (sub) => unit(sub, { category: '', class: '', size: '', income: '', partial: true, address: 'MILANO(MI) VIA ROMA n. 1' });
  const cases = [
    ['all known', [unit('1', { income: '1.000,50' }), unit('2', { income: '99,50' })], ['Totale', '€ 1.100,00']],
    ['one partial', [unit('1', { income: '1.000,50' }), partial('2')], ['Somma parziale (1 di 2)', '€ 1.000,50']],
    ['every row partial', [partial('1'), partial('2')], null],
    ['one row', [unit('1')], null],
  ];
  await withPage({ mode: 'property' }, async (page) => {
    await page.waitForFunction(() => document.querySelector('#office').options.length > 1);
    await page.selectOption('#office', 'MILANO Territorio-MI');
    await page.waitForFunction(() => document.querySelector('#municipality').options.length > 1);
    await page.selectOption('#municipality', 'F205#MILANO#0');
    for (const [name, units, footer] of cases) {
      await page.evaluate((given) => { window.__search.engine.sisterUnits = given; }, units);
      await openForm(page, 'property');
      await page.fill('#sheet', '5');
      await page.fill('#parcel', '6');
      await page.click('#property-button');
      await page.waitForFunction((n) => document.querySelectorAll('#tables tbody tr').length === n
        && !document.querySelector('#results').hidden, units.length);
      const cells = await page.$$eval('#tables tfoot td', (tds) => tds.map((td) => td.textContent.trim()).filter(Boolean));
      assert.deepEqual(cells.length ? cells : null, footer, name);
    }
  });
});

test('the floors open a unit: the filter is emptied, the row chosen, focused and in sight', async () => {
  await withPage({ mode: 'property', viewport: { width: 1400, height: 700 } }, async (page) => {
    await page.waitForFunction(() => document.querySelector('#office').options.length > 1);
    await page.selectOption('#office', 'MILANO Territorio-MI');
    await page.waitForFunction(() => document.querySelector('#municipality').options.length > 1);
    await page.selectOption('#municipality', 'F205#MILANO#0');
    await page.fill('#sheet', '261');
    await page.fill('#parcel', '92');
    await page.click('#property-button');
    await page.waitForSelector('#building:not([hidden])');
    const floors = await page.$$eval('#building .floor-name strong', (nodes) => nodes.map((n) => n.textContent));
    assert.deepEqual(floors, ['Piano 4', 'Piano 3', 'Piano 2', 'Piano 1', 'Terra', 'Interrato 1']);
    assert.match(await textOf(page, '#summary'), /Un’unità soppressa non è mostrata\./);
    await page.fill('#filter', 'a/3');
    assert.equal((await rowsOf(page, 'F')).length, 1);
    await page.click('#building button.floor-unit:has-text("Sub. 12")');
    assert.equal(await page.inputValue('#filter'), '', 'the filter is emptied');
    assert.equal((await rowsOf(page, 'F')).length, 6);
    const chosen = await page.$eval('#tables tr[aria-selected="true"]', (row) => ({
      sub: row.cells[3].textContent, focused: document.activeElement === row, tab: row.tabIndex,
      inSight: (() => {
        const pane = document.querySelector('#results-main').getBoundingClientRect();
        const box = row.getBoundingClientRect();
        return box.top >= pane.top && box.bottom <= pane.bottom;
      })(),
    }));
    assert.deepEqual(chosen, { sub: '12', focused: true, tab: 0, inSight: true });
    assert.match(await textOf(page, '#unit-detail .unit-heading'), /piano: S1/);
  });
});

test('choosing a unit redraws the panel only: the table keeps its nodes and its scroll', async () => {
  const properties = Array.from({ length: 40 }, (_, i) => building({ sub: String(i + 1), address: `ROMA(RM) VIA NAZIONALE n. ${i + 1}` }));
  await withPage({ subjects: { [CODE]: subjectWith(CODE, properties) }, viewport: { width: 1400, height: 700 } }, async (page) => {
    await searchSubject(page, CODE);
    await page.evaluate(() => {
      window.__table = document.querySelector('#tables table');
      document.querySelector('#results-main').scrollTop = 300;
    });
    assert.equal(await page.getAttribute('#tables tbody tr:nth-child(1)', 'aria-selected'), 'true', 'the first row is chosen at first');
    // A click of the page itself: the pointer's own scrolling into view is not under test.
    await page.dispatchEvent('#tables tbody tr:nth-child(20) td:nth-child(2)', 'click');
    const after = await page.evaluate(() => ({
      same: document.querySelector('#tables table') === window.__table,
      scroll: document.querySelector('#results-main').scrollTop,
      chosen: [...document.querySelectorAll('#tables tbody tr')].findIndex((r) => r.getAttribute('aria-selected') === 'true'),
      tabbable: [...document.querySelectorAll('#tables tbody tr')].filter((r) => r.tabIndex === 0).length,
      heading: document.querySelector('#unit-detail .unit-heading').textContent,
    }));
    assert.deepEqual(after, { same: true, scroll: 300, chosen: 19, tabbable: 1, heading: 'VIA NAZIONALE n. 20' });
    await page.focus('#tables tbody tr:nth-child(20)');
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.key.endsWith('|21')), true);
    assert.equal(await textOf(page, '#unit-detail .unit-heading'), 'VIA NAZIONALE n. 21');
    await page.focus('#tables tbody tr:nth-child(1)');
    await page.keyboard.press('ArrowUp');
    assert.equal(await page.getAttribute('#tables tbody tr:nth-child(21)', 'aria-selected'), 'true', 'past the top nothing happens');
  });
});

test('"Tutti gli intestatari" asks one unit at a time, can be stopped, and says when all are read', async () => {
  const properties = [1, 2, 3, 4].map((n) => building({ provinceCode: 'MI', municipality: 'MILANO', sheet: '261', parcel: '92', sub: String(n) }));
  await withPage({ subjects: { [CODE]: subjectWith(CODE, properties) } }, async (page) => {
    await searchSubject(page, CODE);
    await page.evaluate(() => { window.__search.holdVisure = true; });
    await page.click('#owners-all');
    await page.waitForFunction(() => document.querySelector('#owners-count').textContent === '0 di 4');
    assert.equal(await page.getAttribute('#owners-all .swap', 'data-show'), 'alt', 'the button reads "Interrompi"');
    const owners = await page.$$eval('#tables tbody td.owners', (tds) => tds.map((td) => td.textContent.trim()));
    assert.deepEqual(owners, ['In corso', 'In coda', 'In coda', 'In coda']);
    await page.click('#owners-all');
    assert.equal(await page.getAttribute('#owners-all', 'aria-busy'), 'true', 'busy until it stops');
    await page.evaluate(() => { window.__search.holdVisure = false; });
    await toast(page, 'Richieste interrotte dopo 1 di 4.');
    assert.deepEqual(await page.$$eval('#tables tbody td.owners', (tds) => tds.map((td) => td.textContent.trim())),
      ['2', '', '', ''], 'the first read its two owners; the others are no longer queued');
    assert.equal(await page.getAttribute('#owners-all .swap', 'data-show'), null);

    await page.evaluate(() => { window.__search.failVisure['261|92|3'] = { code: 'TIMEOUT' }; });
    await page.click('#owners-all');
    await toast(page, 'Visure richieste per 2 immobili. Una richiesta non è riuscita: il motivo è nella scheda dell’immobile.');
    assert.equal(await textOf(page, '#tables tbody tr:nth-child(3) td.owners'), 'Non riuscita');
    await page.evaluate(() => { delete window.__search.failVisure['261|92|3']; });
    await page.click('#owners-all');
    await toast(page, 'Visure richieste per 1 immobile.');
    const asked = await page.evaluate(() => window.__search.visure);
    await page.click('#owners-all');
    await toast(page, 'I proprietari di questi immobili sono già stati letti.');
    assert.equal(await page.evaluate(() => window.__search.visure), asked, 'nothing more is asked');
  });
});

test('the CSV holds the rows shown, in the portal\'s order, as text no spreadsheet runs', async () => {
  const properties = [
    building({ sub: '1', address: 'ROMA(RM) =HYPERLINK("http://x")', income: '1.234,50' }),
    building({ sub: '2', address: 'ROMA(RM) VIA "LA PACE" n. 2', income: '90,10', category: '-' }),
    building({ sub: '3', address: 'ROMA(RM) @VIA ALTA', income: '5,00' }),
    building({ sub: '4', address: 'ROMA(RM) +VIA BASSA', income: '7,00', municipality: 'ROMA' }),
    land({ quality: 'PASCOLO' }),
  ];
  await withPage({ subjects: { [CODE]: subjectWith(CODE, properties) } }, async (page) => {
    await searchSubject(page, CODE);
    await page.fill('#filter', 'via');
    await page.click('#tables table[data-registry="F"] button.sort[data-key="income"]');
    await page.click('#export-button');
    await page.click('#export-csv');
    await toast(page, `Elenco salvato nella cartella Download: immobili_${CODE}.csv`);
    const [{ args }] = await sent(page, 'export_save');
    assert.equal(args.name, `immobili_${CODE}.csv`);
    const { content } = args;
    assert.equal(content.charCodeAt(0), 0xfeff, 'the byte order mark');
    assert.ok(content.endsWith('\r\n'));
    const lines = content.slice(1).split('\r\n').slice(0, -1);
    assert.equal(lines.length, 4, 'the header and the three rows that pass the filter');
    const header = lines[0].split(';');
    const at = (name) => header.indexOf(`"${name}"`);
    const cells = lines.slice(1).map((line) => line.split(';'));
    assert.deepEqual(cells.map((c) => c[at('Sub')]), ['"2"', '"3"', '"4"'], 'the portal\'s order, not the sort shown');
    assert.deepEqual(cells.map((c) => c[at('Indirizzo')]), ['"VIA ""LA PACE"" n. 2"', '"\'@VIA ALTA"', '"\'+VIA BASSA"']);
    assert.deepEqual(cells.map((c) => c[at('Rendita')]), ['"90,10"', '"5,00"', '"7,00"']);
    assert.equal(cells[0][at('Categoria')], '"\'-"');

    await page.fill('#filter', '');
    await page.click('#export-button');
    await page.click('#export-csv');
    const second = (await sent(page, 'export_save'))[1].args.content;
    assert.ok(second.includes('"\'=HYPERLINK(""http://x"")"'), 'a formula gets an apostrophe and its quotes doubled');
    assert.ok(second.includes('"1.234,50"'));

    await page.evaluate(() => { window.__search.commands.export_save = { $fail: { code: 'FILE', message: 'disk full' } }; });
    await page.click('#export-button');
    await page.click('#export-csv');
    await page.waitForSelector('#toasts .toast[data-kind="error"][data-text="Non riesco a salvare il file nella cartella Download."]');
  });
});

test('the workbook has the sheet "Intestatari" only once an exported unit has its owners read', async () => {
  const properties = [building({ provinceCode: 'MI', municipality: 'MILANO', sheet: '261', parcel: '92', sub: '7' }), building()];
  await withPage({ subjects: { [CODE]: subjectWith(CODE, properties) } }, async (page) => {
    await searchSubject(page, CODE);
    await page.evaluate(() => window.__zolviraShell && document.querySelector('#export-button').click());
    await page.click('#export-xlsx');
    await toast(page, `Elenco salvato nella cartella Download: immobili_${CODE}.xlsx`);
    let [{ args }] = await sent(page, 'export_xlsx');
    assert.deepEqual(args.sheets.map((s) => s.name), ['Immobili']);
    assert.equal(args.sheets[0].rows.length, 3);
    await page.click('#unit-detail button.primary');
    await page.waitForSelector('#unit-detail ul.owners');
    await page.click('#export-button');
    await page.click('#export-xlsx');
    ({ args } = (await sent(page, 'export_xlsx'))[1]);
    assert.deepEqual(args.sheets.map((s) => s.name), ['Immobili', 'Intestatari']);
    assert.equal(args.sheets[1].rows.length, 3, 'the header and the two owners');
    assert.equal(args.sheets[1].rows[0].length, 11);
  });
});

test('a failed search is said in the banner, with the way back to the results of before', async () => {
  await withPage({ subjects: { [CODE]: subjectWith(CODE, [building()]) } }, async (page) => {
    await searchSubject(page, CODE);
    await page.evaluate(() => { window.__search.engine.risultanzeSearch = { $fail: { code: 'TIMEOUT' } }; });
    await searchSubject(page, 'BRNDAA80A41F205K');
    assert.equal(await textOf(page, '#search-failure-title'), 'Ricerca non riuscita per BRNDAA80A41F205K');
    assert.equal(await textOf(page, '#search-failure-text'), 'Il sito dell’Agenzia non ha risposto in tempo. Riprova tra poco.');
    assert.equal(await shown(page, 'search-failure-details'), false, 'the application has words for it');
    assert.equal(await shown(page, 'results'), false);
    assert.equal(await textOf(page, '#search-failure-back'), `Torna ai risultati di ${CODE}`);
    const said = await page.$$eval('#toasts .toast', (t) => t.map((n) => n.dataset.text));
    assert.ok(!said.includes('Il sito dell’Agenzia non ha risposto in tempo. Riprova tra poco.'), 'said once, in the banner');

    await page.evaluate(() => { window.__search.engine.risultanzeSearch = { $fail: { code: 'STRANGE_PAGE' } }; });
    await page.click('#search-failure-retry');
    await page.waitForFunction(() => document.querySelector('#search-failure-text').textContent.startsWith('Qualcosa'));
    assert.equal(await shown(page, 'search-failure-details'), true, 'no words of its own: the details can be copied');
    assert.equal(await textOf(page, '#search-failure-back'), `Torna ai risultati di ${CODE}`, 'the same results of before');

    await page.click('#search-failure-back');
    assert.equal(await shown(page, 'results'), true);
    assert.equal(await shown(page, 'search-failure'), false);
    assert.equal(await page.inputValue('#code'), CODE, 'the form says what the results asked');
  });
});

test('the unit panel: owners unread, a queued request, the land\'s chips, buttons of one width', async () => {
  const properties = [
    building({ sub: '1' }),
    building({ sub: '2' }),
    land({ quality: 'SEMINATIVO IRRIGUO', class: '03' }),
  ];
  await withPage({ subjects: { [CODE]: subjectWith(CODE, properties) } }, async (page) => {
    await searchSubject(page, CODE);
    await page.evaluate(() => { window.__search.holdVisure = true; });
    await page.click('#unit-detail button.primary');
    await page.waitForSelector('#unit-detail .ruspo-says[data-pose="digging"]');
    assert.match(await textOf(page, '#unit-detail .ruspo-detail'), /Chiedo la visura all’Agenzia\./);
    await page.click('#tables tbody tr:nth-child(2)');
    await page.click('#unit-detail button.primary');
    await page.waitForFunction(() => document.querySelector('#unit-detail').textContent.includes('In coda dopo la richiesta in corso.'));
    assert.equal(await page.locator('#unit-detail .unit-section button').count(), 0, 'no button while it waits its turn');
    await page.evaluate(() => { window.__search.holdVisure = false; });
    await page.waitForSelector('#unit-detail .other-visure');
    assert.match(await textOf(page, '#unit-detail'), /Non riesco a leggere i proprietari da questa visura: aprila per vederli\./);
    assert.match(await textOf(page, '#unit-detail'), /Apri la visura del \d\d\/\d\d\/\d{4}/);

    const widths = await page.$$eval('#unit-detail .other-visure button', (buttons) => buttons.map((b) => [b.textContent, b.getBoundingClientRect().width]));
    assert.equal(widths[0][0], 'Visura storica sintetica');
    const label = await page.$eval('#unit-detail .other-visure button .swap', (s) => s.dataset.alt);
    assert.equal(label, 'Apri storica sintetica', 'the box is as wide as its "Apri …" counterpart');

    await page.click('#tables table[data-registry="T"] tbody tr');
    const chips = await page.$$eval('#unit-detail .chip', (nodes) => nodes.map((n) => n.textContent.trim()));
    assert.deepEqual(chips, ['Seminativo irriguo', 'classe 3', '1 ha 20 are 50 ca', 'dominicale € 93,38', 'agrario € 49,79']);
    assert.equal(await page.getAttribute('#unit-detail .chip .info-button', 'aria-label'), 'Che cos’è la classe');
  });
});
