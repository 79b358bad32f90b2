// The window frame: places and the way back, the field at the top, the export menu, the recent
// searches, the shortcuts and the opening, over stand-in screens that record the doors called.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, openFrame } from './helpers/browser.mjs';
import { useFakeFrame, callsOf, forgetCalls } from './helpers/fake-screens.mjs';

// Every test ends in bounded time, whatever the page does.
const TIMEOUT = { timeout: 30_000 };

const shared = useFakeFrame();

async function frame(options = {}) {
  const opened = await openPage(shared.browser, options);
  if (options.clock) await opened.page.clock.install();
  await openFrame(opened.page, shared.server.url);
  // The page's time stands still from here; the test moves it on with runFor.
  if (options.clock) await opened.page.clock.pauseAt(await opened.page.evaluate(() => Date.now() + 1000));
  return opened;
}

const shown = (page) => page.evaluate(() => ({
  view: document.body.dataset.view,
  title: document.getElementById('view-title').textContent,
  pressed: [...document.querySelectorAll('.views [data-view]')].filter((b) => b.getAttribute('aria-pressed') === 'true').map((b) => b.dataset.view),
  visible: ['map', 'search', 'archive'].filter((v) => !document.getElementById(`view-${v}`).hidden),
  back: document.getElementById('view-back').hidden ? null : {
    label: document.getElementById('view-back-label').textContent,
    name: document.getElementById('view-back').getAttribute('aria-label'),
  },
  field: document.getElementById('omnibox-query').value,
}));

const nav = (page, member, ...args) => page.evaluate(async ([m, a]) => {
  const { screens } = await import('./frame/desktop.js');
  return screens.nav[m](...a);
}, [member, args]);

test('the frame starts on the map with the keyboard in the field', TIMEOUT, async () => {
  const { page, problems, context } = await frame();
  try {
    assert.deepEqual(await shown(page), { view: 'map', title: 'Mappa', pressed: ['map'], visible: ['map'], back: null, field: '' });
    const facts = await page.evaluate(() => ({
      platform: document.documentElement.dataset.platform,
      keys: [...document.querySelectorAll('.views [data-view]')].map((b) => b.getAttribute('aria-keyshortcuts')),
      focused: document.activeElement?.id,
      recentHidden: document.getElementById('recent').hidden,
      icons: document.querySelectorAll('.views svg.lucide').length,
      splash: Boolean(document.getElementById('splash')),
    }));
    assert.deepEqual(facts, {
      platform: 'other', keys: ['Control+1', 'Control+2', 'Control+3'], focused: 'omnibox-query',
      recentHidden: true, icons: 3, splash: false,
    });
    assert.deepEqual((await callsOf(page, 'map', 'open')).length, 1);
    assert.deepEqual(problems, []);
  } finally {
    await context.close();
  }
});

test('moving between places, the same place twice, and the way back', TIMEOUT, async () => {
  const { page, context } = await frame();
  try {
    await forgetCalls(page);
    await page.click('.views [data-view="search"]');
    assert.equal((await shown(page)).title, 'Cerca');
    assert.deepEqual(await callsOf(page, 'search', 'setMode'), [['search', 'setMode', 'subject']]);
    // Cerca again, same mode: nothing is redrawn and nothing is remembered.
    await forgetCalls(page);
    await page.click('.views [data-view="search"]');
    assert.deepEqual(await callsOf(page), []);

    // Switching the kind of search is a move that the way back undoes.
    assert.equal(await nav(page, 'go', { view: 'search', mode: 'property' }), true);
    await page.keyboard.press('Control+BracketLeft');
    assert.deepEqual((await callsOf(page, 'search', 'setMode')).map((c) => c[2]), ['property', 'subject']);
    await page.keyboard.press('Control+BracketLeft');
    assert.equal((await shown(page)).view, 'map');
    assert.equal(await nav(page, 'back'), false);
    assert.equal((await shown(page)).view, 'map');
  } finally {
    await context.close();
  }
});

