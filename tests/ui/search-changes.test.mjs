// What changed since the same search was last made, on "Cerca": the line under the title, the
// marks of the rows with the old value in their tip and in the unit panel, the folded group of
// the units no longer present, "Solo i cambiamenti", the exports, paper, and a result opened
// again from the archive.

import test, { before, after } from 'node:test';
import assert from 'node:assert/strict';
import {
  startSearchBench, openSearch, searchSubject, sent, rowsOf, subjectWith, building, land,
} from './helpers/search-page.mjs';

const CODE = 'RSSMRA80A01H501U';
let bench;

before(async () => { bench = await startSearchBench(); });
after(async () => { await bench?.close(); });

const two = (n) => String(n).padStart(2, '0');
const now = new Date();
const TODAY = `${two(now.getDate())}/${two(now.getMonth() + 1)}/${now.getFullYear()}`;

async function withPage(options, run) {
  const opened = await openSearch(bench, options);
  try {
    await run(opened.page);
    const mine = opened.problems.filter((p) => /search|unit-panel|exports|tables|results|changes/i.test(p) && !/map/i.test(p));
    assert.deepEqual(mine, [], 'the screen logged no error');
  } finally {
    await opened.context.close();
  }
}

const textOf = (page, selector) => page.$eval(selector, (node) => node.textContent.trim());
const visible = (page, selector) => page.$eval(selector, (node) => node.checkVisibility());
const row = (page, sub) => page.locator(`#tables tbody tr[data-key$="|${sub}"]`);

// Four units and a parcel of land; the second time one rendita is revised, one unit is gone,
// one is new and the parcel was measured again.
const FIRST = [
  building({ sheet: '10', parcel: '201', sub: '1', income: '1.000,00' }),
  building({ sheet: '10', parcel: '201', sub: '2', income: '1.000,00' }),
  building({ sheet: '10', parcel: '201', sub: '3', income: '500,00', address: 'ROMA(RM) VIA DEL CORSO n. 3 Piano T' }),
  building({ sheet: '10', parcel: '201', sub: '4', income: '800,00' }),
  land({ sheet: '20', parcel: '501', sub: '', area: '12050' }),
];
const SECOND = [
  FIRST[0],
  { ...FIRST[1], income: '1.100,00' },
  FIRST[3],
  building({ sheet: '10', parcel: '201', sub: '5', income: '300,00' }),
  { ...FIRST[4], area: '13000' },
];

/** Searches, lets the portal change its answer, and searches again. */
async function searchTwice(page, later = SECOND) {
  await searchSubject(page, CODE);
  await page.evaluate(({ code, properties }) => {
    window.__search.subjects[code].properties = properties.map((p) => ({ subjectId: '1', ...p }));
  }, { code: CODE, properties: later });
  await searchSubject(page, CODE);
  await page.waitForSelector('#changes-line:not([hidden])');
}

