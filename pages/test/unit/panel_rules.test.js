import test from 'node:test';
import assert from 'node:assert/strict';
import { alertView, confirmationAlert, controlsView, dryRunText, machineAfterAnswer, readoutPoint } from '../../src/panel_rules.js';
import { DEFAULTS } from '../../src/settings.js';

const START = '00000000000000a1';
const OTHER = '00000000000000b2';

// A state answer: the registers at x, y, z (the written position with them unless given).
function state({ x = 0, y = 0, z = 0, line = 0, wx = x, wy = y, linkOpen = true, running = false, held = 0, startId = START, ...kept } = {}) {
  return {
    startId,
    registers: { x, previousX: x, y, previousY: y, z, line, stepDelay: 5 },
    written: { x: wx, y: wy },
    linkOpen,
    move: { running, done: 0, planned: running ? 10 : 0 },
    held,
    setupVersion: 0,
    box: null,
    holding: false,
    window: { inputCom: 'COM3', setCom: !linkOpen, stopCom: linkOpen },
    confirmed: false,
    program: '',
    lastRun: null,
    ...kept, // confirmed, program, lastRun: what the program keeps across a restart
  };
}

const machine = (over = {}) => ({ x: 0, y: 0, z: 0, line: 0, confirmed: true, startId: START, seen: null, ...over });
const run = (over = {}) => ({ kind: 'move', count: 1, label: 'jog', startedAt: 0, answered: 0, paused: false, stopping: false, left: null, tick: 0, ...over });

// The panel's record: confirmed at 0, 0, 0, the program answering alike, nothing running.
function panel(over = {}) {
  return {
    answer: { state: state(), foreign: false, lagging: false },
    light: { state: 'ready', text: 'Ready' },
    machine: machine(),
    offer: null,
    keptOffered: true,
    run: null,
    setup: null,
    settings: { ...DEFAULTS },
    settingsWaiting: null,
    program: { checking: false, runnable: true, units: null },
    choices: { portName: null, jogSize: 10, keyboardJog: false },
    holding: false,
    alert: { text: '', setPosition: false },
    ...over,
  };
}

test('controlsView: which controls may be used, and what the lines above them say', () => {
  const cases = [
    { name: 'idle, confirmed, answering alike', p: panel(), canMove: true, run: true, setPosition: true, guard: null, warning: '' },
    { name: 'not confirmed', p: panel({ machine: machine({ confirmed: false }) }), canMove: false, run: false, setPosition: true, guard: null, warning: '' },
    {
      name: 'no answer',
      p: panel({ answer: null }),
      canMove: false, run: false, setPosition: true,
      guard: { text: 'Jog, go-to and Run are off. The program does not answer (Offline): nothing is known of its link or position.', fixLabel: 'Ask again', fixAction: 'retry' },
      warning: '',
    },
    {
      name: 'link closed: the window\'s port',
      p: panel({ answer: { state: state({ linkOpen: false }), foreign: false, lagging: false } }),
      canMove: false, run: false, setPosition: true,
      guard: { text: 'Jog, go-to and Run are off. The serial link is closed: steps would be shown in "nDebug" boxes, but no byte would reach the machine.', fixLabel: 'Open the link: COM3', fixAction: 'open-link' },
      warning: '',
    },
    {
      name: 'link closed: the port typed, trimmed',
      p: panel({ answer: { state: state({ linkOpen: false }), foreign: false, lagging: false }, choices: { portName: ' COM7 ', jogSize: 10, keyboardJog: false } }),
      canMove: false, run: false, setPosition: true,
      guard: { text: 'Jog, go-to and Run are off. The serial link is closed: steps would be shown in "nDebug" boxes, but no byte would reach the machine.', fixLabel: 'Open the link: COM7', fixAction: 'open-link' },
      warning: '',
    },
    {
      name: 'registers elsewhere',
      p: panel({ answer: { state: state({ x: 5 }), foreign: false, lagging: false } }),
      canMove: false, run: false, setPosition: true, guard: null,
      warning: 'Moves wait: the program\'s registers are at X 5, Y 0, Z 0, not at X 0, Y 0, Z 0 as the panel expected: another client moved the machine, or a request ended after its tab was closed. Nothing was sent.',
    },
    { name: 'a run goes on', p: panel({ run: run() }), canMove: false, run: false, setPosition: false, guard: null, warning: '' },
    { name: 'checking', p: panel({ program: { checking: true, runnable: true, units: null } }), canMove: true, run: false, setPosition: true, guard: null, warning: '' },
    { name: 'nothing runnable', p: panel({ program: { checking: false, runnable: false, units: null } }), canMove: true, run: false, setPosition: true, guard: null, warning: '' },
  ];
  for (const c of cases) {
    const view = controlsView(c.p);
    assert.equal(view.canMove, c.canMove, c.name);
    assert.equal(view.disabled.jog, !c.canMove, c.name);
    assert.equal(view.disabled.goto, !c.canMove, c.name);
    assert.equal(view.disabled.run, !c.run, c.name);
    assert.equal(view.disabled.setPosition, !c.setPosition, c.name);
    assert.deepEqual(view.guard, c.guard, c.name);
    assert.equal(view.warning, c.warning, c.name);
  }
  assert.equal(controlsView(panel({ program: { checking: true, runnable: true, units: null } })).disabled.check, true);
  assert.equal(controlsView(panel({ run: run() })).disabled.check, true);
  assert.equal(controlsView(panel({ run: run() })).disabled.programFile, true);
  assert.equal(controlsView(panel()).disabled.check, false);
});

