// Visure downloaded from the simulated agency read back with the application's own reader.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import * as pdfjs from 'pdfjs-dist/legacy/build/pdf.mjs';
import { pdfLines, readVisura } from '../../../web/core/owners.js';

const require = createRequire(import.meta.url);
const { startAgency } = require('../helpers/agency.js');
const { createEngine } = require('../../../engine/engine.js');

describe('visure of the simulated agency', () => {
  let agency;
  let sample;
  let engine;
  before(async () => {
    agency = await startAgency({ args: ['--visure-ready-after', '0'] });
    sample = await agency.sample();
    const visitor = agency.visitor();
    await agency.signIn(visitor, 'sister');
    engine = createEngine(visitor.transport('sister'), {});
  });
  after(() => agency && agency.stop());

  const find = (municipality, sheet, parcel, sub) => sample.properties.find((p) => p.municipality === municipality && p.sheet === sheet && p.parcel === parcel && p.sub === sub);

  test('name the owners of the property with their codes and rights', async () => {
    const cases = [
      [find('MILANO', '261', '92', '7'), 'current', 'current'],
      [find('MILANO', '261', '92', '7'), 'historyFull', 'historyFull'],
      [find('VENEZIA', '8', '77', '3'), 'current', 'current'],
      [find('NAPOLI', 'CHI/5', '210', '9'), 'current', 'current'],
    ];
    for (const [property, kind, read] of cases) {
      const answer = await engine.sisterVisura({ property, kind, reuse: false });
      assert.equal(answer.status, 'ok', `${property.municipality} ${kind}`);
      const reading = readVisura(await pdfLines(pdfjs, new Uint8Array(Buffer.from(answer.pdfBase64, 'base64'))));
      assert.equal(reading.kind, read);
      assert.deepEqual(reading.owners.map((o) => [o.code, o.right]), property.owners.map((o) => [o.code, o.right]));
      assert.equal(reading.incomplete, false);
      assert.equal(reading.deeds.length, 1);
    }
  });
});