test('a search opened from the archive shows the way back to it', TIMEOUT, async () => {
  const { page, context } = await frame();
  try {
    await page.click('.views [data-view="archive"]');
    assert.equal((await shown(page)).back, null);
    await nav(page, 'go', { view: 'search', from: 'Archivio' });
    assert.deepEqual((await shown(page)).back, { label: 'Archivio', name: 'Torna all’archivio' });
    await page.click('#view-back');
    const state = await shown(page);
    assert.equal(state.view, 'archive');
    assert.equal(state.back, null);
    assert.ok((await callsOf(page, 'archive', 'render')).length >= 2);
    // Without a place to go back to, a "from" shows no way back.
    for (const [from, name] of [['Risultati', 'Torna ai risultati'], ['Mappa', 'Torna alla mappa']]) {
      await nav(page, 'go', { view: 'map' });
      await nav(page, 'go', { view: 'search', mode: 'property', from });
      assert.deepEqual((await shown(page)).back, { label: from, name });
    }
  } finally {
    await context.close();
  }
});

test('going back restores the scroll and the field of a place; other moves start at the top', TIMEOUT, async () => {
  const { page, context } = await frame();
  try {
    await page.click('.views [data-view="search"]');
    await page.fill('#omnibox-query', 'via dei mille');
    await page.evaluate(() => { document.getElementById('results-main').scrollTop = 300; });
    await page.click('.views [data-view="archive"]');
    assert.equal((await shown(page)).field, '');
    await page.fill('#omnibox-query', 'rossi');
    await page.keyboard.press('Control+BracketLeft');
    assert.equal((await shown(page)).field, 'via dei mille');
    assert.equal(await page.evaluate(() => document.getElementById('results-main').scrollTop), 300);
    // A plain move shows the field last left there and the top of the panes.
    await page.click('.views [data-view="archive"]');
    assert.equal((await shown(page)).field, 'rossi');
    await page.click('.views [data-view="search"]');
    assert.equal((await shown(page)).field, 'via dei mille');
    assert.equal(await page.evaluate(() => document.getElementById('results-main').scrollTop), 0);
    await nav(page, 'setField', 'RSSMRA80A01H501U');
    assert.equal((await shown(page)).field, 'RSSMRA80A01H501U');
    assert.equal(await page.isVisible('#omnibox-clear'), true);
  } finally {
    await context.close();
  }
});

test('the way back remembers the last 50 places, not the start', TIMEOUT, async () => {
  const { page, context } = await frame();
  try {
    const gone = await page.evaluate(async () => {
      const { screens } = await import('./frame/desktop.js');
      const views = ['search', 'archive', 'map'];
      for (let i = 0; i < 60; i += 1) screens.nav.go({ view: views[i % 3] });
      let back = 0;
      while (screens.nav.back()) back += 1;
      return { back, view: document.body.dataset.view };
    });
    // 60 moves from the map: the 50 places left last are kept, the oldest ten are forgotten.
    assert.deepEqual(gone, { back: 50, view: 'search' });
  } finally {
    await context.close();
  }
});

test('a code typed in the field is offered at once, without a place search', TIMEOUT, async () => {
  const { page, context } = await frame({ clock: true });
  try {
    // A code whose check character is wrong is offered with its error; picking it still opens its search.
    const cases = [
      ['rssmra 80a01 h501u', 'RSSMRA80A01H501U', true],
      ['RSSMRA80A01H5LMU', 'RSSMRA80A01H5LMU', false],
      ['012 345 678 90', '01234567890', false],
      ['RSSMRA80A01H501Z', 'RSSMRA80A01H501Z', false],
    ];
    for (const [typed, code, right] of cases) {
      await page.fill('#omnibox-query', typed);
      const list = await page.evaluate(() => ({
        open: !document.getElementById('omnibox-list').hidden,
        expanded: document.getElementById('omnibox-query').getAttribute('aria-expanded'),
        options: [...document.querySelectorAll('#omnibox-list [role="option"]')].map((o) => [o.id, o.querySelector('.option-name').textContent, o.querySelector('.option-detail')?.textContent]),
        icon: document.querySelector('#omnibox-list svg')?.getAttribute('class'),
      }));
      assert.deepEqual(list, {
        open: true, expanded: 'true',
        options: [['omnibox-option-0', ...(right ? [`Cerca gli immobili di ${code}`, 'Persona o società'] : ['Il carattere di controllo non torna', code])]],
        icon: 'lucide lucide-user',
      }, typed);
    }
    await page.clock.runFor(1000);
    assert.deepEqual(await callsOf(page, 'map', 'findPlaces'), []);
    await page.keyboard.press('Enter');
    assert.deepEqual(await callsOf(page, 'search', 'searchCode'), [['search', 'searchCode', 'RSSMRA80A01H501Z']]);
    assert.equal(await page.isHidden('#omnibox-list'), true);
    assert.notEqual(await page.evaluate(() => document.activeElement?.id), 'omnibox-query');
  } finally {
    await context.close();
  }
});

