import test from 'node:test';
import assert from 'node:assert/strict';
import * as setup from '../../src/program_setup.js';
import { DEFAULTS, SETTINGS_KEY } from '../../src/settings.js';
import rules from '../support/program_rules.js';

function memoryStorage(initial = {}) {
  const items = { ...initial };
  return {
    items,
    getItem: (k) => (k in items ? items[k] : null),
    setItem: (k, v) => {
      items[k] = String(v);
    },
    removeItem: (k) => {
      delete items[k];
    },
  };
}

const bodyOf = (bytes) => bytes.toString('latin1').split('\r\n\r\n')[1];

test('the program\'s setup answers are read, anything else is none', () => {
  const held = rules.newSetup();
  rules.setupWrite(rules.requestBytes('/u?k=workX&v=5010'), held);
  assert.deepEqual(setup.parseSetup(bodyOf(rules.setupAnswer(held))), { version: 1, notice: '', entries: { workX: '5010' } });
  const refused = setup.parseSetup(bodyOf(rules.setupAnswer(held, { status: 400, reason: 'a key is ...' })));
  assert.equal(refused.ok, false);
  assert.equal(refused.reason, 'a key is ...');
  for (const bad of [
    'gata',
    '{"version":-1,"notice":"","entries":{}}',
    '{"version":1.5,"notice":"","entries":{}}',
    '{"version":1,"entries":{}}',
    '{"version":1,"notice":"","entries":[]}',
    '{"version":1,"notice":"","entries":{"workX":5010}}',
  ]) {
    assert.equal(setup.parseSetup(bad), null, bad);
  }
});

test('settings this browser kept before are offered once they differ from the program\'s', () => {
  assert.equal(setup.oldSettingsOffer(memoryStorage(), {}), null, 'nothing kept');

  const old = memoryStorage({ [SETTINGS_KEY]: JSON.stringify({ ...DEFAULTS, workX: 5010, workY: 5000, stepsPerMm: 80 }) });
  const offer = setup.oldSettingsOffer(old, { workX: '5010', stepsPerMm: '100' });
  assert.deepEqual(offer.changes, [
    'Steps per mm 80 (the program: 100)',
    'Work zero Y 5000 (the program: 0)',
  ]);
  assert.equal(offer.settings.workY, 5000);
  assert.ok(SETTINGS_KEY in old.items, 'kept until the operator chooses');
  setup.dropOldSettings(old);
  assert.equal(setup.oldSettingsOffer(old, {}), null, 'offered once');

  // Only what it kept is offered: a setting it never kept is no default to move.
  const partial = memoryStorage({ [SETTINGS_KEY]: JSON.stringify({ workX: 9 }) });
  assert.deepEqual(setup.oldSettingsOffer(partial, { limitX: '600', workX: '1' }), {
    settings: { workX: 9 },
    changes: ['Work zero X 9 (the program: 1)'],
  });

  const damaged = memoryStorage({ [SETTINGS_KEY]: '{not json' });
  assert.equal(setup.oldSettingsOffer(damaged, {}), null);
  assert.ok(!(SETTINGS_KEY in damaged.items), 'a damaged copy is dropped');

  const same = memoryStorage({ [SETTINGS_KEY]: JSON.stringify({ workX: 7 }) });
  assert.equal(setup.oldSettingsOffer(same, { workX: '7' }), null, 'nothing to move');
  assert.ok(!(SETTINGS_KEY in same.items), 'and nothing kept to offer again');
});

test('the cache holds the program\'s last setup, and nothing else counts as one', () => {
  assert.equal(setup.cachedSetup(memoryStorage()), null);
  assert.equal(setup.cachedSetup(memoryStorage({ 'redoVelto.setupCache': '{broken' })), null);
  const kept = { version: 3, notice: 'n', entries: { workX: '1' } };
  assert.deepEqual(setup.cachedSetup(memoryStorage({ 'redoVelto.setupCache': JSON.stringify(kept) })), kept);
});
