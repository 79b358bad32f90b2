import test from 'node:test';
import assert from 'node:assert/strict';
import { placesUrl, placesOf, addressLine, addressNearPath, ADDRESSES_SERVICE } from '../../../web/map/places.js';
import { GEO_KEY, configureServices, geoUrl } from '../../../web/map/services.js';

const params = (url) => [...new URL(url).searchParams.entries()];

test('placesUrl sends the words, roughly where the map looks, and the key, in this order', () => {
  const url = placesUrl('  via   roma  10 ', { center: [9.18951234, 45.4642], zoom: 14.9 });
  assert.ok(url.startsWith(`${ADDRESSES_SERVICE}?`), url);
  assert.deepEqual(params(url), [['q', 'via roma 10'], ['lon', '9.19'], ['lat', '45.464'], ['zoom', '14'], ['key', GEO_KEY]]);
  assert.deepEqual(params(placesUrl('Duomo')), [['q', 'Duomo'], ['key', GEO_KEY]]);
  assert.deepEqual(params(placesUrl('abc', { center: [-0.0001, 12.30049], zoom: 4 })).slice(1, 3), [['lon', '0'], ['lat', '12.3']]);
});

test('placesUrl gives nothing for fewer than three characters', () => {
  for (const query of ['', '  ', 'ab', ' a ', null, undefined]) assert.equal(placesUrl(query), null, String(query));
  assert.notEqual(placesUrl(' a   b '), null, 'blanks joined into one count');
});

test('the key goes with every address of the geo service and follows the settings', () => {
  assert.equal(new URL(geoUrl('/v1/basemap/styles/light.json')).searchParams.get('key'), GEO_KEY);
  const before = { geoService: ADDRESSES_SERVICE.replace(/\/v1\/addresses$/, ''), geoKey: GEO_KEY };
  try {
    configureServices({ geoService: 'https://geo.example.test/base/', geoKey: 'abc_123' });
    assert.equal(placesUrl('Roma'), 'https://geo.example.test/base/v1/addresses?q=Roma&key=abc_123');
    assert.throws(() => configureServices({ geoKey: 'bad key!' }), { code: 'BAD_SETTINGS' });
    assert.throws(() => configureServices({ geoService: 'file:///etc' }), { code: 'BAD_SETTINGS' });
    assert.equal(GEO_KEY, 'abc_123', 'a refused setting changes nothing');
  } finally {
    configureServices(before);
  }
});

const feature = (properties, coordinates = [12.5, 41.9]) => ({ type: 'Feature', geometry: { type: 'Point', coordinates }, properties });

test('placesOf reads names, addresses and details', () => {
  const places = placesOf({
    type: 'FeatureCollection',
    features: [
      feature({ name: 'Teatro alla Scala', street: 'Via Filodrammatici', housenumber: '2', city: 'Milano', postcode: '20121', county: 'Milano', state: 'Lombardia', countrycode: 'IT' }),
      feature({ name: 'Milano', city: 'Milano', county: 'Milano', state: 'Lombardia', countrycode: 'IT', extent: [9.04, 45.53, 9.27, 45.38] }),
      feature({ street: 'Via Roma', housenumber: '10', locality: 'Lido', city: 'Venezia', countrycode: 'IT', precision: 'street' }),
      feature({ name: 'Lugano', city: 'Lugano', countrycode: 'CH' }),
      feature({ name: 'Senza punto', countrycode: 'IT' }, null),
      feature({ countrycode: 'IT', city: 'Roma' }),
      feature({ name: 'Milano', city: 'Milano', county: 'Milano', state: 'Lombardia', countrycode: 'IT' }),
    ],
  });
  assert.deepEqual(places, [
    { name: 'Via Filodrammatici 2', detail: '20121 Milano, Lombardia', center: [12.5, 41.9], bounds: null },
    { name: 'Milano', detail: 'Lombardia', center: [12.5, 41.9], bounds: [9.04, 45.38, 9.27, 45.53] },
    { name: 'Via Roma 10', detail: 'Lido, Venezia · posizione approssimata', center: [12.5, 41.9], bounds: null },
  ]);
});

test('a street without a number keeps its name and counts as no approximate position', () => {
  const [place] = placesOf({ features: [feature({ name: 'Via del Corso', street: 'Via del Corso', city: 'Roma', postcode: '00186', countrycode: 'IT', precision: 'street' })] });
  assert.deepEqual(place, { name: 'Via del Corso', detail: '00186 Roma', center: [12.5, 41.9], bounds: null });
  assert.deepEqual(placesOf(null), []);
  assert.deepEqual(placesOf({ features: [feature({ name: 'X', countrycode: 'IT', extent: [1, 2, 3] })] })[0].bounds, null);
});

test('addressLine says the nearest address, or that it is only near', () => {
  const line = (properties) => addressLine({ type: 'Feature', properties });
  const cases = [
    [{ type: 'house', street: 'Via dei Calzaiuoli', housenumber: '5', city: 'Firenze', postcode: '50122', distance: 12.5 }, 'Via dei Calzaiuoli 5, 50122 Firenze'],
    [{ type: 'house', street: 'Via Roma', housenumber: '3', locality: 'Mestre', city: 'Venezia', distance: 60 }, 'Via Roma 3, Mestre, Venezia'],
    [{ type: 'house', street: 'Via Roma', housenumber: '3', locality: 'Venezia', city: 'Venezia', distance: 60.1 }, 'Vicino a Via Roma 3, Venezia'],
    [{ type: 'street', street: 'Via Larga', housenumber: '1', city: 'Milano', postcode: '20122', distance: 5 }, 'Vicino a Via Larga 1, 20122 Milano'],
    [{ type: 'house', street: 'Viale Monza', postcode: '20125', distance: 3 }, 'Vicino a Viale Monza'],
    [{ type: 'house', housenumber: '4', city: 'Milano' }, ''],
  ];
  for (const [properties, expected] of cases) assert.equal(line(properties), expected, JSON.stringify(properties));
  assert.equal(addressLine(null), '');
});

test('addressNearPath names the point on the service', () => {
  assert.equal(addressNearPath([9.1895123456, 45.4642]), '/v1/addresses/near?lon=9.18951&lat=45.4642');
});
