'use strict';
// What `cmake --install` puts on a system: the program, its launcher, its software-centre entry and
// its icons, in the desktop's places, naming each other consistently, and accepted by the
// desktop's own validators when they are installed. Uses the build in ZOLVIRA_BUILD_DIR (default
// build/); the slow check of the .deb on a clean Debian is scripts/check-deb.sh.

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');

const ROOT = path.join(__dirname, '..', '..', '..');
const BUILD = path.resolve(ROOT, process.env.ZOLVIRA_BUILD_DIR || 'build');
const APP_ID = 'it.zolvira.Zolvira';
const VERSION = JSON.parse(fs.readFileSync(path.join(ROOT, 'package.json'), 'utf8')).version;

const ICON_SIZES = [48, 128, 256];
const EXPECTED_FILES = [
  'bin/zolvira',
  `share/applications/${APP_ID}.desktop`,
  `share/metainfo/${APP_ID}.metainfo.xml`,
  `share/icons/hicolor/scalable/apps/${APP_ID}.svg`,
  ...ICON_SIZES.map((size) => `share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png`),
  'share/doc/zolvira/copyright',
  'share/doc/zolvira/changelog.Debian.gz',
  'share/man/man1/zolvira.1.gz',
  'share/lintian/overrides/zolvira',
].sort();

const NO_BUILD = fs.existsSync(BUILD)
  ? false
  : `no build folder at ${BUILD}: build first, or set ZOLVIRA_BUILD_DIR`;

let prefix = '';
let install = null;

before(() => {
  if (NO_BUILD) return;
  prefix = fs.mkdtempSync(path.join(os.tmpdir(), 'zolvira-install-'));
  const env = { ...process.env };
  delete env.DESTDIR;
  install = spawnSync('cmake', ['--install', BUILD, '--prefix', prefix], { encoding: 'utf8', env, timeout: 120_000 });
});

after(() => {
  if (prefix) fs.rmSync(prefix, { recursive: true, force: true });
});

function installed(relative) {
  return path.join(prefix, relative);
}

function filesUnder(dir) {
  return fs.readdirSync(dir, { recursive: true, withFileTypes: true })
    .filter((entry) => !entry.isDirectory())
    .map((entry) => path.relative(dir, path.join(entry.parentPath ?? entry.path, entry.name)))
    .sort();
}

/** The keys of a .desktop file's [Desktop Entry] group. */
function desktopEntry(text) {
  const keys = new Map();
  let group = '';
  for (const line of text.split('\n')) {
    const heading = /^\[(.+)\]$/.exec(line);
    if (heading) group = heading[1];
    const pair = /^([A-Za-z0-9-]+(?:\[[^\]]+\])?)=(.*)$/.exec(line);
    if (pair && group === 'Desktop Entry') keys.set(pair[1], pair[2]);
  }
  return keys;
}

/** Width and height from a PNG's header chunk. */
function pngSize(bytes) {
  assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a], 'a PNG signature');
  assert.equal(bytes.toString('latin1', 12, 16), 'IHDR');
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

/** Runs a validator when it is installed; the skip names the Debian package to install. */
function validator(t, command, debianPackage) {
  const found = spawnSync('sh', ['-c', `command -v ${command}`], { encoding: 'utf8' });
  if (found.status !== 0) {
    t.skip(`${command} is not installed (Debian package ${debianPackage})`);
    return null;
  }
  return (args) => spawnSync(command, args, { encoding: 'utf8', timeout: 60_000 });
}

test('cmake --install puts exactly the program, launcher, metainfo, icons and licences in their places', { skip: NO_BUILD }, () => {
  assert.equal(install.error, undefined, `cmake --install could not run: ${install.error}`);
  assert.equal(install.status, 0, `cmake --install failed:\n${install.stdout}\n${install.stderr}`);
  const files = filesUnder(prefix);
  let hint = '';
  if (!files.includes(`share/applications/${APP_ID}.desktop`)) hint = ' (does CMakeLists.txt include cmake/Install.cmake?)';
  else if (!files.some((file) => file.endsWith('.png'))) hint = ' (no PNG icons: install rsvg-convert, Debian package librsvg2-bin, and configure again)';
  assert.deepEqual(files, EXPECTED_FILES, `installed files${hint}`);
  assert.ok(fs.statSync(installed('bin/zolvira')).mode & 0o111, 'bin/zolvira is executable');
});

test('the PNG icons have their sizes and the SVG icon holds Ruspo’s head', { skip: NO_BUILD }, () => {
  for (const size of ICON_SIZES) {
    const file = installed(`share/icons/hicolor/${size}x${size}/apps/${APP_ID}.png`);
    assert.deepEqual(pngSize(fs.readFileSync(file)), [size, size], file);
  }
  const icon = fs.readFileSync(installed(`share/icons/hicolor/scalable/apps/${APP_ID}.svg`), 'utf8');
  const head = fs.readFileSync(path.join(ROOT, 'web', 'img', 'ruspo', 'ruspo-head.svg'), 'utf8');
  const [, headViewBox, drawing] = /^\s*<svg[^>]*viewBox="([^"]+)"[^>]*>([\s\S]*)<\/svg>\s*$/.exec(head);
  assert.match(icon, /^<svg xmlns="http:\/\/www\.w3\.org\/2000\/svg"[^>]* viewBox="0 0 128 128"/, 'a square icon');
  assert.ok(icon.includes(`viewBox="${headViewBox}">${drawing}</svg>`), 'the head’s drawing, in its own view box, is inside the icon');
  assert.doesNotMatch(icon, /@ZOLVIRA_[A-Z_]+@/, 'no template placeholder is left');
});