test('controlsView: the warning stays hidden where the alert or the foreign move\'s line says it', () => {
  const moving = { state: state({ running: true }), foreign: true, lagging: false };
  assert.match(controlsView(panel({ answer: { ...moving, foreign: false } })).warning, /^Moves wait: a move is running/);
  assert.equal(controlsView(panel({ answer: { ...moving, foreign: false } })).warningHidden, false);
  assert.equal(controlsView(panel({ answer: moving })).warningHidden, true);
  assert.equal(controlsView(panel({ answer: { ...moving, foreign: false }, alert: { text: 'look', setPosition: false } })).warningHidden, true);
  assert.equal(controlsView(panel()).warningHidden, true); // nothing to say
});

test('controlsView: Pause, Resume and Stop follow the run', () => {
  const cases = [
    { name: 'idle', run: null, pause: [true, false], resume: true, stop: true },
    { name: 'running', run: run(), pause: [false, false], resume: true, stop: false },
    { name: 'paused', run: run({ paused: true }), pause: [false, true], resume: false, stop: false },
    { name: 'stopping', run: run({ stopping: true }), pause: [true, false], resume: true, stop: true },
  ];
  for (const c of cases) {
    const view = controlsView(panel({ run: c.run }));
    assert.deepEqual([view.disabled.pause, view.hidden.pause], c.pause, c.name);
    assert.equal(view.hidden.resume, c.resume, c.name);
    assert.equal(view.disabled.stop, c.stop, c.name);
    assert.equal(view.disabled.zero, Boolean(c.run), c.name);
  }
});

test('alertView and the first alert of a page load', () => {
  assert.deepEqual(alertView({ text: '', setPosition: false }), { text: '', hidden: true, setPositionHidden: true });
  assert.deepEqual(alertView({ text: 'Stop.', setPosition: true }), { text: 'Stop.', hidden: false, setPositionHidden: false });
  assert.equal(confirmationAlert(machine(), false), null);
  assert.equal(confirmationAlert(machine({ confirmed: false }), true), null);
  const first = confirmationAlert(machine({ confirmed: false }), false);
  assert.equal(first.setPosition, true);
  assert.match(first.text, /^Moves are blocked until the panel knows where the machine stands\./);
});

test('machineAfterAnswer: the program\'s position while idle, the panel\'s own during a run', () => {
  const now = { machine: machine({ x: 1, y: 2, line: 3 }), offer: null, keptOffered: true, running: false };
  const idle = machineAfterAnswer(now, state({ x: 40, y: 50, z: 6, line: 9 }), []);
  assert.deepEqual([idle.machine.x, idle.machine.y, idle.machine.z, idle.machine.line], [40, 50, 6, 9]);
  assert.deepEqual(idle.machine.seen, { startId: START, x: 40, y: 50, z: 6 });
  assert.equal(idle.machine.confirmed, true);
  assert.equal(idle.alert, null);
  const running = machineAfterAnswer({ ...now, running: true }, state({ x: 40, y: 50 }), []);
  assert.deepEqual([running.machine.x, running.machine.y, running.machine.line], [1, 2, 3]);
  assert.deepEqual(running.machine.seen, { startId: START, x: 40, y: 50, z: 0 });
  assert.equal(now.machine.x, 1, 'the record handed in is left as it was');
});

const lastRun = (ended) => ({ written: { x: 30, y: 20 }, z: 4, line: 7, program: '', ended });

