import test from 'node:test';
import assert from 'node:assert/strict';
import * as watch from '../../src/state_watch.js';
import rules from '../support/program_rules.js';

// An answer as the program builds it (the stand-in writes the same fixed format).
function answer({ x = 0, y = 0, z = 0, line = 0, wx = x, wy = y, linkOpen = true, running = false, done = 0, planned = 0, held = 0, startId = '00000000000000a1' } = {}) {
  const bytes = rules.stateAnswer({
    startId,
    registers: { x, previousX: x, y, previousY: y, z, lineNumber: line, stepDelay: 5 },
    written: { x: wx, y: wy },
    linkOpen,
    move: { running, done, planned },
    held,
    setupVersion: 0,
  });
  const text = bytes.toString('latin1');
  return watch.parseState(text.slice(text.indexOf('\r\n\r\n') + 4));
}

test('parseState takes the program\'s answer and nothing malformed', () => {
  const sample =
    '{"startId":"9f2c4e81d07a3b65","registers":{"x":120,"previousX":120,"y":40,"previousY":40,"z":7,"line":3,"stepDelay":20},' +
    '"written":{"x":120,"y":40},"linkOpen":true,"move":{"running":false,"done":160,"planned":160},"held":0,' +
    '"box":null,"holding":false,"window":{"inputCom":"COM1","setCom":false,"stopCom":true}}\n';
  const s = watch.parseState(sample);
  assert.equal(s.registers.x, 120);
  assert.equal(s.startId, '9f2c4e81d07a3b65');
  for (const bad of [
    'gata',
    sample.replace('"9f2c4e81d07a3b65"', '12'),
    sample.replace('"x":120,"previousX"', '"x":-1,"previousX"'),
    sample.replace('"x":120,"previousX"', '"x":4294967296,"previousX"'),
    sample.replace('"linkOpen":true', '"linkOpen":1'),
    sample.replace(',"held":0', ''),
  ]) {
    assert.equal(watch.parseState(bad), null, bad);
  }
});

test('lagText says by how much and why the written position lags', () => {
  assert.equal(watch.lagText(answer({ x: 5, y: 5 })), '');
  const closed = watch.lagText(answer({ x: 1210, y: 900, wx: 1200, linkOpen: false }));
  assert.match(closed, /X 1210, Y 900\) and .*\(X 1200, Y 900\) differ by X 10 steps: the serial link is closed/);
  // Below 0 the written position wraps; the difference is still the short way round.
  const wrapped = watch.lagText(answer({ x: 2, y: 0, wx: 2 ** 32 - 3, wy: 1 }));
  assert.match(wrapped, /differ by X 5 steps, Y 1 steps: steps were shown while the serial link was closed/);
});

test('observe logs a restart, the link, a foreign move and a lag once each', () => {
  const kinds = (r) => r.events.map((e) => e.kind);
  let r = watch.observe(null, answer({ x: 5, y: 5 }), false);
  assert.deepEqual(kinds(r), []);
  const cases = [
    ['the same again', answer({ x: 5, y: 5 }), false, []],
    ['our own move out', answer({ x: 9, y: 5, running: true, planned: 4 }), true, []],
    ['our move done', answer({ x: 9, y: 5 }), false, []],
    ['link closed', answer({ x: 9, y: 5, linkOpen: false }), false, ['link-closed']],
    ['link opened', answer({ x: 9, y: 5 }), false, ['link-opened']],
    ['a foreign move running', answer({ x: 20, y: 5, wx: 11, running: true, done: 2, planned: 11 }), false, ['foreign-move']],
    ['still running, the bytes behind the target: no lag', answer({ x: 20, y: 5, wx: 15, running: true, done: 6, planned: 11 }), false, []],
    ['it ended', answer({ x: 20, y: 5 }), false, []],
    ['registers changed between two polls', answer({ x: 30, y: 5, line: 7 }), false, ['foreign-move']],
    ['steps shown with the link closed', answer({ x: 40, y: 5, wx: 30, line: 8, linkOpen: false }), true, ['link-closed', 'lag']],
    ['the lag stays: no new entry', answer({ x: 40, y: 5, wx: 30, line: 8, linkOpen: false }), false, []],
    ['restarted', answer({ startId: '00000000000000b2' }), false, ['restart']],
  ];
  for (const [name, state, own, expected] of cases) {
    r = watch.observe(r.seen, state, own);
    assert.deepEqual(kinds(r), expected, name);
  }
  assert.match(r.events[0].text, /a1 → 0+b2/);
});

test('moveBlocker lets a move go only from where the registers stand, under the confirmed run', () => {
  const here = { x: 10, y: 20, z: 0 };
  const id = '00000000000000a1';
  assert.equal(watch.moveBlocker(answer({ x: 10, y: 20 }), here, id), '');
  for (const [name, state, expected] of [
    ['no answer', null, /no state answer/],
    ['restarted', answer({ startId: '00000000000000b2' }), /restarted since the position was confirmed/],
    ['another client moved it', answer({ x: 15, y: 20 }), /registers are at X 15, Y 20, Z 0, not at X 10, Y 20, Z 0/],
    ['a move runs', answer({ x: 10, y: 20, running: true, done: 1, planned: 3 }), /a move is running \(1 of 3 steps\)/],
    ['moves are held', answer({ x: 10, y: 20, held: 2 }), /2 more waiting/],
    ['the serial link is closed', answer({ x: 10, y: 20, linkOpen: false }), /serial link is closed.*Open the link first/],
    ['the written position lags', answer({ x: 10, y: 20, wx: 4 }), /differ by X 6 steps.*Set position/],
  ]) {
    assert.match(watch.moveBlocker(state, here, id), expected, name);
  }
});

// The stand-in answers with the program's bytes (the same row is in the native state answer test).
test('the stand-in\'s state answer is the program\'s, byte for byte', () => {
  const body =
    '{"startId":"0000000000000001","registers":{"x":120,"previousX":120,"y":40,"previousY":40,' +
    '"z":7,"line":3,"stepDelay":20},"written":{"x":120,"y":40},"linkOpen":true,' +
    '"move":{"running":false,"done":160,"planned":160,"stopped":false},"held":0,"setupVersion":7,"box":null,' +
    '"holding":false,"window":{"inputCom":"","setCom":false,"stopCom":false},"confirmed":true,' +
    '"program":"0123456789abcdef","lastRun":{"written":{"x":1294,"y":1131},"z":5,"line":14,' +
    '"program":"fedcba9876543210","ended":"unknown"}}\n';
  const bytes = rules.stateAnswer({
    startId: '0000000000000001',
    registers: { x: 120, previousX: 120, y: 40, previousY: 40, z: 7, lineNumber: 3, stepDelay: 20 },
    written: { x: 120, y: 40 },
    linkOpen: true,
    move: { running: false, done: 160, planned: 160 },
    held: 0,
    setupVersion: 7,
    box: null,
    holding: false,
    window: { inputCom: '', setCom: false, stopCom: false },
    confirmed: true,
    program: '0123456789abcdef',
    lastRun: { written: { x: 1294, y: 1131 }, z: 5, line: 14, program: 'fedcba9876543210', ended: 'unknown' },
  });
  assert.equal(
    bytes.toString('latin1'),
    'HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: ' +
      `${body.length}\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n${body}`,
  );
});
