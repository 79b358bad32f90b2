// What the end-to-end tests of the changes share: a change of the simulated cadastre, a search
// by subject made again as a person makes it, the marks of the rows, and a sheet of an exported
// workbook read back.

import { readFileSync } from 'node:fs';
import readXlsxFile from 'read-excel-file/node';

import { waitFor } from './portal.mjs';

/** Applies a named change to the agency's sample; answers the change as the agency tells it. */
export async function applyChange(agency, body) {
  const answer = await agency.control('change', body);
  if (!answer?.ok) throw new Error(`the change was refused: ${JSON.stringify(answer)}`);
  return answer.change;
}

/** "dd/mm/yyyy" of today, as the application writes the day of a moment. */
export function today() {
  const d = new Date();
  return `${String(d.getDate()).padStart(2, '0')}/${String(d.getMonth() + 1).padStart(2, '0')}/${d.getFullYear()}`;
}

/**
 * Opens the folded form again and searches the same code once more; waits for the new result,
 * known by its line of changes (a first result has none).
 */
export async function searchAgain(ui, page) {
  const lineNow = "const line = document.querySelector('#changes-line'); return line && !line.hidden ? line.textContent : '';";
  const before = await page.execute(lineNow);
  await ui.click('#subject-edit');
  await ui.click('#search-button');
  return waitFor(async () => {
    if (await page.execute("return document.querySelector('#search-wait')?.hidden === false")) return false;
    const line = await page.execute(lineNow);
    return line && line !== before ? line : false;
  }, { limit: 120000, every: 250, what: 'the result of the search made again, with its line of changes' });
}

/** The mark and the tip of each row of the tables, by the row's property key. */
export function rowMarks(page) {
  return page.execute(`return Object.fromEntries([...document.querySelectorAll('#tables tbody tr[data-key]')]
    .map((row) => [row.dataset.key, {
      change: row.dataset.change ?? '',
      mark: row.querySelector('.change-mark')?.textContent ?? '',
      tip: row.dataset.tip ?? '',
    }]))`);
}

/** Chooses a row by its property key, as a person clicks it, and waits for the panel of its unit. */
export async function chooseKey(ui, page, key) {
  const cell = await page.execute(`return [...document.querySelectorAll('#tables tbody tr[data-key]')]
    .find((r) => r.dataset.key === arguments[0])?.cells[1] ?? null`, [key]);
  if (!cell) throw new Error(`no row of ${key}`);
  await page.execute("arguments[0].scrollIntoView({ block: 'center' })", [cell]);
  await ui.click({ element: Object.values(cell)[0] });
  const sub = key.split('|').at(-1);
  await waitFor(async () => page.execute(`const lines = (document.querySelector('#unit-detail')?.innerText ?? '').split('\\n');
    return lines[lines.indexOf('Sub') + 1] === arguments[0]`, [sub]), { what: `the panel of ${key}` });
}

/** The rows of one sheet of a workbook, each a list of cell values, read with read-excel-file. */
export async function sheetRows(file, name) {
  const sheets = await readXlsxFile(readFileSync(file));
  const sheet = sheets.find((s) => s.sheet === name);
  if (!sheet) throw new Error(`no sheet "${name}" in ${file}: ${sheets.map((s) => s.sheet).join(', ')}`);
  return { names: sheets.map((s) => s.sheet), rows: sheet.data };
}
