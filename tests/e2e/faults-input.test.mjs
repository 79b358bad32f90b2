// Names and paths that try to leave their folder, given to the file commands through the main
// page's bridge of the real binary: every call fails with its code, or writes only inside the
// folder meant; a visura id is only ever ASCII digits.
// Run: ZOLVIRA_BIN=/tmp/build-faults/zolvira scripts/with-session.sh node --test --test-concurrency=1 tests/e2e/faults*.test.mjs

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { randomBytes } from 'node:crypto';

import { launchApp } from './helpers/webdriver.mjs';
import { filesUnder } from './helpers/faults.mjs';

// Every name below carries this mark, so that whatever a call made can be found afterwards.
const MARK = `zfx${randomBytes(3).toString('hex')}`;
const LONG = `${MARK}${'a'.repeat(10000)}`;
const PDF = Buffer.from('%PDF-1.4\n%fault test\n').toString('base64');
const GOOD_ID = '5511';

// visura_open hands the copy to the desktop's PDF application: here one that opens nothing, so
// that no viewer outlives the test.
const desktop = mkdtempSync(path.join(tmpdir(), 'zolvira-faults-desktop-'));
function quietPdfApplication() {
  mkdirSync(path.join(desktop, 'data', 'applications'), { recursive: true });
  mkdirSync(path.join(desktop, 'config'), { recursive: true });
  writeFileSync(path.join(desktop, 'data', 'applications', 'zolvira-faults-pdf.desktop'),
    '[Desktop Entry]\nType=Application\nName=Nessuno\nExec=true %f\nMimeType=application/pdf;\n');
  writeFileSync(path.join(desktop, 'config', 'mimeapps.list'),
    '[Default Applications]\napplication/pdf=zolvira-faults-pdf.desktop\n');
  process.env.XDG_DATA_HOME = path.join(desktop, 'data');
  process.env.XDG_CONFIG_HOME = path.join(desktop, 'config');
}

let app;
let page;
before(async () => {
  quietPdfApplication();
  app = await launchApp();
  page = app.session;
  const stored = await page.invoke('visura_store', { id: GOOD_ID, base64: PDF });
  assert.equal(stored.ok, true, JSON.stringify(stored));
}, { timeout: 60000 });

after(async () => {
  if (app) await app.close();
  rmSync(desktop, { recursive: true, force: true });
}, { timeout: 30000 });

const UNKNOWN = { code: 'FILE', message: 'unknown data file' };
const BAD_ID = { code: 'FILE', message: 'bad visura id' };

const DATA_FILES = ['lists.json', 'searches.json', 'visure.json', 'codes.json'];
const ESCAPING_NAMES = [
  `../${MARK}.json`, `../../${MARK}`, `/tmp/${MARK}.json`, `lists.json/../${MARK}`, `archive/lists.json`,
  `lists.json\u0000${MARK}`, `${MARK}\u0000lists.json`, 'lists.json ', './lists.json', 'LISTS.JSON', '', LONG,
  `codes.json/../${MARK}`, 'codes', 'CODES.JSON', 'codes.json.tmp',
];

test('data files: any name but the four of the archive fails with "unknown data file", and nothing is read or written elsewhere', { timeout: 60000 }, async () => {
  for (const name of ESCAPING_NAMES) {
    assert.deepEqual((await page.invoke('data_write', { name, content: MARK })).rejection, UNKNOWN, JSON.stringify(name.slice(0, 40)));
    assert.deepEqual((await page.invoke('data_read', { name })).rejection, UNKNOWN, JSON.stringify(name.slice(0, 40)));
  }
  // Not a way out either: a path in the content is only content, in each of the four files.
  for (const name of DATA_FILES) {
    assert.equal((await page.invoke('data_write', { name, content: `../../${MARK}` })).ok, true, name);
    assert.equal(readFileSync(path.join(app.folders.dataDir, 'archive', name), 'utf8'), `../../${MARK}`, name);
    assert.equal((await page.invoke('data_read', { name })).value, `../../${MARK}`, name);
  }
});

const BAD_IDS = [
  '', ' 1', '1 ', '1\n', '+1', '-1', '1e3', '0x1F', '1.5', '12a', '１２', '١٢٣', '1\u00002', `../${GOOD_ID}`,
  `${GOOD_ID}/../${GOOD_ID}`, `/tmp/${MARK}`, `..`, '9'.repeat(21), '9'.repeat(10000), `${GOOD_ID}.pdf`,
];

