import test from 'node:test';
import assert from 'node:assert/strict';
import { confirmedByProgram, keptOffer, keptPositionText, lastRunOf, lineIsOf, programPath } from '../../src/kept_position.js';
import { programHash } from '../../src/program_store.js';

const HASH = programHash('G1 X10\nM30');
const last = (more = {}) => ({ written: { x: 1294, y: 1131 }, z: 4, line: 14, program: HASH, ended: 'quit', ...more });
const state = (more = {}) => ({
  startId: 'bbbbbbbbbbbbbbbb',
  registers: { x: 0, previousX: 0, y: 0, previousY: 0, z: 0, line: 0, stepDelay: 0 },
  written: { x: 0, y: 0 },
  confirmed: false,
  program: '',
  lastRun: last(),
  ...more,
});

test('Set position offers the program\'s saved point, or none, never 0, 0 by default', () => {
  assert.deepEqual(keptOffer(state()), { x: 1294, y: 1131, z: 4 });
  for (const [name, lastRun] of [
    ['a first run', null],
    ['no lastRun at all', undefined],
    ['a coordinate out of range', last({ written: { x: -1, y: 0 } })],
    ['an end the panel does not know', last({ ended: 'crash' })],
    ['a program that is no hash', last({ program: 'xyz' })],
  ]) {
    assert.equal(keptOffer(state({ lastRun })), null, name);
    assert.equal(lastRunOf(state({ lastRun })), null, name);
  }
});

test('the text names the saved point and warns when the last run did not end as the program quit', () => {
  const clean = keptPositionText(state());
  assert.match(clean, /saved as it quit \(X 1294, Y 1131, Z 4\)/);
  assert.doesNotMatch(clean, /closely/);
  const unknown = keptPositionText(state({ lastRun: last({ ended: 'unknown' }) }));
  assert.match(unknown, /last saved \(X 1294, Y 1131, Z 4\), but its last run did not end cleanly/);
  assert.match(unknown, /Check the machine closely/);
  assert.match(keptPositionText(state({ lastRun: null })), /keeps no position/);
});

test('another browser\'s Set position confirms here only when this browser has not withdrawn it', () => {
  const set = state({ confirmed: true, registers: { ...state().registers, x: 7, y: 9 }, written: { x: 7, y: 9 } });
  assert.equal(confirmedByProgram(set, { confirmed: false, startId: null }), true);
  assert.equal(confirmedByProgram(set, { confirmed: true, startId: set.startId }), false, 'confirmed already');
  assert.equal(confirmedByProgram(set, { confirmed: false, startId: set.startId }), false, 'withdrawn after a failure');
  assert.equal(confirmedByProgram(state(), { confirmed: false, startId: null }), false, 'not taken since the start');
  const lag = { ...set, written: { x: 6, y: 9 } };
  assert.equal(confirmedByProgram(lag, { confirmed: false, startId: null }), false, 'a lag');
});

test('the line is of the loaded program only when the program keeps its hash', () => {
  assert.equal(lineIsOf(state({ program: HASH }), HASH), true);
  assert.equal(lineIsOf(state({ program: HASH }), programHash('G1 X11\nM30')), false, 'another program');
  assert.equal(lineIsOf(state({ program: '' }), HASH), false, 'no run named since the start');
  const { program, ...older } = state();
  assert.equal(program, '');
  assert.equal(lineIsOf(older, HASH), true, 'a program that keeps no identity does not say');
  assert.equal(programPath(HASH), `/i?${HASH}`);
  assert.throws(() => programPath('ABC'), RangeError);
});