test('machineAfterAnswer: a restart undoes the confirmation once and offers the point the program saved', () => {
  const now = { machine: machine(), offer: { x: 9, y: 9, z: 9 }, keptOffered: true, running: false };
  const restartEvent = [{ kind: 'restart', text: '' }];
  const cases = [
    { name: 'saved as it quit', lastRun: lastRun('quit'), events: restartEvent, offer: { x: 30, y: 20, z: 4 }, text: /saved as it quit \(X 30, Y 20, Z 4\): check the machine/, note: null },
    { name: 'an end the program did not see', lastRun: lastRun('unknown'), events: [], offer: { x: 30, y: 20, z: 4 }, text: /last saved \(X 30, Y 20, Z 4\), but its last run did not end cleanly/, note: 'program restarted since the position was confirmed' },
    { name: 'no record kept', lastRun: null, events: [], offer: null, text: /keeps no position from an earlier run/, note: 'program restarted since the position was confirmed' },
  ];
  for (const c of cases) {
    const after = machineAfterAnswer(now, state({ startId: OTHER, lastRun: c.lastRun }), c.events);
    assert.equal(after.machine.confirmed, false, c.name);
    assert.equal(after.machine.startId, null, c.name);
    assert.deepEqual(after.offer, c.offer, c.name);
    assert.equal(after.note, c.note, c.name);
    assert.equal(after.alert.setPosition, true, c.name);
    assert.match(after.alert.text, /^The program was restarted: its registers are back at 0\. Moves are blocked/, c.name);
    assert.match(after.alert.text, c.text, c.name);
  }
  // Once: with no start id confirmed, the next answer of the new start changes nothing more.
  const once = machineAfterAnswer({ ...now, machine: machine({ confirmed: false, startId: null }) }, state({ startId: OTHER, lastRun: lastRun('quit') }), []);
  assert.equal(once.alert, null);
  assert.deepEqual(once.offer, now.offer);
});

test('machineAfterAnswer: a page load that knows no confirmation offers the saved point once', () => {
  const fresh = { machine: machine({ confirmed: false, startId: null }), offer: null, keptOffered: false, running: false };
  const first = machineAfterAnswer(fresh, state({ lastRun: lastRun('quit') }), []);
  assert.deepEqual(first.offer, { x: 30, y: 20, z: 4 });
  assert.equal(first.keptOffered, true);
  assert.match(first.alert.text, /^Moves are blocked until you confirm where the machine stands\. Set position holds the position the program saved/);
  assert.equal(first.machine.confirmed, false);
  // Neither during a run, nor once offered (the fields may hold what the operator types).
  assert.equal(machineAfterAnswer({ ...fresh, running: true }, state({ lastRun: lastRun('quit') }), []).alert, null);
  assert.equal(machineAfterAnswer({ ...fresh, keptOffered: true }, state({ lastRun: lastRun('quit') }), []).alert, null);
  // A confirmation withdrawn under this start (a failed request) is not offered around.
  const withdrawn = machineAfterAnswer({ ...fresh, machine: machine({ confirmed: false }) }, state({ lastRun: lastRun('quit') }), []);
  assert.equal(withdrawn.alert, null);
});

test('machineAfterAnswer: a Set position the program took, from any browser, confirms the position here', () => {
  const confirmedThere = state({ x: 30, y: 20, confirmed: true, lastRun: lastRun('unknown') });
  const cases = [
    { name: 'a page load with no confirmation', machine: machine({ confirmed: false, startId: null }), keptOffered: false, confirms: true },
    { name: 'after a restart seen here', machine: machine(), keptOffered: true, startId: OTHER, confirms: true },
    { name: 'withdrawn here after a failed request', machine: machine({ confirmed: false }), keptOffered: true, confirms: false },
  ];
  for (const c of cases) {
    const answer = { ...confirmedThere, startId: c.startId || START };
    const after = machineAfterAnswer({ machine: c.machine, offer: { x: 1, y: 1, z: 1 }, keptOffered: c.keptOffered, running: false }, answer, []);
    assert.equal(after.machine.confirmed, c.confirms, c.name);
    if (!c.confirms) continue;
    assert.equal(after.machine.startId, answer.startId, c.name);
    assert.equal(after.offer, null, c.name);
    assert.deepEqual(after.alert, { text: '', setPosition: false }, c.name);
    assert.match(after.note, /position confirmed: the program has taken a Set position/, c.name);
  }
  // Not while registers and written position differ, nor during a run.
  const lag = { ...confirmedThere, written: { x: 29, y: 20 } };
  assert.equal(machineAfterAnswer({ machine: machine({ confirmed: false, startId: null }), offer: null, keptOffered: true, running: false }, lag, []).machine.confirmed, false);
  assert.equal(machineAfterAnswer({ machine: machine({ confirmed: false, startId: null }), offer: null, keptOffered: true, running: true }, confirmedThere, []).machine.confirmed, false);
});

