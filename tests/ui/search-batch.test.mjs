// Many codes at once in "Cerca": the list with each code's check, the run's progress, the
// combined table with its subject column and the outcome of each code.

import test, { before, after } from 'node:test';
import assert from 'node:assert/strict';
import writeXlsxFile from 'write-excel-file/node';
import { startSearchBench, openSearch, sent, rowsOf, subjectWith, building, land } from './helpers/search-page.mjs';

// Fictitious codes with right check characters, and a mistyped one.
const A = 'RSSMRA80A01H501U';
const B = 'QWRTYP85M41F205H';
const C = 'ZXCVBN72C15L219F';
const WRONG = 'RSSMRA80A01H501A';

let bench;
before(async () => { bench = await startSearchBench(); });
after(async () => { await bench?.close(); });

const SUBJECTS = {
  [A]: subjectWith(A, [building({ income: '1.000,00' }), land()], 'ROSSI MARIO'),
  [B]: subjectWith(B, [building({ income: '250,50' })], 'QUERCI PAOLA'),
  [C]: subjectWith(C, [], 'ZANI CARLO'),
};

async function withPage(run, options = {}) {
  const opened = await openSearch(bench, { subjects: SUBJECTS, ...options });
  try {
    await opened.page.evaluate(() => { localStorage.setItem('batchPause', '0'); });
    await run(opened.page);
    const mine = opened.problems.filter((p) => /search|batch|code/i.test(p) && !/map/i.test(p));
    assert.deepEqual(mine, [], 'the screen logged no error');
  } finally {
    await opened.context.close();
  }
}

async function paste(page, words) {
  await page.focus('#code');
  await page.evaluate((pasted) => {
    const data = new DataTransfer();
    data.setData('text/plain', pasted);
    document.getElementById('code').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  }, words);
}

const listRows = (page) => page.$$eval('#codes-rows tr', (rows) => rows.map((r) => [r.dataset.code, r.dataset.status, r.cells[3].textContent.trim()]));

test('codes pasted together open the list with each check; only good codes are sent, once', async () => {
  await withPage(async (page) => {
    await paste(page, `${A}\n${WRONG}; ${B}\t${A}\n${C}`);
    await page.waitForSelector('#codes-dialog[open]');
    assert.deepEqual(await listRows(page), [
      [A, 'good', 'Corretto'],
      [WRONG, 'wrong', 'Da correggere Questo codice fiscale non torna: controlla lettere e numeri.'],
      [B, 'good', 'Corretto'],
      [A, 'duplicate', 'Ripetuto Ripetuto: unito a quello della riga 1.'],
      [C, 'good', 'Corretto'],
    ]);
    assert.equal(await page.textContent('#codes-summary'), '3 codici da cercare · 1 da correggere · 1 ripetuto');
    assert.equal(await page.inputValue('#code'), '', 'the field keeps nothing of the paste');

    // A row taken away is not sent.
    await page.click(`#codes-rows tr[data-code="${C}"] .codes-remove`);
    assert.equal(await page.textContent('#codes-start'), 'Cerca 2 codici');
    await page.uncheck('#codes-dialog input[value="T"]');
    await page.click('#codes-start');
    await page.waitForFunction(() => document.querySelector('#batch-left')?.textContent === 'finito');

    const searches = (await sent(page, 'engine_run')).filter((s) => s.args.kind === 'risultanzeSearch');
    assert.deepEqual(searches.map((s) => [s.args.service, s.args.payload.code, s.args.payload.registries]), [
      ['risultanze', A, ['F']], ['risultanze', B, ['F']],
    ]);
    assert.equal(await page.textContent('#batch-count'), '2 di 2');
    assert.equal(await page.$eval('#batch-bar', (bar) => [bar.value, bar.max].join('/')), '2/2');

    // One table with a column naming the subject, sortable as a single result's.
    const rows = await rowsOf(page, 'F');
    assert.deepEqual(rows.map((r) => r[0]), [`ROSSI MARIO (${A})`, `QUERCI PAOLA (${B})`]);
    await page.click('#tables table[data-registry="F"] button.sort[data-key="subjectName"]');
    assert.deepEqual((await rowsOf(page, 'F')).map((r) => r[0]), [`QUERCI PAOLA (${B})`, `ROSSI MARIO (${A})`]);
    assert.match(await page.textContent('#tables table[data-registry="F"] tfoot'), /Totale.*€ 1\.250,50/);

    assert.deepEqual(await page.$$eval('#batch-outcome-list li', (items) => items.map((i) => [i.dataset.code, i.dataset.state])), [
      [A, 'found'], [B, 'found'],
    ]);
    assert.equal(await page.isVisible('#batch-retry'), false, 'nothing failed, nothing to ask again');

    // Kept as one entry of the history.
    const saved = JSON.parse(await page.evaluate(() => window.__zolviraShell.invoke('data_read', { name: 'searches.json' })));
    assert.equal(saved.filter((s) => s.key.startsWith('batch|')).length, 1);
    assert.equal(saved[0].label, 'Elenco di 2 codici');
  });
});

