// Exports on a desktop that names no user folders (no ~/.config/user-dirs.dirs, as on minimal
// installs and in containers): the real binary writes them in $HOME/Downloads, made when missing.

import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { launchApp } from './helpers/webdriver.mjs';

const home = mkdtempSync(path.join(tmpdir(), 'zolvira-home-'));
const saved = { HOME: process.env.HOME, XDG_CONFIG_HOME: process.env.XDG_CONFIG_HOME };
let app;

before(async () => {
  mkdirSync(path.join(home, '.config'));
  process.env.HOME = home;
  delete process.env.XDG_CONFIG_HOME;
  // No downloadsDir in the settings: the folder is the desktop's.
  app = await launchApp({ settings: { downloadsDir: undefined } });
}, { timeout: 60000 });

after(async () => {
  if (app) await app.close();
  for (const [name, value] of Object.entries(saved)) {
    if (value === undefined) delete process.env[name];
    else process.env[name] = value;
  }
  rmSync(home, { recursive: true, force: true });
}, { timeout: 30000 });

test('without user-dirs.dirs the exports land in $HOME/Downloads, made when missing', { timeout: 60000 }, async () => {
  const downloads = path.join(home, 'Downloads');
  assert.equal(existsSync(path.join(home, '.config', 'user-dirs.dirs')), false);
  assert.equal(existsSync(downloads), false, 'no Downloads folder before the first export');
  const xlsx = await app.session.invoke('export_xlsx', { name: 'immobili_prova.xlsx', sheets: [{ name: 'Immobili', rows: [['a'], [1]] }] });
  assert.equal(xlsx.ok, true, JSON.stringify(xlsx));
  const csv = await app.session.invoke('export_save', { name: 'immobili_prova.csv', content: '"a"\r\n' });
  assert.equal(csv.ok, true, JSON.stringify(csv));
  assert.deepEqual(readdirSync(downloads).sort(), ['immobili_prova.csv', 'immobili_prova.xlsx']);
  assert.equal(readFileSync(path.join(downloads, 'immobili_prova.csv'), 'utf8'), '"a"\r\n');
});