test('visura ids other than 1 to 20 ASCII digits fail with "bad visura id" in every visura command', { timeout: 60000 }, async () => {
  const calls = [
    ['visura_store', (id) => ({ id, base64: PDF })],
    ['visura_read', (id) => ({ id })],
    ['visura_remove', (id) => ({ id })],
    ['visura_open', (id) => ({ id })],
    ['visura_open', (id) => ({ id, name: MARK })],
    ['visura_save', (id) => ({ id, name: MARK })],
    ['visura_print', (id) => ({ id, name: MARK })],
    ['visure_export', (id) => ({ folder: MARK, items: [{ id, name: MARK }] })],
  ];
  for (const id of BAD_IDS) {
    for (const [command, args] of calls) {
      const answer = await page.invoke(command, args(id));
      assert.deepEqual(answer.rejection, BAD_ID, `${command} ${JSON.stringify(id.slice(0, 30))}: ${JSON.stringify(answer)}`);
    }
    assert.deepEqual(await page.invoke('pdf_app_name', { id }), { ok: true, value: null }, `pdf_app_name ${JSON.stringify(id.slice(0, 30))}`);
  }
  // Twenty digits are an id; the good visura is still there.
  assert.deepEqual(await page.invoke('visura_read', { id: '9'.repeat(20) }), { ok: false, rejection: { code: 'FILE_MISSING', message: '' }, kind: 'object', keys: ['code', 'message'] });
  assert.equal((await page.invoke('visura_read', { id: GOOD_ID })).value, PDF);
  assert.deepEqual(filesUnder(path.join(app.folders.dataDir, 'archive', 'visure')), [`${GOOD_ID}.pdf`]);
});

test('exports with names that try to leave Downloads write inside it, or fail with FILE', { timeout: 60000 }, async () => {
  const downloads = app.folders.downloadsDir;
  const names = [`../${MARK}`, `../../${MARK}`, `/tmp/${MARK}`, `${MARK}\u0000/../x`, `..\\${MARK}`, `~/${MARK}`, LONG];
  const sheet = [{ name: `../${MARK}`, rows: [['a'], [1]] }];
  for (const name of names) {
    const what = JSON.stringify(name.slice(0, 40));
    const answers = [
      ['export_xlsx', await page.invoke('export_xlsx', { name: `${name}.xlsx`, sheets: sheet })],
      ['export_save', await page.invoke('export_save', { name: `${name}.csv`, content: MARK })],
      ['visure_export', await page.invoke('visure_export', { folder: name, items: [{ id: GOOD_ID, name }] })],
    ];
    for (const [command, answer] of answers) {
      if (answer.ok) {
        // A name made safe: one path component, in Downloads.
        const written = command === 'visure_export' ? answer.value : path.join(downloads, answer.value);
        assert.equal(path.dirname(written), downloads, `${command} ${what}: ${answer.value}`);
        assert.doesNotMatch(path.basename(written), /[/\\\u0000]|^\.\.?$/, `${command} ${what}`);
        assert.ok(existsSync(written), `${command} ${what}: ${written}`);
      } else {
        assert.equal(answer.rejection.code, 'FILE', `${command} ${what}: ${JSON.stringify(answer.rejection)}`);
      }
    }
  }
  // Names that are not of the kind are refused before anything is written.
  assert.deepEqual((await page.invoke('export_xlsx', { name: `../${MARK}.csv`, sheets: sheet })).rejection, { code: 'FILE', message: 'not an xlsx' });
  assert.deepEqual((await page.invoke('export_save', { name: `../${MARK}.xlsx`, content: '' })).rejection, { code: 'FILE', message: 'not a csv' });
  // The exported visure are copies of the stored one.
  for (const file of filesUnder(downloads).filter((f) => f.endsWith('.pdf'))) {
    assert.equal(readFileSync(path.join(downloads, file)).toString('base64'), PDF, file);
  }
});