test('a code that fails does not stop the rest, and is asked again with "Riprova i non riusciti"', async () => {
  await withPage(async (page) => {
    await page.evaluate((failing) => {
      let calls = 0;
      const hooks = window.__search;
      hooks.failOnce = failing;
      hooks.engine.risultanzeSearch = (payload) => {
        calls += 1;
        if (payload.code === hooks.failOnce) {
          hooks.failOnce = null;
          return { $fail: { code: 'TIMEOUT', message: 'slow' } };
        }
        const found = hooks.subjects[payload.code];
        return { code: payload.code, subjects: found.subjects, properties: found.properties, calls };
      };
    }, B);
    await paste(page, `${A} ${B} ${C}`);
    await page.click('#codes-start');
    await page.waitForFunction(() => document.querySelector('#batch-left')?.textContent === 'finito');
    assert.deepEqual(await page.$$eval('#batch-outcome-list li', (items) => items.map((i) => [i.dataset.code, i.dataset.state, i.lastChild.textContent])), [
      [A, 'found', '2 unità trovate'],
      [B, 'failed', 'Il sito dell’Agenzia non ha risposto in tempo. Riprova tra poco.'],
      [C, 'none', 'Nessun immobile intestato'],
    ]);
    await page.click('#batch-retry');
    await page.waitForFunction(() => document.querySelector('#batch-outcome-list li[data-state="failed"]') === null
      && document.querySelectorAll('#batch-outcome-list li[data-state="found"]').length === 2);
    const searches = (await sent(page, 'engine_run')).filter((s) => s.args.kind === 'risultanzeSearch');
    assert.deepEqual(searches.map((s) => s.args.payload.code), [A, B, C, B]);
  });
});

test('a run can be paused and resumed, and the service’s refusal pauses it with its words', async () => {
  await withPage(async (page) => {
    // The answers are held in the bridge itself, so the code under way can be caught in the middle.
    await page.evaluate(() => {
      const hooks = window.__search;
      const shell = window.__zolviraShell;
      const pass = shell.invoke;
      hooks.hold = true;
      shell.invoke = async (command, args) => {
        if (command === 'engine_run' && args?.kind === 'risultanzeSearch') {
          while (hooks.hold) await new Promise((resolve) => setTimeout(resolve, 10));
        }
        return pass(command, args);
      };
    });
    await paste(page, `${A} ${B} ${C}`);
    await page.click('#codes-start');
    await page.waitForFunction(() => /Ora: /.test(document.querySelector('#batch-current')?.textContent));
    assert.equal(await page.textContent('#batch-count'), '0 di 3');
    await page.click('#batch-pause');
    await page.evaluate(() => { window.__search.hold = false; });
    await page.waitForFunction(() => document.querySelector('#batch-left')?.textContent === 'in pausa');
    assert.equal(await page.textContent('#batch-count'), '1 di 3', 'the code under way ends before the pause');
    assert.equal(await page.isVisible('#batch-resume'), true);

    await page.evaluate(() => {
      window.__search.engine.risultanzeSearch = { $fail: { code: 'PORTAL_MESSAGE', message: 'Numero massimo di ricerche raggiunto' } };
    });
    await page.click('#batch-resume');
    await page.waitForFunction(() => !document.querySelector('#batch-reason').hidden);
    assert.equal(await page.textContent('#batch-reason'), 'Il sito dell’Agenzia risponde: «Numero massimo di ricerche raggiunto»');
    assert.equal(await page.textContent('#batch-count'), '1 di 3', 'a refused code is not counted as done');

    await page.evaluate(() => { delete window.__search.engine.risultanzeSearch; });
    await page.click('#batch-resume');
    await page.waitForFunction(() => document.querySelector('#batch-left')?.textContent === 'finito');
    assert.equal(await page.textContent('#batch-count'), '3 di 3');
  });
});

test('a run left halfway by a closed application is offered at launch and goes on from the next code', async () => {
  const { newBatch } = await import('../../web/core/code-run.js');
  const batch = newBatch({ codes: [A, B, C].map((code) => ({ code })), registries: ['F', 'T'], pause: 0 });
  batch.state = 'running';
  batch.outcomes[A] = { state: 'found', units: 2, words: null, error: null, at: batch.at, ...SUBJECTS[A] };
  await withPage(async (page) => {
    // The file the closed application left: read at the next launch.
    await page.context().addInitScript((kept) => {
      window.__search.commands.data_read = ({ name }) => (name === 'codes.json' ? kept : null);
    }, JSON.stringify(batch));
    await page.reload();
    await page.waitForFunction(() => document.querySelector('#session')?.dataset.state === 'ready');
    await page.click('.views [data-view="search"]');
    await page.waitForSelector('#batch-offer:not([hidden])');
    assert.equal(await page.textContent('#batch-offer'), 'Un elenco di codici è rimasto a metà: 1 di 3 cercati. Vuoi continuare?');
    assert.equal(await page.textContent('#batch-resume'), 'Continua');
    assert.equal((await sent(page, 'engine_run')).filter((s) => s.args.kind === 'risultanzeSearch').length, 0, 'nothing sent before the user says so');

    await page.click('#batch-resume');
    await page.waitForFunction(() => document.querySelector('#batch-left')?.textContent === 'finito');
    const searches = (await sent(page, 'engine_run')).filter((s) => s.args.kind === 'risultanzeSearch');
    assert.deepEqual(searches.map((s) => s.args.payload.code), [B, C]);
    assert.equal(await page.isVisible('#batch-offer'), false);
    assert.deepEqual(await page.$$eval('#batch-outcome-list li', (items) => items.map((i) => i.dataset.state)), ['found', 'found', 'none']);
  });
});