test('places are looked for after a pause of 300 ms in the typing', TIMEOUT, async () => {
  const { page, context } = await frame({ clock: true });
  try {
    await page.evaluate(() => {
      window.__findPlaces = async (text) => ({ places: [{ name: `Via Roma (${text})`, detail: 'Milano' }], failed: false });
    });
    await page.type('#omnibox-query', 'via');
    await page.clock.runFor(200);
    await page.type('#omnibox-query', ' roma');
    await page.clock.runFor(299);
    assert.deepEqual(await callsOf(page, 'map', 'findPlaces'), []);
    await page.clock.runFor(2);
    assert.deepEqual(await callsOf(page, 'map', 'findPlaces'), [['map', 'findPlaces', 'via roma']]);
    await page.waitForSelector('#omnibox-option-0');
    assert.equal(await page.textContent('#omnibox-option-0 .option-name'), 'Via Roma (via roma)');
    assert.equal(await page.getAttribute('#omnibox-option-0 svg', 'class'), 'lucide lucide-map-pin');
    // Emptying the field closes the list and forgets the place on the map.
    await page.fill('#omnibox-query', '');
    assert.equal(await page.isHidden('#omnibox-list'), true);
    assert.equal((await callsOf(page, 'map', 'forgetPlace')).length, 1);
  } finally {
    await context.close();
  }
});

test('only the answer to the last place search is drawn', TIMEOUT, async () => {
  const { page, context } = await frame({ clock: true });
  try {
    await page.evaluate(() => {
      window.__answers = {};
      window.__findPlaces = (text) => new Promise((resolve) => { window.__answers[text] = resolve; });
    });
    await page.fill('#omnibox-query', 'via roma');
    await page.clock.runFor(301);
    assert.equal(await page.getAttribute('#omnibox', 'aria-busy'), 'true');
    await page.fill('#omnibox-query', 'via verdi');
    await page.clock.runFor(301);
    await page.evaluate(() => window.__answers['via verdi']({ places: [{ name: 'Via Verdi' }], failed: false }));
    await page.waitForSelector('#omnibox-option-0');
    await page.evaluate(() => window.__answers['via roma']({ places: [{ name: 'Via Roma' }, { name: 'Via Roma 2' }], failed: false }));
    await page.evaluate(() => Promise.resolve());
    assert.deepEqual(await page.$$eval('#omnibox-list .option-name', (n) => n.map((x) => x.textContent)), ['Via Verdi']);
    assert.equal(await page.getAttribute('#omnibox', 'aria-busy'), null);
  } finally {
    await context.close();
  }
});

