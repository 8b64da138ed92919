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
    removeItem: (k) => {
      delete items[k];
    },
  };
}

test('settings this browser kept before: none, damaged, or each one kept and valid', () => {
  assert.equal(settings.loadSettings(memoryStorage()), null);
  for (const damaged of ['{not json', '7', 'null', '{"limitX":-4}']) {
    assert.equal(settings.loadSettings(memoryStorage({ [settings.SETTINGS_KEY]: damaged })), null, damaged);
  }
  const partly = memoryStorage({ [settings.SETTINGS_KEY]: JSON.stringify({ limitX: 500, limitY: -4, stepsPerMmY: null }) });
  assert.deepEqual(settings.loadSettings(partly), { limitX: 500, stepsPerMmY: null });
});

test('settings: checked field by field, form text accepted', () => {
  const form = { stepsPerMm: '78.74', stepDelayMs: '0', limitX: '2147483647', limitY: '10', limitZ: '0', stretchSteps: '2' };
  assert.deepEqual(settings.validateSettings(form), { errors: [], settings: {
    ...settings.DEFAULTS, stepsPerMm: 78.74, stepDelayMs: 0, limitX: 2 ** 31 - 1, limitY: 10, limitZ: 0, stretchSteps: 2,
  } });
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
    ['laserMode', 'yes', /not one of off, on/],
  ]) {
    const { settings: checked, errors } = settings.validateSettings({ ...form, [field]: value });
    assert.equal(errors.length, 1, `${field}=${value}`);
    assert.match(errors[0], message);
    assert.equal(checked[field], settings.DEFAULTS[field], 'the default stands in');
  }
});

test('settings: read from the program\'s entries, and the writes that make it hold others', () => {
  assert.deepEqual(settings.settingsFromEntries({}), { settings: settings.DEFAULTS, errors: [] });
  const entries = { stepsPerMm: '78.74', stepsPerMmZ: '25', workX: '5010', laserMode: 'on', someoneElses: 'kept' };
  const { settings: held, errors } = settings.settingsFromEntries(entries);
  assert.deepEqual(errors, []);
  assert.deepEqual(held, { ...settings.DEFAULTS, stepsPerMm: 78.74, stepsPerMmZ: 25, workX: 5010, laserMode: 'on' });
  // What the entries give needs no write; the defaults never written stay unwritten.
  assert.deepEqual(settings.changedEntries(entries, held), []);
  assert.deepEqual(settings.changedEntries({}, settings.DEFAULTS), []);
  assert.deepEqual(settings.changedEntries(entries, { ...held, workX: 0, workY: 5000, stepsPerMmZ: null }), [
    ['stepsPerMmZ', ''], // removed: as X again
    ['workX', '0'],
    ['workY', '5000'],
  ]);
  // A value the pages cannot use: the default stands in, said, and a write puts it right.
  const bad = settings.settingsFromEntries({ limitX: 'lots', stepDelayMs: '5.0' });
  assert.equal(bad.settings.limitX, settings.DEFAULTS.limitX);
  assert.equal(bad.errors.length, 1);
  assert.match(bad.errors[0], /X limit: "lots" is not a number/);
  assert.deepEqual(settings.changedEntries({ limitX: 'lots', stepDelayMs: '5.0' }, bad.settings), [
    ['stepDelayMs', '5'],
    ['limitX', '20000'],
  ]);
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
  const { settings: checked, errors } = settings.validateSettings({ stepsPerMm: '80', stepsPerMmY: '', stepsPerMmZ: '25' });
  assert.deepEqual(errors, []);
  assert.deepEqual(settings.axisScale(checked), { x: 80, y: 80, z: 25 });
});