test('the run leaves as a workbook with its summary and as a CSV, prints its table, and comes back from the recent searches', async () => {
  await withPage(async (page) => {
    await paste(page, `${A}\n${B}\n${C}`);
    await page.click('#codes-start');
    await page.waitForFunction(() => document.querySelector('#batch-left')?.textContent === 'finito');

    await page.click('#export-button');
    await page.click('#export-xlsx');
    await page.waitForSelector('#toasts .toast[data-text="Elenco salvato nella cartella Download: immobili_elenco_3_codici.xlsx"]');
    const [{ args: book }] = await sent(page, 'export_xlsx');
    assert.equal(book.name, 'immobili_elenco_3_codici.xlsx');
    assert.deepEqual(book.sheets.map((s) => s.name), ['Riepilogo', 'Immobili']);
    assert.deepEqual(book.sheets[0].rows, [
      ['Nome', 'Codice fiscale o partita IVA', 'Unità', 'Rendita totale', 'Esito'],
      ['ROSSI MARIO', A, '2', 1000, '2 unità trovate'],
      ['QUERCI PAOLA', B, '1', 250.5, '1 unità trovata'],
      ['ZANI CARLO', C, '0', 0, 'Nessun immobile intestato'],
    ]);
    const all = book.sheets[1].rows;
    assert.equal(all[0][0], 'Intestatario');
    assert.deepEqual(all.slice(1).map((r) => r[0]), [`ROSSI MARIO (${A})`, `ROSSI MARIO (${A})`, `QUERCI PAOLA (${B})`]);

    await page.click('#export-button');
    await page.click('#export-csv');
    const [{ args: csv }] = await sent(page, 'export_save');
    assert.equal(csv.name, 'immobili_elenco_3_codici.csv');
    const lines = csv.content.slice(1).split('\r\n').slice(0, -1);
    assert.equal(lines.length, 4, 'the header and every property');
    assert.ok(lines[0].startsWith('"Intestatario";'));

    // On paper: the combined table with its subject column, without the run's controls.
    await page.emulateMedia({ media: 'print' });
    assert.equal(await page.isVisible('#batch-progress'), false);
    assert.equal(await page.isVisible('#tables table[data-registry="F"]'), true);
    await page.emulateMedia({ media: 'screen' });

    // One entry in the recent searches brings the combined result back as it was kept.
    await page.click('#batch-forget');
    await page.click('.views [data-view="map"]');
    const recent = await page.$$eval('#recent-list .recent-item', (items) => items.map((i) => i.textContent));
    assert.deepEqual(recent, ['Elenco di 3 codici']);
    await page.click('#recent-list .recent-item');
    await page.waitForSelector('#batch-outcome-list');
    assert.deepEqual((await rowsOf(page, 'F')).map((r) => r[0]), [`ROSSI MARIO (${A})`, `QUERCI PAOLA (${B})`]);
    assert.equal(await page.isVisible('#batch-progress'), false, 'no run is under way');
  });
});

test('a workbook chosen with "Più codici…" is read in the page by the bundled reader; a file of another kind is refused', async () => {
  const cell = (value) => ({ value });
  const book = await writeXlsxFile([{
    sheet: 'Parti',
    data: [['Denominazione', 'C.F.'], ['Rossi Mario', A], ['Querci Paola', B], ['Doppio', A]].map((row) => row.map(cell)),
  }]).toBuffer();
  await withPage(async (page) => {
    assert.equal(await page.textContent('#codes-button'), 'Più codici…');
    const chosen = page.waitForEvent('filechooser');
    await page.click('#codes-button');
    await (await chosen).setFiles({ name: 'parti.xlsx', mimeType: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', buffer: Buffer.from(book) });
    await page.waitForSelector('#codes-dialog[open]');
    assert.deepEqual(await page.$$eval('#codes-rows tr', (rows) => rows.map((r) => [r.dataset.code, r.cells[2].textContent, r.dataset.status])), [
      [A, 'Rossi Mario', 'good'], [B, 'Querci Paola', 'good'], [A, 'Doppio', 'duplicate'],
    ]);
    await page.click('#codes-cancel');

    await page.setInputFiles('#codes-file', { name: 'parti.pdf', mimeType: 'application/pdf', buffer: Buffer.from('%PDF-1.4') });
    await page.waitForSelector('#toasts .toast[data-kind="error"][data-text="Posso leggere elenchi in CSV, TXT o XLSX."]');
    assert.equal(await page.isVisible('#codes-dialog'), false);
  });
});
