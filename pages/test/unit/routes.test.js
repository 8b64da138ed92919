import test from 'node:test';
import assert from 'node:assert/strict';
import * as routes from '../../src/routes.js';
import { MAX_LINE } from '../../src/constants.js';
import { jogLine } from '../../src/machine_state.js';
import rules from '../support/program_rules.js';

// What the program's parser makes of a path the pages send.
function registersAfter(path, before = rules.newRegisters()) {
  const registers = { ...before };
  const whole = rules.parseMotion(rules.requestBytes(path), registers);
  assert.ok(whole, 'the request line ends in \\r');
  return registers;
}

test('motion requests read back as the numbers sent, each closed by "&"', () => {
  const before = { ...rules.newRegisters(), x: 77, y: 88 };
  for (const request of [
    { line: 3, delayMs: 20, x: 120, y: 40, z: 7 },
    { line: 2 ** 31 - 1, delayMs: 10000, x: 2 ** 31 - 1, y: 0, z: 2 ** 31 - 1 },
    { line: 1, delayMs: 0, x: 0, y: 1, z: 0 },
  ]) {
    const path = routes.motionPath(request);
    assert.match(path, /^\/s\?e=\d+&p=\d+&X\d+&Y\d+&Z\d+&$/);
    const r = registersAfter(path, before);
    assert.deepEqual(
      [r.lineNumber, r.stepDelay, r.x, r.y, r.z, r.previousX, r.previousY],
      [request.line, request.delayMs, request.x, request.y, request.z, 77, 88],
    );
  }
});

test('set position is a line 0 request with X, Y, Z and no pause', () => {
  const path = routes.setPositionPath({ x: 5, y: 6, z: 7 });
  assert.equal(path, '/s?e=0&X5&Y6&Z7&');
  const r = registersAfter(path, { ...rules.newRegisters(), stepDelay: 9, lineNumber: 4 });
  assert.deepEqual([r.lineNumber, r.x, r.y, r.z, r.stepDelay], [0, 5, 6, 7, 9]);
});

test('motion paths refuse what the program would misread', () => {
  for (const bad of [{ x: -1 }, { x: 1.5 }, { y: 2 ** 31 }, { z: NaN }, { line: -3 }, { delayMs: 10001 }]) {
    assert.throws(() => routes.motionPath({ line: 1, ...bad }), RangeError, JSON.stringify(bad));
  }
});

test('every path the pages send takes the intended route by bytes 5, 6 and 9', () => {
  const cases = [
    [routes.PANEL_PATH, 'panel', 'a'],
    [routes.SETTINGS_PATH, 'settings', 'c'],
    [routes.STATE_PATH, 'state', null],
    [routes.SETUP_PATH, 'setup', null],
    [routes.setupWritePath('V', '1'), 'setup-write', null], // byte 9 "V" chooses no page here
    [routes.motionPath({ line: 9, delayMs: 5, x: 1, y: 2, z: 3 }), 'motion', null],
    [routes.setPositionPath({ x: 0, y: 0, z: 0 }), 'motion', null],
    ...routes.PORT_OUTPUTS.map((o) => [o.path, 'port', null]),
  ];
  for (const [path, kind, page] of cases) {
    const route = rules.routeOf(rules.requestBytes(path));
    assert.equal(route.kind, kind, path);
    assert.equal(route.page, page, path);
  }
  assert.deepEqual(
    routes.PORT_OUTPUTS.map((o) => rules.routeOf(rules.requestBytes(routes.portOutputPath(o.value))).portValue),
    [1, 2, 0],
  );
  // A line number starting with V is impossible, but check byte 9 of every motion line number.
  for (const line of [1, 10, 999999999, 2 ** 31 - 1]) {
    assert.notEqual(rules.requestBytes(routes.motionPath({ line }))[9], 0x56);
  }
});

test('a setup write carries its key and value as the program reads them, within its bounds', () => {
  const everyPrintable = Array.from({ length: 95 }, (_, i) => String.fromCharCode(32 + i)).join('');
  for (const [key, value] of [
    ['workX', '5010'],
    ['a.B_9-z', ''],
    ['k'.repeat(32), everyPrintable.slice(0, 64)],
    ['note', everyPrintable.slice(31, 95)],
  ]) {
    const setup = rules.newSetup();
    const outcome = rules.setupWrite(rules.requestBytes(routes.setupWritePath(key, value)), setup);
    assert.deepEqual(outcome, { status: 200, reason: '' }, `${key}=${value}`);
    assert.equal(setup.entries[key], value === '' ? undefined : value, key);
  }
  for (const [key, value] of [
    ['', '1'],
    ['k'.repeat(33), '1'],
    ['work X', '1'],
    ['a=b', '1'],
    ['workX', '1'.repeat(65)],
    ['workX', 'a\nb'],
    ['workX', 'é'],
  ]) {
    assert.throws(() => routes.setupWritePath(key, value), RangeError, `${key}=${value}`);
  }
});

test('jogLine keeps the line the register holds and never gives 0', () => {
  assert.deepEqual([0, 1, 41, MAX_LINE, MAX_LINE + 1].map(jogLine), [1, 1, 41, MAX_LINE, 1]);
});
