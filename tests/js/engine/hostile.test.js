'use strict';
// Hostile pages: every reader must finish them. The time bound is only a guard against a hang
// (a backtracking pattern would take minutes); the real figures are in bench/engine-parsers.js.
const test = require('node:test');
const assert = require('node:assert/strict');
const e = require('../../../engine/engine.js');
const { PAGES, SUBJECTS } = require('./hostile-pages.js');

const HANG_GUARD_MS = 2000;
const CTX = { registry: 'F', municipality: 'X', section: '', provinceCode: 'MI', provinceName: 'MILANO', sheetLabel: '' };

const PARSERS = {
  textOf: e.textOf,
  decodeEntities: e.decodeEntities,
  attributes: e.attributes,
  inputs: e.inputs,
  hiddenFields: e.hiddenFields,
  formOf: (h) => e.formOf(h, 'f'),
  selectOptions: (h) => e.selectOptions(h, 's'),
  tableRows: e.tableRows,
  cellsByHeader: e.cellsByHeader,
  pageMessage: e.pageMessage,
  portalMessage: e.portalMessage,
  pageDigest: e.pageDigest,
  pageSummary: e.pageSummary,
  userCode: e.userCode,
  amount: e.amount,
  parseSubjects: e.parseSubjects,
  parseProvinces: e.parseProvinces,
  'parseProperties F': (h) => e.parseProperties(h, 'F'),
  'parseProperties T': (h) => e.parseProperties(h, 'T'),
  parseUpdatedAt: e.parseUpdatedAt,
  parseUnits: (h) => e.parseUnits(h, CTX),
  parseRequests: e.parseRequests,
  pickUnit: (h) => e.pickUnit(h, { sub: '' }),
  'parsePublicUnits F': (h) => e.parsePublicUnits(h, CTX),
  'parsePublicUnits T': (h) => e.parsePublicUnits(h, { ...CTX, registry: 'T' }),
  publicPage: e.publicPage,
  nextPage: (h) => e.nextPage(h, '/CitizenIspezioni/Vis/RicercaIMM.do'),
};

for (const [pageName, html] of Object.entries(PAGES)) {
  test(`every reader finishes: ${pageName}`, () => {
    for (const [name, read] of Object.entries(PARSERS)) {
      const started = Date.now();
      // A reader may refuse a page it cannot be sure of, with a coded failure and nothing else.
      try {
        read(html);
      } catch (err) {
        if (!(err instanceof e.EngineError) || err.code !== 'UNEXPECTED_PAGE') throw err;
      }
      const ms = Date.now() - started;
      assert.ok(ms < HANG_GUARD_MS, `${name} took ${ms} ms`);
    }
  });
}

test('hostile pages still read what they hold', () => {
  assert.equal(e.portalMessage(PAGES['10,000 nested error blocks, closed']), 'x');
  assert.equal(e.portalMessage(PAGES['10,000 nested error blocks, never closed']), '');
  assert.deepEqual(e.tableRows(PAGES['unclosed tags, no greater-than sign']), []);
  assert.equal(e.userCode(PAGES['a line of 100,000 blanks everywhere it could hurt']), null);
  assert.equal(e.textOf(PAGES['a line of 100,000 blanks everywhere it could hurt']).includes('  '), false);
});

test('request subjects built to backtrack are matched in time', () => {
  for (const subject of SUBJECTS) {
    const started = Date.now();
    assert.equal(e.requestMatches({ subject }, { municipality: 'X', sheet: '1', parcel: '2' }), false);
    assert.ok(Date.now() - started < HANG_GUARD_MS);
  }
});

test('every page met on the way is looked at in time: notices, locked sessions, pages of a list', async () => {
  for (const [pageName, html] of Object.entries(PAGES)) {
    const answer = async () => html;
    const engine = e.createEngine({ get: answer, post: answer, bytes: async () => ({ bytes: new Uint8Array(0), contentType: '' }) });
    const started = Date.now();
    await engine.sisterUnits({ office: 'MILANO Territorio-MI', municipality: 'F205#MILANO#0', registry: 'F', sheet: '1', parcel: '2' })
      .catch((err) => assert.ok(err instanceof e.EngineError, String(err)));
    assert.ok(Date.now() - started < HANG_GUARD_MS * 4, pageName);
  }
});
