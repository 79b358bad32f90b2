// The print style: a search result printed as a person would, to PDF, with the frame left out and
// every unit of the table on paper.
import test from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startSearchBench, openSearch, searchSubject, rowsOf } from './helpers/search-page.mjs';

const SHOTS = process.env.ZOLVIRA_TEST_OUT || '/tmp/shots';

test('a result prints without the frame, with every unit, in black on white', { timeout: 60000 }, async () => {
  const bench = await startSearchBench();
  const folder = mkdtempSync(path.join(tmpdir(), 'zolvira-print-'));
  try {
    const { context, page } = await openSearch(bench, { colorScheme: 'dark' });
    await searchSubject(page, 'BRNDAA80A41F205K');
    const onScreen = await rowsOf(page, 'F');
    assert.ok(onScreen.length > 0, 'the sample subject has buildings');

    await page.emulateMedia({ media: 'print' });
    const printed = await page.evaluate(() => {
      const shown = (selector) => [...document.querySelectorAll(selector)].some((e) => getComputedStyle(e).display !== 'none');
      return {
        sidebar: shown('.sidebar'),
        buttons: shown('button:not(.sort)'),
        rows: document.querySelectorAll('#tables table[data-registry="F"] tbody tr').length,
        background: getComputedStyle(document.body).backgroundColor,
      };
    });
    assert.equal(printed.sidebar, false, 'the sidebar is not printed');
    assert.equal(printed.buttons, false, 'no button is printed but the column heads');
    assert.equal(printed.rows, onScreen.length, 'every unit is on paper');
    assert.equal(printed.background, 'rgb(255, 255, 255)', 'dark mode prints on white');

    const pdf = path.join(folder, 'result.pdf');
    writeFileSync(pdf, await page.pdf({ format: 'A4', printBackground: true }));
    const text = execFileSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' });
    assert.match(text, /BRUNELLI ADA/, 'the subject is printed');
    for (const row of onScreen) assert.ok(text.includes(row[1]) && text.includes(row[2]), `the unit of sheet ${row[1]} is printed`);
    execFileSync('pdftoppm', ['-png', '-r', '60', '-f', '1', '-l', '1', pdf, path.join(SHOTS, 'print-result')]);
    await context.close();
  } finally {
    await bench.close();
    rmSync(folder, { recursive: true, force: true });
  }
});