test('visura_open with a name that tries to leave the cache copies only inside cacheDir/visure', { timeout: 60000 }, async () => {
  const copies = path.join(app.folders.cacheDir, 'visure');
  for (const name of [`../../${MARK}`, `/tmp/${MARK}`, `..\\..\\${MARK}`, `${MARK}\u0000../x`, '../..', LONG]) {
    const answer = await page.invoke('visura_open', { id: GOOD_ID, name });
    // Opening may fail on a machine without a PDF application; the copy is made first.
    if (!answer.ok) assert.equal(answer.rejection.code, 'FILE', JSON.stringify(answer.rejection));
  }
  const made = filesUnder(copies);
  assert.ok(made.length > 0, 'the copies were made');
  for (const file of made) {
    assert.equal(path.dirname(path.join(copies, file)), copies, file);
    assert.ok(file.endsWith('.pdf') && Buffer.byteLength(file) <= 160, file);
  }
});

test('nothing marked was made outside the folders meant', { timeout: 10000 }, () => {
  const allowed = [app.folders.downloadsDir, path.join(app.folders.cacheDir, 'visure'), path.join(app.folders.dataDir, 'archive')];
  const everywhere = filesUnder(app.dir).map((f) => path.join(app.dir, f))
    .concat(readdirSync(tmpdir()).map((f) => path.join(tmpdir(), f)));
  const marked = everywhere.filter((f) => path.basename(f).includes(MARK));
  assert.ok(marked.length > 0, 'the exports above made marked files');
  for (const file of marked) {
    assert.ok(allowed.some((folder) => path.dirname(file) === folder || path.dirname(path.dirname(file)) === folder), file);
  }
  assert.ok(!existsSync(path.join(tmpdir(), `${MARK}.json`)));
  assert.ok(!existsSync(path.join(app.dir, `${MARK}.json`)));
  assert.ok(!existsSync(path.join(app.folders.dataDir, `${MARK}.json`)));
  assert.deepEqual(readdirSync(app.folders.dataDir).filter((f) => f.includes(MARK) || f.endsWith('.json')), []);
  assert.deepEqual(readdirSync(path.join(app.folders.dataDir, 'archive')).sort(), [...DATA_FILES, 'visure'].sort());
});

test('the scheme’s address of a visura: its id alone, refused when it is no id, its PDF whole when kept', { timeout: 60000 }, async () => {
  // As the page asks for it: the id as one path segment.
  const status = (id) => page.execute(`return fetch('/visura/' + encodeURIComponent(arguments[0]))
    .then(async (a) => [a.status, (await a.arrayBuffer()).byteLength], (e) => ['failed', String(e)]);`, [id]);
  const platform = (id) => page.executeAsync(`const [id, done] = arguments;
    import('./frame/platform.js').then((p) => p.visuraBytes(id)).then((b) => done({ bytes: b.length }), (e) => done({ code: e.code, message: e.message }));`, [id]);
  for (const id of BAD_IDS) {
    // ".." resolves away before the scheme sees it (to the page itself): the page refuses it.
    if (id !== '..') assert.deepEqual(await status(id), [400, 0], JSON.stringify(id.slice(0, 30)));
    assert.deepEqual(await platform(id), BAD_ID, JSON.stringify(id.slice(0, 30)));
  }
  assert.deepEqual(await platform('9'.repeat(20)), { code: 'FILE_MISSING', message: '' });
  assert.deepEqual(await status('9'.repeat(20)), [404, 0]);
  assert.deepEqual(await status(GOOD_ID), [200, Buffer.from(PDF, 'base64').length]);
  assert.equal(await page.execute(`return fetch('/visura/${GOOD_ID}').then((a) => a.arrayBuffer())
    .then((b) => btoa(String.fromCharCode(...new Uint8Array(b))))`), PDF);
});

test('the viewer asked for a visura no longer in the archive says so, and opens nothing', { timeout: 60000 }, async () => {
  const MISSING = 'Questa visura non è più nell’archivio: richiedila di nuovo con “Richiedi di nuovo l’attuale”.';
  const told = await page.executeAsync(`const done = arguments[0];
    import('./screens/viewer.js').then(async ({ showVisura }) => {
      await showVisura({ id: '${'9'.repeat(20)}', kind: 'current', label: 'VENEZIA 12/345', at: new Date().toISOString() });
      const toast = [...document.querySelectorAll('#toasts .toast[data-kind="error"]')].at(-1);
      done({ text: toast?.dataset.text ?? toast?.innerText ?? null, open: document.getElementById('pdf-dialog').open });
    }).catch((e) => done({ error: String(e) }));`);
  assert.deepEqual(told, { text: MISSING, open: false });
});
