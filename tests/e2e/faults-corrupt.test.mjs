// Data files spoilt before start (cut short, not JSON, JSON of another shape, bytes that are no
// text, 50 MB of junk in the archive folder): the page still starts, the archive is empty, no run
// of codes is offered and its spoilt file is left as it was, and the next save writes each file
// again whole and valid.
// Run: ZOLVIRA_BIN=/tmp/build-faults/zolvira scripts/with-session.sh node --test --test-concurrency=1 tests/e2e/faults*.test.mjs

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { randomBytes } from 'node:crypto';
import path from 'node:path';

import { signIn } from './helpers/portal.mjs';
import { useSimulator } from './helpers/setup.mjs';
import { uiOf, dismissWelcome, KEY, waitFor } from './helpers/ui.mjs';

const JUNK_BYTES = 50 * 1024 * 1024;
const SUBJECT = 'FERRANTE ALDO';

const sim = useSimulator();

const validSearch = () => JSON.stringify([{ key: 'x', label: 'FERRANTE ALDO', at: '2026-01-01T10:00:00.000Z', result: { mode: 'subject' } }]);
// A run of codes left halfway as the application keeps it; the cases spoil it.
const HALFWAY = {
  version: 1, id: 'batch-2026-01-01T10:00:00.000Z', at: '2026-01-01T10:00:00.000Z', endedAt: null, registries: ['F', 'T'],
  pause: 0, state: 'paused', reason: null, codes: [{ code: 'RSSMRA80A01H501U', label: '' }, { code: 'BNCNNA75B42F205Z', label: '' }],
  outcomes: { RSSMRA80A01H501U: { state: 'none', units: 0, words: null, error: null, at: '2026-01-01T10:00:05.000Z', subjects: [], properties: [] } },
};
const halfway = (change = {}) => JSON.stringify({ ...HALFWAY, ...change });
const printableJunk = (size) => Buffer.alloc(size, 'ab{"[ ,:}\n');

// What each file holds before start, per case. Every case also leaves 50 MB of junk files in the
// archive folder and in its "visure" folder.
const CASES = [
  ['cut short', {
    'lists.json': '{"version":1,"offices":{"at":"2026-01-01T00:00:00.000Z","list":[{"value":"MILANO Terr',
    'searches.json': validSearch().slice(0, 40),
    'visure.json': '[{"id":"123","requestedAt":"2026-01',
    'codes.json': halfway().slice(0, 200),
  }],
  ['not JSON', { 'lists.json': 'version=1', 'searches.json': '<html>', 'visure.json': '\u0000\u0001garbage',
    'codes.json': 'RSSMRA80A01H501U;BNCNNA75B42F205Z' }],
  ['JSON of another shape', { 'lists.json': '[1,2,3]', 'searches.json': '{"searches":[]}', 'visure.json': '"visure"',
    'codes.json': halfway({ codes: 'RSSMRA80A01H501U,BNCNNA75B42F205Z' }) }],
  // The run's outcomes name a code past the end of its list.
  ['JSON lists of items of another shape', { 'lists.json': '{"version":1,"offices":{"list":7},"municipalities":[1]}',
    'searches.json': '[1,null,"x",[],{"key":5}]', 'visure.json': '[null,0,"y",{"id":{}}]',
    'codes.json': halfway({ codes: HALFWAY.codes.slice(1) }) }],
  ['bytes that are no text', { 'lists.json': randomBytes(4096), 'searches.json': Buffer.from([0xff, 0xfe, 0x7b, 0x80]),
    'visure.json': Buffer.from('[\xc3\x28]', 'latin1'), 'codes.json': randomBytes(2048) }],
  ['50 MB of junk in every data file', { 'lists.json': randomBytes(JUNK_BYTES), 'searches.json': printableJunk(JUNK_BYTES),
    'visure.json': printableJunk(JUNK_BYTES), 'codes.json': printableJunk(JUNK_BYTES) }],
];

function spoil(dataDir, files) {
  const archive = path.join(dataDir, 'archive');
  mkdirSync(path.join(archive, 'visure'), { recursive: true });
  for (const [name, bytes] of Object.entries(files)) writeFileSync(path.join(archive, name), bytes);
  writeFileSync(path.join(archive, 'junk.bin'), randomBytes(JUNK_BYTES / 2));
  writeFileSync(path.join(archive, 'visure', '777.pdf'), randomBytes(JUNK_BYTES / 2));
}

/** Waits for `check`, accepting the agency's conditions whenever they are asked. */
function acceptingTerms(ui, check, what) {
  return waitFor(async () => {
    if (await ui.shown('#terms-accept')) await ui.click('#terms-accept');
    return check();
  }, { what, limit: 90000, every: 200 });
}

