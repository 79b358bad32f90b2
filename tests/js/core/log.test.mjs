import test from 'node:test';
import assert from 'node:assert/strict';
import { jobLine, outcomeLine, requestLine, addLine, logText } from '../../../web/core/log.js';

const property = { registry: 'F', provinceCode: 'MI', municipality: 'MILANO', section: '', sheet: '261', parcel: '92', sub: '7', subjectName: 'BRUNELLI ADA', address: 'VIA X' };

test('jobLine says what was searched, never who', () => {
  const cases = [
    ['risultanze', 'risultanzeSearch', { code: 'BRNDAA80A41F205K', registries: ['F', 'T'] }, 'risultanze risultanzeSearch registries=F,T'],
    ['sister', 'sisterVisura', { property, kind: 'current', reuse: false, skip: ['1'], captcha: 'k2v7s' },
      'sister sisterVisura registry=F provinceCode=MI municipality=MILANO sheet=261 parcel=92 sub=7 kind=current reuse=false'],
    ['sister', 'sisterCollect', { property: { ...property, sheet: '1' }, sheet: '2', kind: 'map', before: ['1'] },
      'sister sisterCollect registry=F provinceCode=MI municipality=MILANO sheet=2 parcel=92 sub=7 kind=map'],
    ['public', 'publicUnits', { office: 'MILANO Territorio-MI', municipality: 'F205#MILANO#0', registry: 'T', section: null, sheet: '5', parcel: '', captcha: 'x' },
      'public publicUnits office=MILANO Territorio-MI municipality=F205#MILANO#0 registry=T sheet=5'],
    ['sister', 'sisterOffices', {}, 'sister sisterOffices'],
    ['sister', 'sisterOffices', undefined, 'sister sisterOffices'],
    ['risultanze', 'risultanzeSearch', { registries: [] }, 'risultanze risultanzeSearch'],
  ];
  for (const [service, kind, payload, line] of cases) assert.equal(jobLine(service, kind, payload), line);
});

test('outcomeLine', () => {
  const cases = [
    [['sisterUnits', 120.4], 'sisterUnits ok, 120 ms'],
    [['sisterUnits', 5, { code: 'TIMEOUT', message: '' }], 'sisterUnits TIMEOUT, 5 ms'],
    [['sisterUnits', 5, { code: 'HTTP', message: '500' }], 'sisterUnits HTTP, 5 ms: 500'],
    [['sisterUnits', 5, 'command refused'], 'sisterUnits ERROR, 5 ms: command refused'],
    [['sisterUnits', 5, new Error('boom')], 'sisterUnits ERROR, 5 ms: boom'],
    [['risultanzeSearch', 5, { code: 'INVALID_CODE', message: 'BRNDAA80A41F205K' }], 'risultanzeSearch INVALID_CODE, 5 ms: [codice]'],
    [['risultanzeSearch', 5, { code: 'INVALID_CODE', message: '04123450159' }], 'risultanzeSearch INVALID_CODE, 5 ms: [codice]'],
    [['sisterUnits', 5, { code: 'X', message: 'Euro: 5.906,30 e 12345678901.5' }], 'sisterUnits X, 5 ms: Euro: 5.906,30 e 12345678901.5'],
  ];
  for (const [args, line] of cases) assert.equal(outcomeLine(...args), line, JSON.stringify(args));
});

test('requestLine', () => {
  const cases = [
    [{ method: 'GET', path: '/CitizenIspezioni/Vis/a.do', ms: 40, size: 1200, page: 'Titolo | f1, f2 | ' },
      '  GET /CitizenIspezioni/Vis/a.do 40 ms, 1200: Titolo | f1, f2 | '],
    [{ method: 'POST', path: '/b.do', fields: ['codFisc', 'submit'], ms: 3, error: 'SESSION https://x/login' },
      '  POST /b.do [codFisc, submit] 3 ms, SESSION https://x/login'],
    [{ method: 'POST', path: '/c.do?cf=BRNDAA80A41F205K', fields: [], ms: 3, size: 10, page: 'application/pdf' },
      '  POST /c.do?cf=[codice] 3 ms, 10: application/pdf'],
  ];
  for (const [note, line] of cases) assert.equal(requestLine(note), line);
});

test('addLine stamps local time, keeps 500 lines and never changes the log given', () => {
  const at = new Date(2026, 0, 2, 3, 4, 5);
  const one = addLine([], 'a', at);
  assert.deepEqual(one, [{ at: '2026-01-02 03:04:05', text: 'a' }]);
  let log = [];
  for (let i = 0; i < 500; i += 1) log = addLine(log, `l${i}`, at);
  const full = log;
  log = addLine(log, 'l500', at);
  assert.deepEqual([log.length, log[0].text, log.at(-1).text], [500, 'l1', 'l500'], 'the 501st drops the oldest');
  assert.equal(full.length, 500);
  assert.deepEqual(addLine('junk', 'x', at, 3), [{ at: '2026-01-02 03:04:05', text: 'x' }]);
  assert.equal(addLine([1, 2, 3].map((n) => ({ at: '', text: `${n}` })), 'x', at, 2).map((l) => l.text).join(), '3,x');
});

test('logText joins the lines', () => {
  assert.equal(logText([]), '');
  assert.equal(logText([{ at: '2026-01-02 03:04:05', text: 'a' }, { at: '2026-01-02 03:04:06', text: 'b' }]),
    '2026-01-02 03:04:05 a\n2026-01-02 03:04:06 b');
});
