// The browser for the map's tests: Debian's chromium drawing WebGL through SwiftShader, and a
// few readings of the map screen from inside the page.

import { chromium } from 'playwright-core';
import { chromiumPath, openPage, openFrame } from './browser.mjs';

export const MAP_ARGS = [
  '--headless', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--use-gl=angle', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
];

export async function launchMap() {
  const args = [...MAP_ARGS];
  if (typeof process.getuid === 'function' && process.getuid() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: chromiumPath(), args, headless: true });
}

/** The frame on the map, with the welcome already seen, and the map made. */
export async function openMapPage(browser, url, options = {}) {
  const opened = await openPage(browser, { storage: { 'zolvira-welcomed': '1' }, ...options });
  await openFrame(opened.page, url);
  // The window's modules, kept where the tests' predicates can read them without awaiting.
  await opened.page.evaluate(async () => { window.zolvira = await import('./frame/desktop.js'); });
  await opened.page.evaluate(() => window.zolvira.state.map);
  await opened.page.waitForFunction(() => Boolean(window.zolvira.state.map), null, { timeout: 30000 });
  await opened.page.evaluate(() => window.zolvira.state.map);
  return opened;
}

/** Goes to a parcel as the field at the top does, and waits until it is chosen. */
export async function goTo(page, target) {
  await page.evaluate(async (t) => {
    const { screens } = await import('./frame/desktop.js');
    await screens.map.goToPlace({ name: 'prova', target: t });
  }, target);
  await page.waitForFunction((t) => {
    const { parcel } = window.zolvira.state;
    return parcel?.comune === t.comune && parcel?.parcel === t.parcel;
  }, target, { timeout: 20000 });
}

/** Where on the page the chosen parcel's inside point is drawn. */
export async function touchPoint(page) {
  const point = await page.evaluate(async () => {
    const { state } = await import('./frame/desktop.js');
    const map = (await state.map).library;
    const at = map.project(state.parcel.inside);
    const box = map.getCanvas().getBoundingClientRect();
    return { x: box.left + at.x, y: box.top + at.y };
  });
  return point;
}

/** What the card shows. */
export function parcelShown(page) {
  return page.evaluate(() => {
    const text = (id) => document.getElementById(id).textContent;
    const shown = (id) => !document.getElementById(id).hidden;
    return {
      hidden: document.getElementById('parcel-card').hidden,
      over: text('parcel-over'),
      title: text('parcel-title'),
      detail: shown('parcel-detail') ? text('parcel-detail') : '',
      note: shown('parcel-note') ? text('parcel-note') : '',
      error: shown('parcel-error') ? text('parcel-error') : '',
      units: shown('parcel-units'),
      visura: shown('parcel-visura'),
    };
  });
}

/** The window's map state, as plain data. */
export function mapState(page) {
  return page.evaluate(async () => {
    const { state } = await import('./frame/desktop.js');
    const p = state.parcel;
    return { parcel: p ? { ref: p.ref, comune: p.comune, sheet: p.sheet, parcel: p.parcel, address: p.address } : null };
  });
}

/** Polls a function in the page (which may await) until it gives something truthy. */
export async function until(page, fn, arg, { timeout = 20000, every = 100 } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await page.evaluate(fn, arg);
    if (value) return value;
    if (Date.now() > end) throw new Error(`not reached in ${timeout} ms: ${fn}`);
    await new Promise((resolve) => setTimeout(resolve, every));
  }
}