test('machineAfterAnswer: a lag offers the written position and asks for Set position', () => {
  const lagging = state({ x: 100, wx: 60 });
  const now = { machine: machine(), offer: null, keptOffered: true, running: false };
  const after = machineAfterAnswer(now, lagging, [{ kind: 'lag', text: '' }]);
  assert.deepEqual(after.offer, { x: 60, y: 0, z: 0 });
  assert.match(after.alert.text, /differ by X 40 steps.*Set position holds the written position\.$/);
  // Only when the lag is new (its event), and never during the panel's own run.
  assert.equal(machineAfterAnswer(now, lagging, []).alert, null);
  assert.equal(machineAfterAnswer({ ...now, running: true }, lagging, [{ kind: 'lag', text: '' }]).alert, null);
});

test('readoutPoint: X and Y where the written bytes have put the machine, not a move\'s target', () => {
  // The panel's own position is at X 100, Y 200, Z 7 (an answered request of its run, or the
  // program's registers as the last idle answer gave them).
  const own = machine({ x: 100, y: 200, z: 7 });
  const answer = (over, foreign = false) => ({ state: state(over), foreign, lagging: false });
  const cases = [
    { name: 'no answer: the last known', answer: null, run: null, at: [100, 200] },
    { name: 'idle, registers and written agree', answer: answer({ x: 100, y: 200 }), run: null, at: [100, 200] },
    { name: 'another client\'s move: written, not its target', answer: answer({ x: 137, y: 200, wx: 133, running: true }, true), run: null, at: [133, 200] },
    { name: 'another client\'s moves waiting behind one', answer: answer({ x: 137, y: 210, wx: 137, wy: 204, held: 1 }, true), run: null, at: [137, 204] },
    { name: 'this browser\'s own move', answer: answer({ x: 150, y: 200, wx: 120, running: true }), run: run(), at: [120, 200] },
    { name: 'a dry run with the link closed: no byte written', answer: answer({ x: 150, y: 260, wx: 100, wy: 200, running: true, linkOpen: false }), run: null, at: [100, 200] },
    { name: 'idle after steps shown with the link closed', answer: answer({ x: 150, y: 200, wx: 100, linkOpen: false }), run: null, at: [100, 200] },
    { name: 'idle after steps the device did not take', answer: answer({ x: 150, y: 200, wx: 110 }), run: null, at: [110, 200] },
    // Between two requests of its run, the answer before the last request's may still be the
    // latest: the panel's own point is the newer one.
    { name: 'own run, the answer older than the request answered', answer: answer({ x: 90, y: 200 }), run: run(), at: [100, 200] },
  ];
  for (const c of cases) {
    const at = readoutPoint(panel({ machine: own, answer: c.answer, run: c.run }));
    assert.deepEqual(at, { x: c.at[0], y: c.at[1], z: 7 }, c.name);
  }
});

test('controlsView: Stop is offered whenever the program runs or holds a move, from any page', () => {
  const cases = [
    { name: 'nothing runs', run: null, s: state(), stop: true },
    { name: 'another page\'s move runs', run: null, s: state({ running: true }), stop: false },
    { name: 'moves are held between turns', run: null, s: state({ held: 2 }), stop: false },
    { name: 'no answer yet', run: null, s: null, stop: true },
    { name: 'this page\'s run, stopping', run: run({ stopping: true }), s: state({ running: true }), stop: true },
  ];
  for (const c of cases) {
    const view = controlsView(panel({ run: c.run, answer: c.s && { state: c.s, foreign: !c.run, lagging: false } }));
    assert.equal(view.disabled.stop, c.stop, c.name);
    assert.equal(view.disabled.pause, !c.run || c.run.stopping, `${c.name}: Pause is the running page's own`);
  }
});

test('dryRunText: said only while a move runs with the link closed', () => {
  assert.equal(dryRunText(state({ running: true, linkOpen: false })), 'dry run: the link is closed, no byte is written');
  assert.equal(dryRunText(state({ running: true, linkOpen: true })), '');
  assert.equal(dryRunText(state({ running: false, linkOpen: false })), '');
  assert.equal(dryRunText(null), '');
});
