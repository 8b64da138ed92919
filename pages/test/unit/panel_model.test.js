import test from 'node:test';
import assert from 'node:assert/strict';
import { STATE_KEY } from '../../src/machine_state.js';
import { createPanelModel } from '../../src/panel_model.js';
import { DEFAULTS } from '../../src/settings.js';
import { createStore } from '../../src/store.js';

const START = '00000000000000a1';

function memoryStorage(initial = {}) {
  const items = { ...initial };
  return { getItem: (k) => (k in items ? items[k] : null), setItem: (k, v) => (items[k] = String(v)), items };
}

const run = { kind: 'move', count: 1, label: 'jog', startedAt: 0, answered: 0, paused: false, stopping: false, left: null, tick: 0 };
const kept = (storage) => JSON.parse(storage.items[STATE_KEY]);

test('the store: each change a new record over the old, heard by every listener until it leaves', () => {
  const store = createStore({ a: 1, b: 2 });
  const heard = [];
  const leave = store.subscribe((record, before) => heard.push([record, before]));
  const first = store.get();
  store.set({ a: 3 });
  assert.deepEqual(store.get(), { a: 3, b: 2 });
  assert.deepEqual(first, { a: 1, b: 2 }, 'the record before is left as it was');
  assert.deepEqual(heard, [[{ a: 3, b: 2 }, { a: 1, b: 2 }]]);
  leave();
  store.set({ b: 4 });
  assert.equal(heard.length, 1);
});

test('the store: a change a listener makes is what the listeners after it are handed', () => {
  const store = createStore({ settings: 1, runnable: true });
  const seen = [];
  store.subscribe((record, before) => {
    if (record.settings !== before.settings) store.set({ runnable: false }); // a check made with the old settings goes
  });
  store.subscribe((record) => seen.push(record.runnable));
  store.set({ settings: 2 });
  assert.deepEqual(seen, [false, false]);
  assert.deepEqual(store.get(), { settings: 2, runnable: false });
});

test('the model keeps the machine record in storage on every change of it, and only then', () => {
  const storage = memoryStorage();
  const model = createPanelModel({ storage });
  assert.equal(storage.items[STATE_KEY], undefined);
  model.moveMachine({ x: 5, y: 6, z: 1 });
  assert.deepEqual([kept(storage).x, kept(storage).y, kept(storage).z], [5, 6, 1]);
  model.confirmPosition({ x: 9, y: 8, z: 0 }, START);
  assert.deepEqual(kept(storage), { x: 9, y: 8, z: 0, line: 0, confirmed: true, startId: START, seen: null });
  model.unconfirm();
  assert.equal(kept(storage).confirmed, false);
  // The next page load starts from it.
  assert.deepEqual(createPanelModel({ storage }).get().machine, { x: 9, y: 8, z: 0, line: 0, confirmed: false, startId: START, seen: null });
  // A page that moves nothing reads it and keeps nothing.
  const reader = createPanelModel({ storage, keepsMachine: false });
  reader.moveMachine({ x: 1, y: 1, z: 1 });
  assert.equal(kept(storage).x, 9);
});

test('Set position\'s offer: the written position until the position is confirmed', () => {
  const model = createPanelModel({ storage: memoryStorage() });
  model.offerWritten({ written: { x: 12, y: 13 }, registers: { z: 2 } });
  assert.deepEqual(model.get().offer, { x: 12, y: 13, z: 2 });
  model.confirmPosition({ x: 12, y: 13, z: 2 }, START);
  assert.equal(model.get().offer, null);
});

test('settings read during a run wait for its end; the same settings again change nothing', () => {
  const model = createPanelModel({ storage: memoryStorage() });
  const fresh = { ...DEFAULTS, stepsPerMm: 40 };
  const heard = [];
  model.subscribe((p) => heard.push([p.setup && p.setup.stepsPerMm, p.settings.stepsPerMm]));
  model.takeSetup(fresh);
  assert.deepEqual(heard, [[40, 40]], 'the views hear of the setup and its settings at once');
  assert.equal(model.get().settings.stepsPerMm, 40);
  const applied = model.get().settings;
  model.takeSetup({ ...fresh });
  assert.equal(model.get().settings, applied, 'equal settings keep the record the views hold');
  assert.deepEqual(model.get().setup, fresh, 'the setup as read is there either way');

  model.startRun(run);
  model.takeSetup({ ...DEFAULTS, stepsPerMm: 80 });
  assert.equal(model.get().settings.stepsPerMm, 40, 'the run keeps the settings it was planned with');
  assert.equal(model.get().setup.stepsPerMm, 80);
  model.endRun();
  assert.equal(model.get().settings.stepsPerMm, 40);
  model.applyWaitingSettings();
  assert.equal(model.get().settings.stepsPerMm, 80);
  assert.equal(model.get().settingsWaiting, null);
});

test('the run: changed through the model only, a change after its end dropped', () => {
  const model = createPanelModel({ storage: memoryStorage() });
  const heard = [];
  model.subscribe((p) => heard.push(p.run && p.run.answered));
  model.updateRun({ answered: 1 });
  assert.equal(model.get().run, null, 'no run: nothing to change');
  model.startRun(run);
  model.updateRun({ answered: 1 });
  model.endRun();
  model.updateRun({ answered: 2 });
  assert.deepEqual(heard, [0, 1, null]);
  assert.equal(run.answered, 0, 'the record handed in is left as it was');
});

test('takeAnswer: the answer held, the machine the program\'s, a restart\'s alert shown and logged', () => {
  const storage = memoryStorage({
    [STATE_KEY]: JSON.stringify({ x: 3, y: 4, z: 0, line: 0, confirmed: true, startId: START, seen: null }),
  });
  const logged = [];
  const model = createPanelModel({ storage, log: (kind, text) => logged.push(`${kind} ${text}`) });
  const state = (startId, x) => ({
    startId, registers: { x, previousX: x, y: 4, previousY: 4, z: 0, line: 2, stepDelay: 5 }, written: { x, y: 4 },
    linkOpen: true, move: { running: false, done: 0, planned: 0 }, held: 0, box: null, holding: false,
    window: { inputCom: 'COM1', setCom: false, stopCom: true },
    confirmed: false, program: '', lastRun: { written: { x: 3, y: 4 }, z: 0, line: 2, program: '', ended: 'quit' },
  });
  const seen = (s) => ({ state: s, ownMove: false, foreign: false, lagging: false });
  model.takeAnswer(seen(state(START, 3)), []);
  assert.equal(model.get().answer.state.startId, START);
  assert.equal(model.get().machine.line, 2);
  assert.equal(model.get().alert.text, '');
  model.takeAnswer(seen(state('00000000000000b2', 0)), []);
  assert.equal(model.get().machine.confirmed, false);
  assert.deepEqual(model.get().offer, { x: 3, y: 4, z: 0 });
  assert.match(model.get().alert.text, /^The program was restarted/);
  assert.equal(model.get().keptOffered, true);
  assert.deepEqual(logged, ['- program restarted since the position was confirmed']);
  assert.equal(kept(storage).confirmed, false);
  model.noAnswer();
  assert.equal(model.get().answer, null);
});
