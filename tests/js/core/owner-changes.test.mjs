import test from 'node:test';
import assert from 'node:assert/strict';
import { compareOwners, currentPair, comparable, compareVisure } from '../../../web/core/owner-changes.js';

const EARLIER_AT = '2026-11-12T12:00:00.000Z';
const NEWER_AT = '2027-02-10T12:00:00.000Z';
const ROSSI = { name: 'ROSSI Mario', birth: 'ROMA (RM), 01/01/1980', code: 'RSSMRA80A01H501U', right: "Proprieta' per 1/2" };
const QWERTY = { name: 'QWERTY Paola', birth: 'MILANO (MI), 01/08/1985', code: 'QWRTYP85M41F205H', right: "Proprieta' per 1/2" };
const ZETA = { name: 'ZXCVBN Carlo', birth: 'TORINO (TO), 15/03/1972', code: 'ZXCVBN72C15L219F', right: "Proprieta' per 1/2" };
const GELSI = { name: 'GELSI SRL', birth: 'MILANO', code: '', right: "Usufrutto per 1/1" };
const OLD_DEED = 'Atto del 07/04/2005 Pubblico ufficiale BIANCHI LUCA Sede MILANO (MI) Repertorio n. 2023 - COMPRAVENDITA in atti dal 12/04/2005';
const NEW_DEED = 'Atto del 03/02/2027 Pubblico ufficiale NERI PAOLO Sede MONZA (MB) Repertorio n. 771 - COMPRAVENDITA in atti dal 05/02/2027';

const visura = (owners, extra = {}) => ({ key: 'F|MI|MILANO||261|92|7', kind: 'current', at: EARLIER_AT, owners, deeds: [OLD_DEED], incomplete: false, ...extra });
const compare = (before, after, extra = {}) => compareOwners(visura(before), visura(after, { at: NEWER_AT, ...extra }));
const summary = (c) => ({
  added: c.added.map((o) => o.name), gone: c.gone.map((o) => o.name),
  changed: c.changed.map((x) => [x.owner.name, x.before, x.after]), deeds: c.deeds.map((d) => [d.kind, d.date]), same: c.same,
});

test('owners added, gone, shares and rights changed, new deeds: a table of readings', () => {
  const none = { added: [], gone: [], changed: [], deeds: [], same: false };
  const cases = [
    ['same people in another order', [ROSSI, QWERTY], [QWERTY, ROSSI], {}, { ...none, same: true }],
    ['the same right written two ways', [ROSSI], [{ ...ROSSI, right: 'Proprietà 1 / 2' }], {}, { ...none, same: true }],
    ['an owner added', [ROSSI], [ROSSI, QWERTY], {}, { ...none, added: ['QWERTY Paola'] }],
    ['an owner gone', [ROSSI, QWERTY], [ROSSI], {}, { ...none, gone: ['QWERTY Paola'] }],
    ['a share changed', [ROSSI, QWERTY], [{ ...ROSSI, right: "Proprieta' per 1/1" }], {},
      { ...none, gone: ['QWERTY Paola'], changed: [['ROSSI Mario', ['Proprietà per 1/2'], ['Proprietà per 1/1']]] }],
    ['a right changed, the share kept', [ROSSI], [{ ...ROSSI, right: "Nuda proprieta' per 1/2" }], {},
      { ...none, changed: [['ROSSI Mario', ['Proprietà per 1/2'], ['Nuda proprietà per 1/2']]] }],
    ['a second right on the same owner', [ROSSI], [ROSSI, { ...ROSSI, right: "Usufrutto per 1/2" }], {},
      { ...none, changed: [['ROSSI Mario', ['Proprietà per 1/2'], ['Proprietà per 1/2', 'Usufrutto per 1/2']]] }],
    ['a sale with its deed', [ROSSI, QWERTY], [ROSSI, ZETA], { deeds: [NEW_DEED, OLD_DEED] },
      { ...none, added: ['ZXCVBN Carlo'], gone: ['QWERTY Paola'], deeds: [['Compravendita', '03/02/2027']] }],
    ['an owner without a code is known by name', [GELSI, ROSSI], [ROSSI, { ...GELSI, name: 'Gelsi  srl' }], {}, { ...none, same: true }],
  ];
  for (const [what, before, after, extra, expected] of cases) {
    assert.deepEqual(summary(compare(before, after, extra)), expected, what);
  }
});

test('the unit panel’s lines', () => {
  const sold = compare([ROSSI, QWERTY], [{ ...ROSSI, right: "Proprieta' per 1/1" }, ZETA], { deeds: [NEW_DEED] });
  assert.deepEqual(sold.lines, [
    'Nuovo intestatario: ZXCVBN Carlo, Proprietà per 1/2',
    'Non più intestatario: QWERTY Paola, Proprietà per 1/2',
    'ROSSI Mario: Proprietà per 1/2 → Proprietà per 1/1',
    'Nuovo atto di provenienza: Compravendita del 03/02/2027',
  ]);
  assert.deepEqual(compare([ROSSI], [ROSSI]).lines, ['Nessun cambiamento negli intestatari dal 12/11/2026.']);
  const partial = compare([ROSSI], [ROSSI], { incomplete: true });
  assert.equal(partial.incomplete, true);
  assert.match(partial.lines.at(-1), /più intestatari di quelli letti/);
});

test('the side-by-side rows: the earlier list’s order, then those added, each marked', () => {
  const c = compare([QWERTY, ROSSI, GELSI], [ROSSI, ZETA, { ...QWERTY, right: "Proprieta' per 1/4" }]);
  assert.deepEqual(c.rows.map((r) => [r.mark, r.before?.name ?? null, r.after?.name ?? null, r.after?.rights ?? null]), [
    ['changed', 'QWERTY Paola', 'QWERTY Paola', ['Proprietà per 1/4']],
    ['same', 'ROSSI Mario', 'ROSSI Mario', ['Proprietà per 1/2']],
    ['gone', 'GELSI SRL', null, null],
    ['added', null, 'ZXCVBN Carlo', ['Proprietà per 1/2']],
  ]);
});

test('which visure of a unit are compared: current ones of different moments, in time order', () => {
  const key = 'F|MI|MILANO||261|92|7';
  const v = (id, at, kind = 'current', k = key) => ({ id, key: k, kind, at, owners: [ROSSI], deeds: [] });
  const list = [
    v('5', '2027-03-01T10:00:00.000Z', 'historyFull'),
    v('4', NEWER_AT),
    v('3', NEWER_AT),
    v('2', '2026-12-01T10:00:00.000Z', 'current', 'F|MI|MILANO||261|92|8'),
    v('1', EARLIER_AT),
  ];
  const pair = currentPair(list, key);
  assert.deepEqual([pair.earlier.id, pair.newer.id], ['1', '4']);
  assert.equal(currentPair([v('4', NEWER_AT), v('3', NEWER_AT)], key), null, 'two requests of one moment');
  assert.equal(currentPair([], key), null);
  assert.deepEqual(comparable(list, list[1]).map((x) => [x.visura.id, x.label]), [['1', 'Confronta con la visura del 12/11/2026']]);
  const both = compareVisure(list[1], list[4]);
  assert.deepEqual([both.earlier.id, both.newer.id], ['1', '4']);
  assert.equal(both.changes.same, true);
});