test('a search run again says under its title what changed, and marks the new and changed rows', async () => {
  await withPage({ subjects: { [CODE]: subjectWith(CODE, FIRST) } }, async (page) => {
    await searchSubject(page, CODE);
    assert.equal(await visible(page, '#changes-line'), false, 'nothing to compare the first time');
    assert.equal(await page.locator('#tables [data-change]').count(), 0);
    await page.evaluate(({ code, properties }) => {
      window.__search.subjects[code].properties = properties.map((p) => ({ subjectId: '1', ...p }));
    }, { code: CODE, properties: SECOND });
    await searchSubject(page, CODE);

    assert.equal(await textOf(page, '#changes-line'),
      `Dal ${TODAY}: 1 unità nuova, 1 rendita cambiata, 1 superficie cambiata, 1 unità non più presente`);
    const marks = await page.$$eval('#tables tbody tr', (rows) => rows.map((r) => [
      r.dataset.key.split('|').at(-1), r.dataset.change ?? '', r.querySelector('.change-mark')?.textContent ?? '',
    ]));
    assert.deepEqual(marks, [['1', '', ''], ['2', 'changed', 'Cambiata'], ['4', '', ''], ['5', 'new', 'Nuova'], ['', 'changed', 'Cambiata']]);
    assert.equal(await row(page, '2').getAttribute('data-tip'), 'Cambiata\nRendita: € 1.000,00 → € 1.100,00');
    assert.equal(await row(page, '5').getAttribute('data-tip'), `Unità nuova dal ${TODAY}`);
    assert.equal(await row(page, '2').locator('td.changed-cell').count(), 1, 'only the rendita is picked out');
    assert.match(await row(page, '2').locator('td.changed-cell').textContent(), /1\.100,00/);

    // The tip shows over the row, the old value beside the new one.
    await row(page, '2').locator('td').nth(4).hover();
    await page.waitForSelector('#tooltip:popover-open');
    assert.equal(await textOf(page, '#tooltip'), 'Cambiata\nRendita: € 1.000,00 → € 1.100,00');

    // The unit panel of the changed unit says it too; the unchanged one says nothing.
    await row(page, '2').click();
    assert.equal(await textOf(page, '#unit-detail .unit-changed h3'), `Cambiamenti dal ${TODAY}`);
    assert.deepEqual(await page.$$eval('#unit-detail .unit-changes > *', (n) => n.map((x) => x.textContent)),
      ['Rendita', '€ 1.000,00 → € 1.100,00']);
    await row(page, '5').click();
    assert.equal(await textOf(page, '#unit-detail .unit-changed p'), 'Unità nuova: non c’era nella ricerca di prima.');
    await row(page, '1').click();
    assert.equal(await page.locator('#unit-detail .unit-changed').count(), 0);
  });
});

test('the units no longer present wait folded under the tables, and come out on paper', async () => {
  await withPage({ subjects: { [CODE]: subjectWith(CODE, FIRST) } }, async (page) => {
    await searchTwice(page);
    assert.equal(await textOf(page, '#changes-gone summary'), 'Non più presenti 1');
    assert.equal(await page.$eval('#changes-gone', (d) => d.open), false, 'folded');
    assert.equal(await visible(page, '#changes-gone .gone-unit'), false);
    // From the keyboard: a floating message of the map may lie over the bottom of the window.
    const unfold = async () => {
      await page.focus('#changes-gone summary');
      await page.keyboard.press('Enter');
    };
    await unfold();
    assert.equal(await visible(page, '#changes-gone .gone-unit'), true);
    const words = await textOf(page, '#changes-gone .gone-unit');
    assert.match(words, /fg\. 10 part\. 201 sub\. 3/);
    assert.match(words, /€ 500,00/);
    assert.equal((await rowsOf(page, 'F')).some((cells) => cells.includes('3')), false, 'not among the rows');
    await unfold();
    assert.equal(await page.$eval('#changes-gone', (d) => d.open), false, 'folded again');

    // Printing opens the group and shows the old value under the new one in ink.
    await page.evaluate(() => window.dispatchEvent(new Event('beforeprint')));
    assert.equal(await page.$eval('#changes-gone', (d) => d.open), true);
    await page.emulateMedia({ media: 'print' });
    assert.equal(await visible(page, '#tables .change-before'), true);
    assert.equal(await textOf(page, '#tables .change-before'), 'prima: € 1.000,00');
    assert.equal(await visible(page, '#tables .change-mark'), true);
    assert.equal(await visible(page, '#changes-line'), true);
    await page.emulateMedia({ media: 'screen' });
    await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
    assert.equal(await page.$eval('#changes-gone', (d) => d.open), false, 'folded again after printing');
    assert.equal(await visible(page, '#tables .change-before'), false, 'on screen the tip says it');
  });
});

test('"Solo i cambiamenti" keeps the new and changed rows of each table, together with the text filter', async () => {
  await withPage({ subjects: { [CODE]: subjectWith(CODE, FIRST) } }, async (page) => {
    await searchTwice(page);
    assert.equal(await visible(page, '#only-changes'), true);
    await page.check('#only-changes');
    assert.deepEqual((await rowsOf(page, 'F')).map((cells) => cells[3]), ['2', '5']);
    assert.equal(await textOf(page, '#tables .registry:first-child .count'), '2 di 4');
    assert.equal((await rowsOf(page, 'T')).length, 1);
    await page.fill('#filter', 'SEMINATIVO');
    assert.equal((await rowsOf(page, 'F')).length, 0);
    assert.equal((await rowsOf(page, 'T')).length, 1);
    await page.fill('#filter', '');
    await page.uncheck('#only-changes');
    assert.equal((await rowsOf(page, 'F')).length, 4);
  });
});

