'use strict';
// The demo map services of the simulated agency: the cadastral map and the geo service, as
// two request handlers that the agency's server mounts on two more loopback ports.

const { buildLayout } = require('./layout.js');
const { createCadastreService } = require('./cadastre.js');
const { createGeoService, makeKey, KEY_LENGTH } = require('./geo.js');
const { socketOrigin } = require('./wire.js');

const sameNumber = (v) => String(v ?? '').trim().replace(/^0+(?=.)/, '');

/** Every sample property of the portal (and its land-registry entry) must be a parcel of the map, so the demo finds it. */
function checkSample(sample, layout) {
  for (const p of [...sample.properties, ...(sample.landParcels || [])]) {
    const section = p.section || '_';
    const found = layout.parcels.some((f) => f.props.comune === p.municipalityCode && f.props.sezione === section
      && sameNumber(f.props.foglio) === sameNumber(p.sheet) && f.props.particella === String(p.parcel) && f.props.allegato === '0');
    if (!found) throw new Error(`map: the sample property ${p.id} (${p.municipality} ${p.section} ${p.sheet}/${p.parcel}) is no parcel of the map`);
  }
}

/**
 * @param {{ sample?: Object, geoKey?: string, basemap?: boolean, synthetic?: number }} [options]
 * `synthetic`: a municipality of that many parcels more (Perugia, G478), for the benchmarks
 */
function createMapServices(options = {}) {
  const sample = options.sample || require('../sample.js').createSample();
  const geoKey = options.geoKey === undefined ? makeKey() : String(options.geoKey);
  if (!new RegExp(`^[A-Za-z0-9_]{${KEY_LENGTH}}$`).test(geoKey)) throw new Error(`map: the geo key must be ${KEY_LENGTH} letters, digits or underscores`);
  const layout = buildLayout({ synthetic: Number(options.synthetic) || 0 });
  checkSample(sample, layout);
  const origins = { map: null, geo: null };
  let basemap = options.basemap !== false;
  const originOf = (role) => (req) => origins[role] || socketOrigin(req);
  const first = sample.properties[0];
  const start = first ? { comune: first.municipalityCode, section: first.section || '', sheet: sameNumber(first.sheet), parcel: String(first.parcel) } : null;
  const cadastre = createCadastreService({ layout, origin: originOf('map'), start });

  const geo = createGeoService({ layout, key: geoKey, origin: originOf('geo'), basemap: () => basemap });
  return {
    handlers: { map: cadastre.handler, geo: geo.handler },
    geoKey,
    layout,
    get basemap() { return basemap; },
    setBasemap(on) { basemap = Boolean(on); },
    setOrigins({ map, geo: geoOrigin } = {}) {
      if (map) origins.map = String(map).replace(/\/+$/, '');
      if (geoOrigin) origins.geo = String(geoOrigin).replace(/\/+$/, '');
    },
    areaBounds: cadastre.bounds,
    cadastreTile: cadastre.cadastreTile,
    buildingTile: cadastre.buildingTile,
    basemapTile: geo.basemapTile,
  };
}

module.exports = { createMapServices, checkSample };
