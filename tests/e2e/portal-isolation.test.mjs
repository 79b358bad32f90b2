// What an agency page's own scripts can reach in the hidden portal window: the engine and the
// shell's bridge live in a script world of their own, so a page sees neither, cannot call a
// command, and cannot stand in for the engine; and the engine installs itself only on the
// agency's domain. The agency is served from this process with a probe script at the end of
// every page of the telematic host.
// Run: ZOLVIRA_BIN=/tmp/build-e2e/zolvira scripts/with-session.sh node --test --test-concurrency=1 tests/e2e/portal*.test.mjs

import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  startProbeAgency, invoke, value, signIn, waitForSessionState, waitFor,
} from './helpers/portal.mjs';
import { useSimulator } from './helpers/setup.mjs';

const sim = useSimulator(() => startProbeAgency({ probeRoles: ['telematic'] }));

const main = () => sim.sample.credentials.find((c) => c.status === 'active');
const run = (page, service, kind, payload) => invoke(page, 'engine_run', { service, kind, payload });

test('an agency page’s own script sees neither the engine nor the bridge, and cannot stand in for the engine', async () => {
  const { agency, sample } = sim;
  agency.reports.length = 0;
  const { page } = await sim.launch();
  await waitForSessionState(page, 'login');
  await signIn(page, main());

  // The reserved area's page reported what its own script could see.
  const report = await waitFor(() => agency.reports.find((r) => r.href && new URL(r.href).pathname.startsWith('/territorio')),
    { what: 'the probe of a reserved-area page' });
  assert.deepEqual({ ...report, href: undefined, role: undefined }, {
    href: undefined,
    role: undefined,
    shell: 'undefined',
    shellEvent: 'undefined',
    engine: 'undefined',
    engineConfig: 'undefined',
    bridgeConfig: 'undefined',
    channel: false,
    // No way to the shell at all, so no command (here `data_read`) can be called from the page.
    dataRead: { unreachable: true },
  });

  // The engine is there all the same, in its own world of that very page: the job answers, and
  // the page's forged `__zolvo` is never called.
  assert.deepEqual(await run(page, 'risultanze', 'account', {}), { ok: true, value: { code: main().username } });
  const aldo = sample.subjects.find((s) => s.name === 'FERRANTE ALDO');
  const search = await run(page, 'risultanze', 'risultanzeSearch', { code: aldo.code, registries: ['T'] });
  assert.equal(search.ok, true, JSON.stringify(search));
  assert.deepEqual(search.value.properties.map((p) => p.municipality), ['PADOVA', 'ABANO TERME']);
  assert.deepEqual(agency.reports.filter((r) => r.forged), []);
  // Every page of the telematic host that loaded ran the probe, and none reached the bridge.
  assert.ok(agency.reports.length >= 1);
  assert.deepEqual(agency.reports.filter((r) => !r.forged && !(r.dataRead && r.dataRead.unreachable)), []);
}, { timeout: 120000 });

test('on a page of a host outside the agency’s domain there is no engine: the job answers UNEXPECTED_PAGE', async () => {
  // The agency's real domain: the simulator's pages on 127.0.0.1 are then pages of another host.
  const { page } = await sim.launch({ settings: { domain: 'agenziaentrate.gov.it' } });
  await waitForSessionState(page, 'login');
  // The sign-in is the shell's own script, not the engine's: it still reaches the reserved area.
  await signIn(page, main());
  const answer = await run(page, 'risultanze', 'account', {});
  assert.equal(answer.ok, false);
  assert.equal(answer.rejection.code, 'UNEXPECTED_PAGE');
  const address = new URL(answer.rejection.message);
  assert.equal(address.host, sim.agency.config.hosts.telematic);
  assert.match(address.pathname, /^\/territorio\//);
  assert.equal(await value(page, 'session_state'), 'ready');
}, { timeout: 120000 });
