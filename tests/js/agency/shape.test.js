'use strict';
// The shapes of the agency's pages: the regular one is the pages as written, and every shape
// serves the same records, with real pages where it pages a list.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const https = require('node:https');
const { startAgency } = require('../helpers/agency.js');
const { createShape, parseSeed, traitsOf, REGULAR } = require('../../../tools/agency/shape.js');

const VIS = '/CitizenIspezioni/Vis';
const SEEDS = [1, 2, 3, 4, 5, 'hard'];

// A reader as tolerant as a browser, only as far as these checks need: comments dropped, tags
// with ">" inside quoted values, values in any quotes, character references.
const NAMED = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: ' ', agrave: 'à', egrave: 'è', eacute: 'é', igrave: 'ì', ograve: 'ò', ugrave: 'ù', rsquo: '’', euro: '€' };
const decode = (t) => t.replace(/&(#x[0-9a-f]+|#\d+|\w+);/gi, (all, n) => (n[0] === '#'
  ? String.fromCodePoint(n[1] === 'x' || n[1] === 'X' ? parseInt(n.slice(2), 16) : Number(n.slice(1)))
  : NAMED[n.toLowerCase()] ?? all));
const uncommented = (html) => html.replace(/<!--[\s\S]*?-->/g, ' ');
const tags = (html, name) => [...uncommented(html).matchAll(new RegExp(`<${name}\\b(?:[^>"']|"[^"]*"|'[^']*')*>`, 'gi'))].map((m) => {
  const attrs = {};
  for (const a of m[0].matchAll(/([^\s=>"'/<]+)\s*=\s*("[^"]*"|'[^']*'|[^\s"'>]+)/g)) {
    attrs[a[1].toLowerCase()] = decode(/^["']/.test(a[2]) ? a[2].slice(1, -1) : a[2]);
  }
  return attrs;
});
const visible = (html) => decode(uncommented(html).replace(/<(?:[^>"']|"[^"]*"|'[^']*')*>/g, ' ')).replace(/\s+/g, ' ');
const nextPage = (html) => tags(html, 'a').map((a) => a.href).find((h, i, all) => h && /pagina=/.test(h)
  && visible(html).includes('Successiva') && Number(/pagina=(\d+)/.exec(h)[1]) > Number((/Pagina (\d+) di/.exec(visible(html)) || [0, 1])[1]));

describe('shapes of the pages', () => {
  let agency;
  let sample;
  before(async () => {
    agency = await startAgency();
    sample = await agency.sample();
  });
  after(() => agency && agency.stop());

  test('seed 0 is the regular shape, which leaves every page as written', () => {
    const regular = createShape(0);
    assert.equal(regular.regular, true);
    const page = { status: 200, html: '<div class="errore">x</div>', charset: 'ISO-8859-1' };
    assert.equal(regular.finish(page), page);
    assert.deepEqual(traitsOf(0), REGULAR);
    assert.deepEqual([parseSeed('7'), parseSeed('hard'), parseSeed('-1'), parseSeed('x'), parseSeed(undefined)], [7, 'hard', null, null, null]);
    for (const seed of SEEDS) assert.equal(createShape(seed).regular, false, `seed ${seed} is another shape`);
  });

  /** Signs in to SISTER and chooses the office of Milan; the session's transport. */
  async function milan() {
    const visitor = agency.visitor();
    await agency.signIn(visitor, 'sister');
    const http = visitor.transport('sister');
    const offices = await http.post(`${VIS}/AccettaServizio.do`, [['scelta', 'Accetta']]);
    // The select of the offices is the one whose options hold "… Territorio-XX", whatever its name.
    const select = tags(offices, 'select').map((a) => a.name).find((name) => new RegExp(`<select[^>]*${name}[\\s\\S]*?Territorio-MI`, 'i').test(uncommented(offices)));
    await http.post(`${VIS}/SceltaUfficio.do`, [[select, 'MILANO Territorio-MI']]);
    const form = await http.get(`${VIS}/SceltaLink.do?tipoRicerca=VIMM`);
    const chiave = tags(form, 'input').find((i) => i.name === 'chiaveUtente').value;
    return { http, chiave };
  }

  /** Every page of a list, following "Successiva"; the pages and the values of the choice buttons. */
  async function allPages(http, first, name) {
    const pages = [first];
    for (let next = nextPage(first); next; next = nextPage(pages.at(-1))) {
      assert.ok(pages.length < 10, 'a pager that ends');
      pages.push(await http.get(next.replace(/^https?:\/\/[^/]+/, '')));
    }
    return { pages, values: pages.flatMap((p) => tags(p, 'input').filter((i) => i.name === name).map((i) => i.value)) };
  }

  async function readAll(seed) {
    await agency.control('shape-seed', { seed });
    try {
      const { http, chiave } = await milan();
      const first = await http.post(`${VIS}/RicercaIMM.do`, [['chiaveUtente', chiave], ['codiceUfficio', 'MILANO Territorio-MI'], ['tipoCatasto', 'F'],
        ['denomComune', 'F205#MILANO#0'], ['sezione', ''], ['sezUrb', ''], ['foglio', '261'], ['particella1', '92'], ['particella2', ''], ['subalterno1', '']]);
      const units = await allPages(http, first, 'visImmSel');
      const requests = await allPages(http, await http.get(`${VIS}/SceltaLink.do?tipoRicerca=VVA`), 'item_selected');
      // The public service: the office opened with its code, then the whole parcel, page by page.
      const visitor = agency.visitor();
      const pub = visitor.transport('sister');
      await pub.get('/CitizenVisure/index.do');
      await pub.get('/CitizenVisure/captcha?type=i');
      await pub.post('/CitizenVisure/captcha', [['lang', 'it'], ['outputOk', '/CaptchaAction.do'], ['outputErr', '/CaptchaAction.do'],
        ['tipoRicerca', ''], ['listacom', 'MILANO Territorio-MI'], ['inCaptchaChars', await agency.captcha()]]);
      const found = await pub.post('/CitizenVisure/SceltaTipoCatasto.do', [['tipoCatasto', 'F'], ['comuneCat', 'F205#MILANO#0'], ['sezione', ''],
        ['sezUrb', ''], ['foglio', '261'], ['particella1', '92'], ['particella2', ''], ['subalterno1', ''], ['scelta', 'Ricerca']]);
      const publicPages = (await allPages(pub, found, 'none')).pages;
      return { units, requests, publicPages, traits: (await agency.control('shape-seed', { seed })).traits };
    } finally {
      await agency.control('shape-seed', { seed: 0 });
    }
  }

  test('every shape lists the same units and requests, page after page where it pages them', async () => {
    const regular = await readAll(0);
    assert.equal(regular.units.values.length, 5);
    assert.equal(regular.units.pages.length, 1);
    const names = new Set();
    const addresses = sample.properties.filter((p) => p.municipality === 'MILANO' && p.sheet === '261' && p.parcel === '92' && p.address).map((p) => p.address);
    for (const seed of SEEDS) {
      const shaped = await readAll(seed);
      const size = shaped.traits.pageSize;
      names.add(shaped.traits.officeSelect);
      assert.deepEqual(shaped.units.values, regular.units.values, `seed ${seed}: the same units in the same order`);
      assert.equal(shaped.units.pages.length, size ? Math.ceil(5 / size) : 1, `seed ${seed}: as many pages as the list needs`);
      assert.deepEqual(new Set(shaped.requests.values), new Set(regular.requests.values), `seed ${seed}: the same requests`);
      const text = shaped.units.pages.map(visible).join(' ');
      const publicText = shaped.publicPages.map(visible).join(' ');
      assert.equal(shaped.publicPages.length, size ? Math.ceil(5 / size) : 1, `seed ${seed}: the public service's pages`);
      for (const address of addresses) {
        assert.equal(text.split(address).length - 1, 1, `seed ${seed}: ${address} once`);
        assert.equal(publicText.split(address).length - 1, 1, `seed ${seed}: ${address} once in the public service`);
      }
    }
    assert.equal(names.size, 2, 'the seeds name the select of the offices both ways');
  });

  test('the UTF-8 shapes say so in the answer’s header, or only in the page’s meta', async () => {
    const seeds = {};
    for (let seed = 1; seed < 60 && Object.keys(seeds).length < 2; seed += 1) {
      const { charset } = traitsOf(seed);
      if (charset !== 'cp1252' && !(charset in seeds)) seeds[charset] = seed;
    }
    const get = (path) => new Promise((resolve, reject) => {
      https.get(`${agency.origin('sister')}${path}`, { agent: agency.agent }, (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => resolve({ type: res.headers['content-type'], body: Buffer.concat(chunks) }));
      }).on('error', reject);
    });
    for (const [charset, seed] of Object.entries(seeds)) {
      await agency.control('shape-seed', { seed });
      const { type, body } = await get('/CitizenVisure/index.do');
      const html = body.toString('utf8');
      assert.ok(!html.includes('\ufffd'), `${charset}: the bytes are UTF-8`);
      if (charset === 'utf8-header') assert.match(type, /charset=UTF-8/i);
      else {
        assert.equal(type, 'text/html');
        assert.match(html, /<meta charset=["']?UTF-8/i);
      }
    }
    await agency.control('shape-seed', { seed: 0 });
    assert.match((await get('/CitizenVisure/index.do')).type, /charset=ISO-8859-1/);
    await assert.rejects(agency.control('shape-seed', { seed: 'x' }), /400/);
    await assert.rejects(startAgency({ args: ['--shape-seed', 'x'] }), /--shape-seed takes a whole number or "hard"/);
  });
});