test('arrows go around the ring of choices and Enter picks the marked one', TIMEOUT, async () => {
  const { page, context } = await frame({ clock: true });
  try {
    await page.evaluate(() => {
      window.__findPlaces = async () => ({
        places: [
          { name: 'Foglio 12', detail: 'MILANO', target: { sheet: '12' } },
          { name: 'Via Roma', detail: 'Milano' },
          { name: 'Brera' },
        ],
        failed: false,
      });
    });
    await page.fill('#omnibox-query', 'milano');
    await page.clock.runFor(301);
    await page.waitForSelector('#omnibox-option-2');
    const marked = () => page.evaluate(() => ({
      selected: [...document.querySelectorAll('#omnibox-list [role="option"]')].map((o) => o.getAttribute('aria-selected')),
      active: document.getElementById('omnibox-query').getAttribute('aria-activedescendant'),
    }));
    assert.deepEqual(await marked(), { selected: ['false', 'false', 'false'], active: null });
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowUp');
    assert.deepEqual(await marked(), { selected: ['false', 'false', 'false'], active: null });
    await page.keyboard.press('ArrowUp');
    assert.deepEqual(await marked(), { selected: ['false', 'false', 'true'], active: 'omnibox-option-2' });
    await page.keyboard.press('ArrowDown');
    assert.deepEqual(await marked(), { selected: ['false', 'false', 'false'], active: null });
    await page.keyboard.press('ArrowDown');
    assert.deepEqual(await marked(), { selected: ['true', 'false', 'false'], active: 'omnibox-option-0' });
    assert.equal(await page.getAttribute('#omnibox-option-0 svg', 'class'), 'lucide lucide-grid-2x2');
    await page.keyboard.press('Enter');
    assert.deepEqual(await callsOf(page, 'map', 'goToPlace'), [['map', 'goToPlace', { name: 'Foglio 12', detail: 'MILANO', target: { sheet: '12' } }]]);
    assert.equal((await shown(page)).field, 'Foglio 12, MILANO');
    assert.equal(await page.isHidden('#omnibox-list'), true);

    // Escape closes an open list, and only then takes the keyboard out of the field.
    await page.fill('#omnibox-query', 'brera');
    await page.clock.runFor(301);
    await page.waitForSelector('#omnibox-option-0');
    await page.keyboard.press('Escape');
    assert.equal(await page.isHidden('#omnibox-list'), true);
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'omnibox-query');
    await page.keyboard.press('Escape');
    assert.notEqual(await page.evaluate(() => document.activeElement?.id), 'omnibox-query');
  } finally {
    await context.close();
  }
});

test('Enter on a place looks for it and picks the first found; failures and nothing found are said', TIMEOUT, async () => {
  const { page, context } = await frame({ clock: true });
  try {
    await page.click('.views [data-view="archive"]');
    await page.evaluate(() => { window.__findPlaces = async () => ({ places: [{ name: 'Via Roma', detail: 'Milano' }], failed: false }); });
    await page.fill('#omnibox-query', 'via roma');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.body.dataset.view === 'map');
    assert.deepEqual((await callsOf(page, 'map', 'goToPlace')).map((c) => c[2].name), ['Via Roma']);
    // A place without a target keeps only its name in the field.
    assert.equal((await shown(page)).field, 'Via Roma');

    await page.evaluate(() => { window.__findPlaces = async () => ({ places: [], failed: true }); });
    await page.fill('#omnibox-query', 'via roma');
    await page.clock.runFor(301);
    await page.waitForFunction(() => !document.getElementById('omnibox').hasAttribute('aria-busy'));
    assert.equal(await page.isHidden('#omnibox-list'), true, 'a failure while typing closes the list');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#omnibox-list .omnibox-note');
    assert.equal(await page.textContent('#omnibox-list'), 'La ricerca degli indirizzi non risponde. Riprova tra poco.');

    await page.evaluate(() => { window.__findPlaces = async () => ({ places: [], failed: false }); });
    await page.fill('#omnibox-query', 'abc');
    await page.clock.runFor(301);
    await page.waitForFunction(() => document.querySelector('#omnibox-list .omnibox-note')?.textContent.startsWith('Questo'));
    assert.equal(await page.textContent('#omnibox-list'), 'Questo indirizzo non lo trovo. Prova con il comune o la frazione.');
    // Fewer than three characters found nothing: the list stays as it was.
    await page.fill('#omnibox-query', 'ab');
    await page.clock.runFor(301);
    await page.waitForFunction(() => !document.getElementById('omnibox').hasAttribute('aria-busy'));
    assert.equal(await page.textContent('#omnibox-list'), 'Questo indirizzo non lo trovo. Prova con il comune o la frazione.');

    // The clear button empties the field, closes the list and gives the keyboard back.
    await page.click('#omnibox-clear');
    assert.equal((await shown(page)).field, '');
    assert.equal(await page.isHidden('#omnibox-list'), true);
    assert.equal(await page.isHidden('#omnibox-clear'), true);
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'omnibox-query');
    assert.ok((await callsOf(page, 'map', 'forgetPlace')).length >= 1);
  } finally {
    await context.close();
  }
});

