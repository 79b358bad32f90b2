import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHistory, samePlace, readShortcut, keyShortcut } from '../../../web/frame/navigation.js';

test('samePlace compares view and mode, a missing mode as empty, never from', () => {
  const cases = [
    [{ view: 'map' }, { view: 'map' }, true],
    [{ view: 'map' }, { view: 'map', mode: '' }, true],
    [{ view: 'search', mode: 'subject' }, { view: 'search', mode: 'subject', from: 'Archivio' }, true],
    [{ view: 'search', mode: 'subject' }, { view: 'search', mode: 'property' }, false],
    [{ view: 'search', mode: 'subject' }, { view: 'search' }, false],
    [{ view: 'map' }, { view: 'archive' }, false],
    [{ view: 'map' }, null, false],
  ];
  for (const [a, b, same] of cases) assert.equal(samePlace(a, b), same, JSON.stringify([a, b]));
});

test('going to the place shown changes nothing', () => {
  const history = createHistory({ view: 'search', mode: 'subject' });
  assert.equal(history.go({ view: 'search', mode: 'subject', from: 'Mappa' }, { field: 'x' }), false);
  assert.equal(history.canGoBack, false);
  assert.deepEqual(history.current, { view: 'search', mode: 'subject' });
});

test('going back returns each place as it was left, last first', () => {
  const history = createHistory({ view: 'map' });
  assert.equal(history.back(), null);
  assert.equal(history.go({ view: 'search', mode: 'subject' }, { scroll: { 'results-main': 0 }, field: 'Roma' }), true);
  assert.equal(history.go({ view: 'search', mode: 'property' }, { scroll: { 'results-main': 120 }, field: '' }), true);
  assert.equal(history.go({ view: 'archive' }, { field: 'RSS' }), true);
  assert.equal(history.canGoBack, true);
  // What was kept on leaving a place comes back with that place.
  assert.deepEqual(history.back(), { view: 'search', mode: 'property', field: 'RSS' });
  assert.deepEqual(history.current, { view: 'search', mode: 'property', field: 'RSS' });
  assert.deepEqual(history.back(), { view: 'search', mode: 'subject', scroll: { 'results-main': 120 }, field: '' });
  assert.deepEqual(history.back(), { view: 'map', scroll: { 'results-main': 0 }, field: 'Roma' });
  assert.equal(history.back(), null);
  assert.equal(history.canGoBack, false);
});

test('how a place looks when left again replaces what was kept before', () => {
  const history = createHistory({ view: 'map' });
  history.go({ view: 'archive' }, { field: 'first' });
  history.back();
  history.go({ view: 'archive' }, { field: 'second' });
  assert.equal(history.back().field, 'second');
});

test('after more than 50 moves only the last 50 places left remain, the start forgotten', () => {
  const history = createHistory({ view: 'map' });
  const views = ['search', 'archive', 'map'];
  for (let i = 0; i < 60; i += 1) {
    assert.equal(history.go({ view: views[i % 3] }, { field: `move ${i}` }), true);
  }
  assert.equal(history.depth, 50);
  const back = [];
  for (let place = history.back(); place; place = history.back()) back.push(place.field);
  assert.equal(back.length, 50);
  assert.equal(back[0], 'move 59');
  assert.equal(back.at(-1), 'move 10');
  assert.ok(!back.includes('move 9'));
});

test('a smaller limit is kept too', () => {
  const history = createHistory({ view: 'map' }, 2);
  history.go({ view: 'search', mode: 'subject' });
  history.go({ view: 'archive' });
  history.go({ view: 'map' });
  assert.equal(history.back().view, 'archive');
  assert.equal(history.back().view, 'search');
  assert.equal(history.back(), null);
});

test('shortcuts: command on the Mac, control elsewhere, never with Option or Shift', () => {
  const cases = [
    [{ key: '1', code: 'Digit1', metaKey: true }, true, 'map'],
    [{ key: '1', code: 'Digit1', ctrlKey: true }, true, null],
    [{ key: '1', code: 'Digit1', ctrlKey: true }, false, 'map'],
    [{ key: '1', code: 'Digit1', metaKey: true }, false, null],
    [{ key: '!', code: 'Digit1', metaKey: true, shiftKey: true }, true, null],
    [{ key: '1', code: 'Digit1', metaKey: true, altKey: true }, true, null],
    [{ key: '2', code: 'Digit2', ctrlKey: true }, false, 'search'],
    [{ key: '3', code: 'Digit3', ctrlKey: true }, false, 'archive'],
    [{ key: 'K', code: 'KeyK', ctrlKey: true }, false, 'field'],
    [{ key: 'f', code: 'KeyF', ctrlKey: true }, false, 'find'],
    [{ key: 'e', code: 'KeyE', ctrlKey: true }, false, 'excel'],
    [{ key: 'p', code: 'KeyP', ctrlKey: true }, false, 'print'],
    [{ key: ',', code: 'Comma', metaKey: true }, true, 'settings'],
    [{ key: '[', code: 'BracketLeft', metaKey: true }, true, 'back'],
    [{ key: 'è', code: 'BracketLeft', ctrlKey: true }, false, 'back'],
    [{ key: '[', code: 'Digit5', ctrlKey: true }, false, 'back'],
    [{ key: 'x', code: 'KeyX', ctrlKey: true }, false, null],
    [{ key: 'k', code: 'KeyK' }, false, null],
  ];
  for (const [event, mac, action] of cases) {
    assert.equal(readShortcut(event, mac), action, `${JSON.stringify(event)} mac=${mac}`);
  }
});

test('sidebar key shortcuts by platform', () => {
  assert.deepEqual(keyShortcut('1', true), { aria: 'Meta+1', hint: '⌘1' });
  assert.deepEqual(keyShortcut('3', false), { aria: 'Control+3', hint: 'Ctrl+3' });
});
