import test from 'node:test';
import assert from 'node:assert/strict';
import * as settings from '../../src/settings.js';
import * as machine from '../../src/machine_state.js';

function memoryStorage(initial = {}) {
  const items = { ...initial };
  return {
    items,
    getItem: (k) => (k in items ? items[k] : null),
    setItem: (k, v) => {
      items[k] = String(v);
    },
  };
}

test('settings: defaults when nothing or something damaged is stored', () => {
  assert.deepEqual(settings.loadSettings(memoryStorage()), settings.DEFAULTS);
  const damaged = memoryStorage({ [settings.SETTINGS_KEY]: '{not json' });
  assert.deepEqual(settings.loadSettings(damaged), settings.DEFAULTS);
  const partly = memoryStorage({ [settings.SETTINGS_KEY]: JSON.stringify({ limitX: 500, limitY: -4 }) });
  assert.deepEqual(settings.loadSettings(partly), { ...settings.DEFAULTS, limitX: 500 });
});

test('settings: saved only when every field is valid, form text accepted', () => {
  const storage = memoryStorage();
  const form = { stepsPerMm: '78.74', stepDelayMs: '0', limitX: '2147483647', limitY: '10', limitZ: '0', stretchSteps: '2' };
  assert.deepEqual(settings.saveSettings(storage, form), []);
  assert.deepEqual(settings.loadSettings(storage), {
    ...settings.DEFAULTS, stepsPerMm: 78.74, stepDelayMs: 0, limitX: 2 ** 31 - 1, limitY: 10, limitZ: 0, stretchSteps: 2,
  });
  for (const [field, value, message] of [
    ['limitX', '2147483648', /outside 0 to 2147483647/],
    ['stepDelayMs', '10001', /outside 0 to 10000/],
    ['stretchSteps', '1', /outside 2/],
    ['limitY', '1.5', /not a whole number/],
    ['stepsPerMm', '', /not a number/],
    ['stepsPerMm', '0', /outside/],
    ['outSpindleOn', '3', /not one of none, 1, 2, 0/],
    ['dwellUnit', 'minutes', /not one of s, ms/],
    ['arcToleranceMm', '0', /outside/],
    ['stepsPerMmY', 'x', /not a number/],
  ]) {
    const before = { ...storage.items };
    const errors = settings.saveSettings(storage, { ...form, [field]: value });
    assert.equal(errors.length, 1, `${field}=${value}`);
    assert.match(errors[0], message);
    assert.deepEqual(storage.items, before, 'nothing stored');
  }
});

test('machine state: kept between loads; damaged or first load is unconfirmed at 0', () => {
  const storage = memoryStorage();
  assert.deepEqual(machine.loadMachineState(storage), {
    x: 0, y: 0, z: 0, line: 0, confirmed: false, startId: null, seen: null,
  });
  const kept = {
    x: 10, y: 20, z: 3, line: 41, confirmed: true, startId: '00000000000000ab',
    seen: { startId: '00000000000000ab', x: 10, y: 18, z: 3 },
  };
  machine.saveMachineState(storage, kept);
  assert.deepEqual(machine.loadMachineState(storage), kept);
  // A damaged start id or last answer is dropped, and a confirmation under no run is none.
  storage.setItem(machine.STATE_KEY, JSON.stringify({ ...kept, startId: 'AB', seen: { startId: 'x', x: 1, y: 1, z: 1 } }));
  assert.deepEqual(machine.loadMachineState(storage), { ...kept, confirmed: false, startId: null, seen: null });
  for (const bad of ['[1]', '{"x":-1,"y":0,"z":0,"line":0}', '{"x":1.5,"y":0,"z":0,"line":0}', 'nope']) {
    storage.setItem(machine.STATE_KEY, bad);
    assert.deepEqual(machine.loadMachineState(storage), machine.INITIAL, bad);
  }
});

test('settings: Y and Z steps per mm left empty are the same as X', () => {
  const storage = memoryStorage();
  assert.deepEqual(settings.saveSettings(storage, { stepsPerMm: '80', stepsPerMmY: '', stepsPerMmZ: '25' }), []);
  const loaded = settings.loadSettings(storage);
  assert.deepEqual(settings.axisScale(loaded), { x: 80, y: 80, z: 25 });
});