const readJson = (file) => (existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')) : undefined);

/** Drops a list of codes on the window as the file manager would. */
const dropList = (page, name, text) => page.execute(`const data = new DataTransfer();
  data.items.add(new File([arguments[1]], arguments[0], { type: 'text/csv' }));
  window.dispatchEvent(new DragEvent('dragover', { dataTransfer: data, bubbles: true, cancelable: true }));
  window.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  return true;`, [name, text]);

for (const [what, files, todo] of CASES) {
  test(`data files ${what}: the page starts with an empty archive, and the next saves write them whole`, { timeout: 150000, todo }, async () => {
      const dir = mkdtempSync(path.join(tmpdir(), 'zolvira-faults-corrupt-'));
    const dataDir = path.join(dir, 'data');
    spoil(dataDir, files);
    let launched;
    try {
      launched = await sim.launch({ settings: { dataDir } });
    } catch (failure) {
      rmSync(dir, { recursive: true, force: true });
      throw failure;
    }
    const { page, app } = launched;
    const { sample } = sim;
    try {
      const ui = uiOf(app, `faults-corrupt-${CASES.findIndex((c) => c[0] === what)}`);
      await dismissWelcome(ui);
      assert.equal(app.exitStatus(), null, 'the application is running');

      await ui.click('.views [data-view="archive"]');
      await waitFor(async () => (await ui.text('#view-title')) === 'Archivio', { what: 'the archive' });
      await ui.findByText('#view-archive', 'L’archivio è vuoto');
      assert.equal(await page.execute("return document.querySelectorAll('#archive-visure li, #archive-searches li').length"), 0);
      assert.equal(await page.execute("return document.getElementById('recent').hidden"), true, 'no recent searches');
      // No run of codes is offered to go on with, and its file is kept as it was until a run replaces it.
      assert.equal(await page.execute("return document.getElementById('batch-progress')?.hidden"), true, 'no run of codes');
      const codesFile = path.join(dataDir, 'archive', 'codes.json');
      assert.ok(readFileSync(codesFile).equals(Buffer.from(files['codes.json'])), 'codes.json is left as it was');

      // A search by subject is remembered: searches.json is written again, holding only it.
      await signIn(page, sample.credentials.find((c) => c.status === 'active'));
      const subject = sample.subjects.find((s) => s.name === SUBJECT);
      await ui.type('#omnibox-query', subject.code);
      await ui.find('#omnibox-list .omnibox-option');
      await ui.type('#omnibox-query', KEY.ENTER);
      await acceptingTerms(ui, () => ui.shown('#results'), 'the results');
      const searches = await waitFor(() => {
        try {
          const value = readJson(path.join(dataDir, 'archive', 'searches.json'));
          return Array.isArray(value) && value.length === 1 ? value : null;
        } catch {
          return null; // still the spoilt file
        }
      }, { what: 'searches.json written again', limit: 20000 });
      assert.equal(searches[0].result.code, subject.code);
      assert.equal(searches[0].label, SUBJECT);

      // A run of one code writes codes.json again, whole.
      await dropList(page, 'parti.csv', `Codice fiscale\r\n${subject.code}\r\n`);
      await ui.waitDialog('codes-dialog');
      await ui.click('#codes-start');
      const batch = await acceptingTerms(ui, () => {
        try {
          const value = readJson(codesFile);
          return value?.state === 'done' ? value : null;
        } catch {
          return null;
        }
      }, 'codes.json written again');
      assert.deepEqual(batch.codes.map((c) => c.code), [subject.code]);
      assert.equal(batch.outcomes[subject.code].state, 'found');

      // The search by property asks the portal's offices and keeps them in lists.json.
      await ui.click('#search-kind [data-mode="property"]');
      const lists = await acceptingTerms(ui, () => {
        try {
          const value = readJson(path.join(dataDir, 'archive', 'lists.json'));
          return value && value.version === 1 && Array.isArray(value.offices?.list) ? value : null;
        } catch {
          return null;
        }
      }, 'lists.json written again');
      assert.ok(lists.offices.list.some((o) => o.code === 'MI'), 'the offices of the portal');
      assert.equal(app.exitStatus(), null, 'the application is still running');
    } catch (failure) {
      await uiOf(app, 'faults-corrupt-failed').shot('end').catch(() => {});
      throw failure;
    } finally {
      await sim.close(launched);
      rmSync(dir, { recursive: true, force: true });
    }
  });
}
