import test from 'node:test';
import assert from 'node:assert/strict';
import * as routes from '../../src/routes.js';
import { parseState } from '../../src/state_watch.js';
import { boxLines, motionGuard, windowView } from '../../src/window_link.js';
import { createHoldToRun, RENEW_MS } from '../../src/hold_to_run.js';
import rules from '../support/program_rules.js';

// A state answer as the program builds it, with the box up and the window's link.
function answer({ linkOpen = true, box = null, inputCom = 'COM1', running = false, done = 0, planned = 0 } = {}) {
  const bytes = rules.stateAnswer({
    startId: '00000000000000a1',
    registers: { x: 0, previousX: 0, y: 0, previousY: 0, z: 0, lineNumber: 0, stepDelay: 0 },
    written: { x: 0, y: 0 },
    linkOpen,
    move: { running, done, planned },
    held: 0,
    box,
    holding: false,
    window: { inputCom, setCom: !linkOpen, stopCom: linkOpen },
  });
  const text = bytes.toString('latin1');
  return parseState(text.slice(text.indexOf('\r\n\r\n') + 4));
}

test('the state answer\'s box, hold and window are read, and malformed ones refused', () => {
  const step = { serial: 7, kind: 'step', caption: 'nDebug', text: '2', step: 3 };
  assert.deepEqual(answer({ box: step }).box, step);
  assert.deepEqual(answer().window, { inputCom: 'COM1', setCom: false, stopCom: true });
  const good = JSON.stringify({ ...answer({ box: step }) });
  for (const [what, bad] of [
    ['a serial number of 0', good.replace('"serial":7', '"serial":0')],
    ['an unknown kind', good.replace('"kind":"step"', '"kind":"popup"')],
    ['a step number that is text', good.replace('"step":3', '"step":"3"')],
    ['no hold', good.replace('"holding":false,', '')],
    ['a window without its port name', good.replace('"inputCom":"COM1",', '')],
    ['a button state that is no flag', good.replace('"setCom":false', '"setCom":0')],
  ]) {
    assert.equal(parseState(bad), null, what);
  }
});

test('a box reads as the window shows it, a step\'s with its number in the move', () => {
  const running = { running: true, done: 4, planned: 10 };
  assert.deepEqual(boxLines({ serial: 9, kind: 'step', caption: 'nDebug', text: '3', step: 5 }, running), {
    caption: 'nDebug',
    text: '3',
    detail: 'Step 5 of 10: Y one step down (C), once this box is closed',
  });
  assert.match(boxLines({ serial: 2, kind: 'link', caption: 'Nasol :(', text: 'Nu s-a putut conecta la port', step: 0 }, running).detail, /serial link/);
});

test('jog, go-to and Run are off while the program is silent or its link closed, each with its fix', () => {
  assert.equal(motionGuard(answer(), ''), null);
  const offline = motionGuard(null, 'COM3');
  assert.match(offline.reason, /does not answer/);
  assert.deepEqual(offline.fix, { label: 'Ask again', action: 'retry' });
  for (const [typed, window, label] of [
    ['', 'COM1', 'Open the link: COM1'],
    ['COM12', 'COM1', 'Open the link: COM12'],
    ['', 'COM4', 'Open the link: COM4'],
  ]) {
    const closed = motionGuard(answer({ linkOpen: false, inputCom: window }), typed);
    assert.match(closed.reason, /serial link is closed/);
    assert.deepEqual(closed.fix, { label, action: 'open-link' });
  }
});

test('the window\'s routes are built for the program\'s byte positions', () => {
  for (const [path, kind] of [
    [routes.closeBoxPath(412), 'close-box'],
    [routes.holdPath(31337), 'hold'],
    [routes.releasePath(31337), 'release'],
    [routes.openLinkPath('COM3'), 'open-link'],
    [routes.CLOSE_LINK_PATH, 'close-link'],
  ]) {
    assert.equal(rules.routeOf(rules.requestBytes(path)).kind, kind, path);
  }
  assert.equal(routes.closeBoxPath(412), '/k?412');
  assert.equal(routes.openLinkPath('C 1'), '/o?C%201');
  for (const bad of [() => routes.closeBoxPath(0), () => routes.holdPath(2 ** 32), () => routes.openLinkPath('COM123'), () => routes.openLinkPath('CÖM')]) {
    assert.throws(bad, RangeError);
  }
  assert.equal(routes.portNameProblem('COM99'), '');
  assert.match(routes.portNameProblem('COM100'), /at most 5/);
});