test('shortcuts use Control off the Mac, never with Shift or Option, never under a dialog', TIMEOUT, async () => {
  const { page, context } = await frame();
  try {
    await page.keyboard.press('Control+2');
    assert.equal((await shown(page)).view, 'search');
    await page.keyboard.press('Control+3');
    assert.equal((await shown(page)).view, 'archive');
    await page.keyboard.press('Control+Shift+1');
    await page.keyboard.press('Meta+1');
    await page.keyboard.press('Control+Alt+1');
    assert.equal((await shown(page)).view, 'archive');
    // The key right of P goes back whatever it types: "è" on an Italian keyboard.
    const pressed = await page.evaluate(() => {
      const event = new KeyboardEvent('keydown', { key: 'è', code: 'BracketLeft', ctrlKey: true, bubbles: true, cancelable: true });
      document.body.dispatchEvent(event);
      return event.defaultPrevented;
    });
    assert.equal(pressed, true);
    assert.equal((await shown(page)).view, 'search');

    await forgetCalls(page);
    await page.keyboard.press('Control+f');
    await page.keyboard.press('Control+Comma');
    await page.keyboard.press('Control+3');
    await page.keyboard.press('Control+f');
    assert.deepEqual((await callsOf(page)).filter(([, m]) => ['focusField', 'openSettings', 'focusFind'].includes(m)).map((c) => `${c[0]}.${c[1]}`),
      ['search.focusField', 'session.openSettings', 'archive.focusFind']);
    await page.keyboard.press('Control+1');
    await page.evaluate(() => { document.getElementById('omnibox-query').value = 'brera'; document.body.focus(); document.activeElement.blur(); });
    await page.keyboard.press('Control+k');
    assert.deepEqual(await page.evaluate(() => {
      const q = document.getElementById('omnibox-query');
      return [document.activeElement === q, q.selectionStart, q.selectionEnd];
    }), [true, 0, 5]);

    // Under an open dialog no shortcut works.
    await page.evaluate(() => document.getElementById('settings-dialog').showModal());
    await page.keyboard.press('Control+2');
    assert.equal((await shown(page)).view, 'map');
    await page.evaluate(() => document.getElementById('settings-dialog').close());
    await page.keyboard.press('Control+2');
    assert.equal((await shown(page)).view, 'search');
  } finally {
    await context.close();
  }
});

test('on the Mac the shortcuts take Command', TIMEOUT, async () => {
  const { page, context } = await frame({ platform: 'MacIntel' });
  try {
    const facts = await page.evaluate(() => ({
      platform: document.documentElement.dataset.platform,
      keys: [...document.querySelectorAll('.views [data-view]')].map((b) => b.getAttribute('aria-keyshortcuts')),
      hint: getComputedStyle(document.querySelector('.views kbd'), '::before').content,
    }));
    assert.deepEqual(facts, { platform: 'mac', keys: ['Meta+1', 'Meta+2', 'Meta+3'], hint: '"⌘"' });
    await page.keyboard.press('Control+2');
    assert.equal((await shown(page)).view, 'map');
    await page.keyboard.press('Meta+2');
    assert.equal((await shown(page)).view, 'search');
    await page.keyboard.press('Meta+BracketLeft');
    assert.equal((await shown(page)).view, 'map');
  } finally {
    await context.close();
  }
});

