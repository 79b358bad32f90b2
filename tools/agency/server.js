#!/usr/bin/env node
'use strict';
// The simulated agency over HTTPS on loopback: one port for each host, a certificate
// made for the run, and a settings file (ZOLVIRA_CONFIG) that points the application and
// the tests at it.
//
//   node tools/agency/server.js --write-config PATH [--visure-ready-after N] [--port-base P] [--probe-pages]
//     [--shape-seed N|hard]

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const https = require('node:https');
const { execFileSync } = require('node:child_process');
const { createAgency } = require('./agency.js');
const { createMapServices } = require('./maps/index.js');
const { parseSeed } = require('./shape.js');

const HOST = '127.0.0.1';

function parseArgs(argv) {
  const out = { config: null, readyAfter: 1, portBase: 0, probePages: false, shapeSeed: 0 };
  for (let i = 0; i < argv.length; i += 1) {
    const a = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${a} needs a value`);
      i += 1;
      return argv[i];
    };
    if (a === '--write-config') out.config = path.resolve(value());
    else if (a === '--visure-ready-after') out.readyAfter = Number(value());
    else if (a === '--port-base') out.portBase = Number(value());
    else if (a === '--probe-pages') out.probePages = true;
    else if (a === '--shape-seed') out.shapeSeed = parseSeed(value());
    else throw new Error(`unknown argument ${a}`);
  }
  if (!out.config) throw new Error('--write-config PATH is required');
  if (out.shapeSeed === null) throw new Error('--shape-seed takes a whole number or "hard"');
  if (!Number.isInteger(out.readyAfter) || out.readyAfter < 0) throw new Error('--visure-ready-after takes a whole number');
  if (!Number.isInteger(out.portBase) || out.portBase < 0 || out.portBase > 65500) throw new Error('--port-base takes a port number');
  return out;
}

/** A self-signed certificate for 127.0.0.1 and localhost, in a private temporary folder. */
function makeCertificate() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zolvira-agency-'));
  const key = path.join(dir, 'agency-key.pem');
  const cert = path.join(dir, 'agency-cert.pem');
  execFileSync('openssl', [
    'req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-days', '7', '-subj', '/CN=localhost/O=Agenzia simulata',
    '-addext', 'subjectAltName=IP:127.0.0.1,DNS:localhost',
    '-addext', 'basicConstraints=critical,CA:FALSE',
    '-addext', 'extendedKeyUsage=serverAuth',
    '-keyout', key, '-out', cert,
  ], { stdio: ['ignore', 'ignore', 'pipe'] });
  fs.chmodSync(key, 0o600);
  return { dir, key: fs.readFileSync(key), cert: fs.readFileSync(cert), certPath: cert };
}

function listen(server, port) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, HOST, () => {
      server.off('error', reject);
      resolve(server.address().port);
    });
  });
}

/**
 * The simulator's fault switches (fail, slow, drop) on a map service: only a fault asked for
 * its role ("map" or "geo") bites there, so the portal's faults keep their own hosts.
 */
function withFaults(agency, role, next) {
  return async (req, res) => {
    let pathname = '/';
    try {
      pathname = new URL(req.url, 'https://127.0.0.1').pathname;
    } catch {
      // A request line that is no address is the service's to refuse.
    }
    const fault = agency.state.faults.find((f) => f.count > 0 && f.role === role && f.kind !== 'shape'
      && (!f.path || pathname.startsWith(f.path)));
    if (fault) {
      fault.count -= 1;
      if (fault.kind === 'drop') {
        req.socket.destroy();
        return;
      }
      if (fault.kind === 'slow') await new Promise((resolve) => setTimeout(resolve, fault.ms));
      if (fault.kind === 'fail') {
        const body = JSON.stringify({ error: { code: 'UNAVAILABLE', message: `${role}: unavailable (fault switched on)` } });
        res.writeHead(503, { 'Content-Type': 'application/json', 'Access-Control-Allow-Origin': '*', 'Cache-Control': 'no-store' });
        res.end(body);
        return;
      }
    }
    if (!res.destroyed) next(req, res);
  };
}

function writeAtomically(file, text) {
  const temp = `${file}.${process.pid}.tmp`;
  fs.writeFileSync(temp, text, { mode: 0o644 });
  fs.renameSync(temp, file);
}

async function main() {
  let args;
  try {
    args = parseArgs(process.argv.slice(2));
  } catch (err) {
    process.stderr.write(`agency: ${err.message}\n`);
    process.exit(2);
  }
  const agency = createAgency({ readyAfter: args.readyAfter, probePages: args.probePages, shapeSeed: args.shapeSeed });
  let maps;
  try {
    // It refuses a sample property that is no parcel of the map, before anything is made.
    maps = createMapServices({ sample: agency.sample });
  } catch (err) {
    process.stderr.write(`agency: ${err.message}\n`);
    process.exit(1);
  }
  agency.useMaps(maps);
  const tls = makeCertificate();
  const servers = [];
  const sockets = new Set();
  let stopping = false;

  const stop = (code) => {
    if (stopping) return;
    stopping = true;
    for (const s of servers) s.close();
    for (const socket of sockets) socket.destroy();
    fs.rmSync(tls.dir, { recursive: true, force: true });
    process.exit(code);
  };
  process.on('SIGTERM', () => stop(0));
  process.on('SIGINT', () => stop(0));
  process.on('uncaughtException', (err) => {
    process.stderr.write(`agency: ${err && err.stack}\n`);
    stop(1);
  });

  const origins = {};
  const hosts = {};
  const serve = async (handler, index) => {
    const server = https.createServer({ key: tls.key, cert: tls.cert }, handler);
    server.on('connection', (socket) => {
      sockets.add(socket);
      socket.on('close', () => sockets.delete(socket));
    });
    server.on('tlsClientError', () => {}); // a client that gives up on the handshake is no fault of ours
    servers.push(server);
    const port = await listen(server, args.portBase ? args.portBase + index : 0);
    return `https://${HOST}:${port}`;
  };
  let mapService;
  let geoService;
  try {
    for (const [index, host] of agency.hosts.entries()) {
      origins[host.role] = await serve(agency.handler(host.role), index);
      hosts[host.configKey] = new URL(origins[host.role]).host;
    }
    // The demo map services on the two ports after the agency's hosts.
    mapService = await serve(agency.otherHost(withFaults(agency, 'map', maps.handlers.map)), agency.hosts.length);
    geoService = await serve(withFaults(agency, 'geo', maps.handlers.geo), agency.hosts.length + 1);

  } catch (err) {
    process.stderr.write(`agency: cannot listen: ${err.message}\n`);
    stop(1);
    return;
  }
  agency.setOrigins(origins);
  maps.setOrigins({ map: mapService, geo: geoService });
  const config = {
    hosts,
    domain: HOST,
    // One certificate for every port: the map services are on the same trusted host.
    trust: { certificate: tls.certPath, hosts: [HOST] },
    mapService,
    geoService,
    geoKey: maps.geoKey,
    agencyControl: `${origins.portal}${agency.controlPath}`,
  };
  writeAtomically(args.config, `${JSON.stringify(config, null, 2)}\n`);
  if (args.shapeSeed) process.stdout.write(`agency: shape seed ${args.shapeSeed}\n`);
  process.stdout.write(`agency: serving ${Object.entries(hosts).map(([k, v]) => `${k}=${v}`).join(' ')} map=${new URL(mapService).host} geo=${new URL(geoService).host}\n`);
}

main();
