// A search run again is compared with the result the history kept of it, and the comparison
// stays with the new result: in the history and when opened from it.

import test from 'node:test';
import assert from 'node:assert/strict';
import { readyCore, inTurn, unit } from './fakes.mjs';

const CODE = 'BRNDAA80A41F205K';
const SUBJECT = { id: '1', kind: 'person', name: 'BRUNELLI ADA', code: CODE };
const answer = (...properties) => ({ code: CODE, subjects: [SUBJECT], properties: properties.map((p) => ({ subjectId: '1', ...p })), updatedAt: {} });
const QUERY = { office: 'MILANO Territorio-MI', municipality: 'F205#MILANO#0', registry: 'F', section: '', sheet: '261', parcel: '92', sub: '' };
const DAY = 24 * 3600 * 1000;

test('a search by subject run again says what changed since the one kept, and keeps it with the result', async () => {
  const { core, shell, clock } = await readyCore({
    engine: { risultanzeSearch: inTurn(answer(unit('7'), unit('8')), answer(unit('7', { income: '1.100,00' }), unit('9'))) },
  });
  const first = await core.searchSubject({ code: CODE, registries: ['F'] });
  assert.equal(first.changes, undefined, 'nothing to compare the first time');
  clock.advance(3 * DAY);
  const second = await core.searchSubject({ code: CODE, registries: ['F'] });
  assert.equal(second.changes.since, first.at);
  assert.equal(second.changes.summary, 'Dal 04/12/2026: 1 unità nuova, 1 rendita cambiata, 1 unità non più presente');
  assert.deepEqual(second.changes.removed.map((r) => r.property.sub), ['8']);
  const kept = JSON.parse(shell.data.get('searches.json'));
  assert.equal(kept.length, 1, 'the new result replaced the earlier one');
  assert.deepEqual(kept[0].result.changes, second.changes);

  // Opened from the history, the result shows the changes it had when it was made.
  core.openSaved(kept[0]);
  assert.equal(core.state.results.subject.changes.summary, second.changes.summary);
});

test('a search by property run again with nothing different says so; another search compares with nothing', async () => {
  const { core, clock } = await readyCore({ engine: { sisterUnits: [unit('1'), unit('2')] } });
  await core.searchProperty(QUERY);
  clock.advance(DAY);
  const again = await core.searchProperty(QUERY);
  assert.equal(again.changes.summary, 'Nessun cambiamento dal 04/12/2026.');
  clock.advance(DAY);
  const other = await core.searchProperty({ ...QUERY, sub: '2' });
  assert.equal(other.changes, undefined, 'another sub is another search');
});

test('a search that found nothing this time says every unit is gone, and the kept result stays for the next', async () => {
  const { core, clock } = await readyCore({ engine: { sisterUnits: inTurn([unit('1')], [], [unit('1')]) } });
  await core.searchProperty(QUERY);
  clock.advance(DAY);
  const empty = await core.searchProperty(QUERY);
  assert.equal(empty.changes.counts.removed, 1);
  clock.advance(DAY);
  const back = await core.searchProperty(QUERY);
  assert.equal(back.changes.summary, 'Nessun cambiamento dal 04/12/2026.', 'compared with the last result kept');
});