test('the launcher starts the installed program with the installed icon', { skip: NO_BUILD }, () => {
  const entry = desktopEntry(fs.readFileSync(installed(`share/applications/${APP_ID}.desktop`), 'utf8'));
  assert.equal(entry.get('Type'), 'Application');
  assert.equal(entry.get('Name'), 'Zolvira');
  assert.ok(entry.get('GenericName'), 'a generic name');
  assert.ok(entry.get('Comment'), 'a comment');
  assert.equal(entry.get('Categories'), 'Office;Utility;');
  // The program found on PATH must be the one installed in bin/.
  assert.equal(entry.get('Exec'), 'zolvira');
  assert.ok(fs.existsSync(installed(`bin/${entry.get('Exec')}`)));
  // The icon is looked up by name in the hicolor theme.
  assert.equal(entry.get('Icon'), APP_ID);
  assert.ok(fs.existsSync(installed(`share/icons/hicolor/scalable/apps/${entry.get('Icon')}.svg`)));
  // The program names itself with the desktop file's id: WM_CLASS ("it.zolvira.Zolvira", …) on
  // X11 and the same app id on Wayland.
  assert.equal(entry.get('StartupWMClass'), 'it.zolvira.Zolvira');
});

test('the metainfo names the launcher, the program and the current version', { skip: NO_BUILD }, () => {
  const xml = fs.readFileSync(installed(`share/metainfo/${APP_ID}.metainfo.xml`), 'utf8');
  assert.match(xml, /<component type="desktop-application">/);
  assert.equal(/<id>([^<]+)<\/id>/.exec(xml)?.[1], APP_ID);
  assert.equal(/<launchable type="desktop-id">([^<]+)<\/launchable>/.exec(xml)?.[1], `${APP_ID}.desktop`);
  assert.equal(/<binary>([^<]+)<\/binary>/.exec(xml)?.[1], 'zolvira');
  for (const element of ['summary', 'p']) {
    assert.match(xml, new RegExp(`<${element}>[^<]+</${element}>`), `an English ${element}`);
    assert.match(xml, new RegExp(`<${element} xml:lang="it">[^<]+</${element}>`), `an Italian ${element}`);
  }
  // The newest release comes first and must be the version being installed.
  const newest = /<release version="([^"]+)" date="(\d{4}-\d{2}-\d{2})"/.exec(xml);
  assert.ok(newest, 'a release with a version and a date');
  assert.equal(newest[1], VERSION, `add a <release version="${VERSION}"> at the top of data/${APP_ID}.metainfo.xml`);
});

test('the copyright file carries the licence of every library copied into the program', { skip: NO_BUILD }, async () => {
  const copyright = fs.readFileSync(installed('share/doc/zolvira/copyright'), 'utf8');
  assert.match(copyright, new RegExp(`^Zolvira ${VERSION.replace(/\./g, '\\.')}\n`));
  // The page libraries, icons and font that the build copies out of node_modules into the assets.
  const { COPIES } = await import(pathToFileURL(path.join(ROOT, 'tools', 'web', 'copy-vendor.mjs')).href);
  const packages = [...new Set(COPIES.map(([from]) => /^(?:@[^/]+\/)?[^/]+/.exec(from)[0]))];
  assert.ok(packages.includes('pdfjs-dist') && packages.includes('maplibre-gl'), `copied: ${packages}`);
  for (const name of packages) {
    const dir = path.join(ROOT, 'node_modules', name);
    const licence = fs.readdirSync(dir).find((file) => /^licen[cs]e(\.(md|txt))?$/i.test(file));
    assert.ok(licence, `${name} ships a licence file`);
    const { version } = JSON.parse(fs.readFileSync(path.join(dir, 'package.json'), 'utf8'));
    // The copyright file has Unix line ends, whatever the package's own file has.
    const text = fs.readFileSync(path.join(dir, licence), 'utf8').replace(/\r\n/g, '\n');
    if (/Apache License\s+Version 2\.0/.test(text)) {
      // Debian's own copy of the Apache License is referred to, as its policy asks.
      assert.ok(copyright.includes(`===== ${name} ${version}: Apache-2.0 =====\n\nOn Debian systems the full text of this licence is in /usr/share/common-licenses/Apache-2.0.`),
        `${name} ${version} is named with the Apache License`);
    } else {
      assert.ok(copyright.includes(`===== ${name} ${version}: ${licence} =====\n\n${text}`), `${name}'s licence is there verbatim`);
    }
  }
});

test('desktop-file-validate accepts the launcher', { skip: NO_BUILD }, (t) => {
  const run = validator(t, 'desktop-file-validate', 'desktop-file-utils');
  if (!run) return;
  const result = run([installed(`share/applications/${APP_ID}.desktop`)]);
  assert.equal(result.status, 0, `${result.stdout}${result.stderr}`);
  assert.doesNotMatch(`${result.stdout}${result.stderr}`, /: (error|warning): /);
});

test('appstreamcli validate accepts the metainfo', { skip: NO_BUILD }, (t) => {
  const run = validator(t, 'appstreamcli', 'appstream');
  if (!run) return;
  const result = run(['validate', '--no-net', installed(`share/metainfo/${APP_ID}.metainfo.xml`)]);
  assert.equal(result.status, 0, `${result.stdout}${result.stderr}`);
});