test('with nothing changed the line says so and there is nothing to filter or unfold', async () => {
  await withPage({ subjects: { [CODE]: subjectWith(CODE, FIRST) } }, async (page) => {
    await searchTwice(page, FIRST);
    assert.equal(await textOf(page, '#changes-line'), `Nessun cambiamento dal ${TODAY}.`);
    assert.equal(await page.getAttribute('#changes-line', 'data-any'), 'false');
    assert.equal(await visible(page, '#only-changes'), false);
    assert.equal(await visible(page, '#changes-gone'), false);
    assert.equal(await page.locator('#tables [data-change]').count(), 0);
  });
});

test('the CSV gets the column "Cambiamento" and the workbook the sheet "Cambiamenti"', async () => {
  await withPage({ subjects: { [CODE]: subjectWith(CODE, FIRST) } }, async (page) => {
    await searchSubject(page, CODE);
    await page.click('#export-button');
    await page.click('#export-csv');
    await page.waitForFunction(() => window.__search.sent.some((s) => s.command === 'export_save'));
    const plain = (await sent(page, 'export_save'))[0].args.content;
    assert.equal(plain.includes('"Cambiamento"'), false, 'a result never compared has no such column');

    await page.evaluate(({ code, properties }) => {
      window.__search.subjects[code].properties = properties.map((p) => ({ subjectId: '1', ...p }));
    }, { code: CODE, properties: SECOND });
    await searchSubject(page, CODE);
    await page.click('#export-button');
    await page.click('#export-csv');
    await page.waitForFunction(() => window.__search.sent.filter((s) => s.command === 'export_save').length === 2);
    const lines = (await sent(page, 'export_save'))[1].args.content.slice(1).split('\r\n').slice(0, -1).map((l) => l.split(';'));
    assert.equal(lines[0].at(-1), '"Cambiamento"');
    assert.deepEqual(lines.slice(1).map((cells) => cells.at(-1)), [
      '""', '"Cambiata: Rendita: € 1.000,00 → € 1.100,00"', '""', '"Nuova"',
      '"Cambiata: Superficie: 1 ha 20 are 50 ca → 1 ha 30 are 00 ca"',
    ]);

    await page.click('#export-button');
    await page.click('#export-xlsx');
    await page.waitForFunction(() => window.__search.sent.some((s) => s.command === 'export_xlsx'));
    const { sheets } = (await sent(page, 'export_xlsx'))[0].args;
    assert.deepEqual(sheets.map((s) => s.name), ['Immobili', 'Cambiamenti']);
    const [header, ...rows] = sheets[1].rows;
    assert.deepEqual(header, ['Immobile', 'Cambiamento', 'Prima', 'Dopo']);
    assert.deepEqual(rows.map((r) => r.slice(1)), [
      ['Rendita', '€ 1.000,00', '€ 1.100,00'],
      ['Unità nuova', '', ''],
      ['Superficie', '1 ha 20 are 50 ca', '1 ha 30 are 00 ca'],
      ['Non più presente', '', ''],
    ]);
    assert.match(rows[3][0], /sub\. 3/);
  });
});

test('a result opened again from the archive shows the changes it had when it was made', async () => {
  await withPage({ subjects: { [CODE]: subjectWith(CODE, FIRST), BRNDAA80A41F205K: subjectWith('BRNDAA80A41F205K', [building()], 'BRUNELLI ADA') } }, async (page) => {
    await searchTwice(page);
    await searchSubject(page, 'BRNDAA80A41F205K');
    assert.equal(await visible(page, '#changes-line'), false, 'another search, never made before');
    await page.click('.views [data-view="archive"]');
    await page.click('#archive-show-searches');
    await page.click('#archive-searches .archive-item:has-text("ROSSI MARIA")');
    await page.waitForSelector('#saved-note:not([hidden])');
    assert.equal(await textOf(page, '#changes-line'),
      `Dal ${TODAY}: 1 unità nuova, 1 rendita cambiata, 1 superficie cambiata, 1 unità non più presente`);
    assert.equal(await row(page, '2').getAttribute('data-change'), 'changed');
  });
});