// A hold driven by hand: requests answer when the test says, timers run when it says.
function manualHold() {
  const sent = [];
  const timers = [];
  const changes = [];
  const pending = [];
  const hold = createHoldToRun({
    send(path) {
      sent.push(path);
      return new Promise((resolve, reject) => pending.push({ resolve, reject }));
    },
    onChange: (holding, why) => changes.push([holding, why]),
    setTimer: (run, ms) => timers.push({ run, ms }) && timers.length,
    clearTimer: (id) => (timers[id - 1] = null),
    newToken: (() => {
      let n = 40;
      return () => (n += 1);
    })(),
  });
  const flush = () => new Promise((r) => setImmediate(r));
  return { hold, sent, timers, changes, pending, flush };
}

test('while held, the lease is renewed after each answer; let go, one release, no more renewals', async () => {
  const h = manualHold();
  h.hold.start();
  h.hold.start(); // a second press while held is the same hold
  assert.deepEqual(h.sent, ['/g?41']);
  h.pending.shift().resolve();
  await h.flush();
  assert.equal(h.timers.at(-1).ms, RENEW_MS);
  h.timers.at(-1).run();
  assert.deepEqual(h.sent, ['/g?41', '/g?41']);
  h.hold.stop();
  assert.deepEqual(h.sent, ['/g?41', '/g?41', '/n?41']);
  h.pending.shift().resolve(); // the renewal in flight answers after the release: nothing follows
  await h.flush();
  assert.deepEqual(h.sent, ['/g?41', '/g?41', '/n?41']);
  assert.ok(h.timers.every((t) => t === null || t === h.timers[0]));
  h.hold.stop();
  assert.equal(h.sent.length, 3, 'one release per hold');
  h.hold.start();
  assert.equal(h.sent.at(-1), '/g?42', 'the next hold has a token of its own');
  assert.deepEqual(h.changes, [[true, ''], [false, 'let go'], [true, '']]);
});

test('a renewal that gets no answer ends the hold: the connection is lost', async () => {
  const h = manualHold();
  h.hold.start();
  h.pending.shift().reject(new TypeError('Failed to fetch'));
  await h.flush();
  assert.equal(h.hold.isHolding(), false);
  assert.deepEqual(h.sent, ['/g?41', '/n?41']);
  assert.match(h.changes.at(-1)[1], /connection is lost/);
});

test('windowView: the card pinned while any box is up, OK off while its close is on its way', () => {
  const step = { serial: 7, kind: 'step', caption: 'nDebug', text: '0', step: 2 };
  const link = { serial: 8, kind: 'link', caption: 'SUCCES!', text: 'SUCCES!', step: 0 };
  const cases = [
    { name: 'no answer', state: null, closing: 0, box: null, pinned: false, ok: true, hold: true, noBox: /^No answer from the program/, link: 'unknown (no answer)' },
    { name: 'no box up', state: answer(), closing: 0, box: null, pinned: false, ok: true, hold: false, noBox: /^No box is up/, link: 'open (COM1)' },
    { name: 'a step\'s box', state: answer({ box: step, running: true, done: 1, planned: 10 }), closing: 0, box: { kind: 'step', serial: 7, detail: 'Step 2 of 10: X one step up (B), once this box is closed' }, pinned: true, ok: false, hold: false },
    { name: 'its OK on its way', state: answer({ box: step, running: true, done: 1, planned: 10 }), closing: 7, box: { kind: 'step', serial: 7 }, pinned: true, ok: true, hold: false },
    { name: 'an older box\'s OK on its way', state: answer({ box: step, running: true, done: 1, planned: 10 }), closing: 6, box: { kind: 'step', serial: 7 }, pinned: true, ok: false, hold: false },
    { name: 'the link\'s result, link closed', state: answer({ box: link, linkOpen: false }), closing: 0, box: { kind: 'link', serial: 8, detail: 'The serial link, after ">"' }, pinned: true, ok: false, hold: false, link: 'closed' },
  ];
  for (const c of cases) {
    const view = windowView(c.state, c.closing);
    if (c.box) for (const [key, value] of Object.entries(c.box)) assert.equal(view.box[key], value, `${c.name}: ${key}`);
    else assert.equal(view.box, null, c.name);
    assert.equal(view.pinned, c.pinned, c.name);
    assert.equal(view.okDisabled, c.ok, c.name);
    assert.equal(view.holdDisabled, c.hold, c.name);
    if (c.noBox) assert.match(view.noBox, c.noBox, c.name);
    if (c.link) assert.equal(view.link, c.link, c.name);
  }
  assert.deepEqual([windowView(answer(), 0).openDisabled, windowView(answer(), 0).closeDisabled], [true, false]);
  assert.deepEqual([windowView(answer({ linkOpen: false }), 0).openDisabled, windowView(answer({ linkOpen: false }), 0).linkBad], [false, true]);
});
