'use strict';
// Rules of the real portal that the simulated agency plays: one SISTER session per user, the
// close of the sessions and the sign-on's logout, and the pages that come only sometimes.
const { describe, test, before, after, beforeEach } = require('node:test');
const assert = require('node:assert/strict');
const { startAgency } = require('../helpers/agency.js');

const VIS = '/CitizenIspezioni/Vis';
const textOf = (html) => html.replace(/<!--[\s\S]*?-->/g, ' ').replace(/<[^>]*>/g, ' ').replace(/&nbsp;/g, ' ')
  .replace(/&#(\d+);/g, (_, n) => String.fromCodePoint(Number(n))).replace(/\s+/g, ' ');

describe('rules of the portal', () => {
  let agency;
  before(async () => { agency = await startAgency(); });
  after(() => agency && agency.stop());
  beforeEach(() => agency.control('reset'));

  const sister = (visitor, path) => visitor.navigate(`${agency.origin('sister')}${path}`);

  test('a session held in another browser locks SISTER out with the portal’s words', async () => {
    assert.deepEqual(await agency.control('elsewhere'), { ok: true, open: true });
    const visitor = agency.visitor();
    const landed = await agency.signIn(visitor, 'sister');
    assert.match(textOf(landed.text), /Utente gia' in sessione/);
    assert.doesNotMatch(landed.text, /AccettaServizioForm/);
    // Still locked while the other browser holds its session; free once it closes it.
    assert.match(textOf((await sister(visitor, `${VIS}/AccettaServizio.do`)).text), /Utente gia' in sessione/);
    await agency.control('elsewhere', { off: true });
    assert.match((await sister(visitor, `${VIS}/AccettaServizio.do`)).text, /AccettaServizioForm/);
  });

  test('the close of the sessions frees the user for another browser; without it the other is refused', async () => {
    for (const close of ['/Servizi/CloseSessionsSis', '/Servizi/CloseSessions']) {
      const visitor = agency.visitor();
      await agency.signIn(visitor, 'sister');
      assert.deepEqual(await agency.control('elsewhere'), { ok: false, locked: true, message: "Utente gia' in sessione" });
      const closed = await sister(visitor, close);
      assert.equal(closed.status, 200);
      assert.match(textOf(closed.text), /sessioni di lavoro aperte sono state chiuse/);
      assert.deepEqual(await agency.control('elsewhere'), { ok: true, open: true }, close);
      await agency.control('elsewhere', { off: true });
    }
  });

  test('the sign-on’s logout ends the sign-on and the SISTER session opened from it', async () => {
    const visitor = agency.visitor();
    await agency.signIn(visitor, 'sister');
    const out = await visitor.navigate(`${agency.origin('login')}/sam/UI/Logout`);
    assert.match(out.url, /\/PortaleWeb\/home$/);
    assert.deepEqual(await agency.control('elsewhere'), { ok: true, open: true });
    const again = await sister(visitor, `${VIS}/AccettaServizio.do`);
    assert.match(again.url, /\/sam\/UI\/Login/, 'signed out: the login page again');
  });

  test('privacy notice, convention and the reading of the conditions, each on its switch, each once', async () => {
    assert.deepEqual(await agency.control('pages', { privacy: true, convention: true, reading: true }), { ok: true, privacy: true, reading: true, convention: true });
    const visitor = agency.visitor();
    const http = visitor.transport('sister');
    assert.match(textOf((await agency.signIn(visitor, 'sister')).text), /Informativa sul trattamento/);
    const afterPrivacy = await http.post(`${VIS}/InformativaPrivacy.do`, [['conferma', 'Conferma']]);
    assert.match(afterPrivacy, /SceltaConvenzioneForm/);
    assert.match(await http.post(`${VIS}/SceltaConvenzione.do`, [['convenzione', '']]), /Selezionare una convenzione/);
    const afterConvention = await http.post(`${VIS}/SceltaConvenzione.do`, [['convenzione', 'C0117']]);
    assert.match(afterConvention, /Conferma Lettura/);
    assert.match(await http.post(`${VIS}/ConfermaLettura.do`, [['confermaLettura', 'Conferma Lettura']]), /SceltaUfficioForm/);
    assert.match(await http.get(`${VIS}/AccettaServizio.do`), /SceltaUfficioForm/, 'each page comes once in a session');
    await assert.rejects(agency.control('pages', { privacy: 'yes' }), /400/);
    await assert.rejects(agency.control('pages', { other: true }), /400/);
  });
});