test('the export button and menu follow what the search screen can export', TIMEOUT, async () => {
  const { page, context } = await frame();
  try {
    // On the map nothing can be exported: Control E and Control P do nothing.
    const keyDone = (key) => page.evaluate((k) => {
      const event = new KeyboardEvent('keydown', { key: k, code: `Key${k.toUpperCase()}`, ctrlKey: true, bubbles: true, cancelable: true });
      document.body.dispatchEvent(event);
      return event.defaultPrevented;
    }, key);
    assert.equal(await keyDone('e'), false);
    assert.equal(await keyDone('p'), false);
    assert.deepEqual(await callsOf(page, 'search', 'exportXlsx'), []);

    await page.click('.views [data-view="search"]');
    await page.evaluate(() => { window.__canExport = true; });
    await nav(page, 'renderExport');
    assert.equal(await page.isVisible('#export-button'), true);
    await page.click('#export-button');
    assert.equal(await page.getAttribute('#export-button', 'aria-expanded'), 'true');
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'export-xlsx');
    await page.keyboard.press('Escape');
    assert.equal(await page.isHidden('#export-menu'), true);
    assert.equal(await page.evaluate(() => document.activeElement?.id), 'export-button');
    for (const [id, member] of [['export-xlsx', 'exportXlsx'], ['export-csv', 'exportCsv'], ['print-button', 'printPage']]) {
      await page.click('#export-button');
      await page.click(`#${id}`);
      assert.equal(await page.isHidden('#export-menu'), true);
      assert.equal((await callsOf(page, 'search', member)).length, 1, member);
    }
    assert.equal(await keyDone('e'), true);
    assert.equal((await callsOf(page, 'search', 'exportXlsx')).length, 2);
    // A pointer outside the export area closes the menu.
    await page.click('#export-button');
    await page.mouse.click(600, 500);
    assert.equal(await page.isHidden('#export-menu'), true);
    await page.evaluate(() => { window.__canExport = false; });
    await nav(page, 'renderExport');
    assert.equal(await page.isHidden('#export-button'), true);
  } finally {
    await context.close();
  }
});

test('the recent searches show the six newest and open them in Cerca', TIMEOUT, async () => {
  const { page, context } = await frame();
  try {
    const items = await page.evaluate(async () => {
      const { core, screens } = await import('./frame/desktop.js');
      core.state.history.searches = Array.from({ length: 7 }, (_, i) => ({
        key: `k${i}`, label: `ROSSI MARIO ${i}`, at: `2026-03-0${i + 1}T10:15:00Z`, result: {},
      }));
      screens.nav.renderRecent();
      return [...document.querySelectorAll('#recent-list .recent-item')].map((b) => [b.textContent, b.title]);
    });
    assert.equal(items.length, 6);
    assert.equal(items[0][0], 'ROSSI MARIO 0');
    assert.match(items[0][1], /^Risultati del 01\/03\/2026, \d\d:15$/);
    assert.equal(await page.isVisible('#recent'), true);
    await page.click('#recent-list .recent-item >> nth=1');
    assert.deepEqual((await callsOf(page, 'search', 'openSaved')).map((c) => c[2].label), ['ROSSI MARIO 1']);
    await page.evaluate(async () => {
      const { core, screens } = await import('./frame/desktop.js');
      core.state.history.searches = [];
      screens.nav.renderRecent();
    });
    assert.equal(await page.isHidden('#recent'), true);
  } finally {
    await context.close();
  }
});

test('the opening shows once, ends on a click, and the welcome comes after it', TIMEOUT, async () => {
  const { page, context } = await openPage(shared.browser, { reducedMotion: 'no-preference' });
  try {
    await page.goto(shared.server.url);
    await page.waitForFunction(() => document.documentElement.dataset.ready === 'true');
    assert.equal(await page.isVisible('#splash'), true);
    assert.equal(await page.evaluate(() => window.__welcomedAt ?? null), null);
    await page.click('#splash');
    await page.waitForFunction(() => !document.getElementById('splash'));
    await page.waitForFunction(() => window.__welcomedAt);
    assert.equal(await page.evaluate(() => window.__welcomedAt), 'after');
    assert.equal((await callsOf(page, 'info', 'welcome')).length, 1);
  } finally {
    await context.close();
  }
});
