import test from 'node:test';
import assert from 'node:assert/strict';
import { workText, workToSteps, workUnit } from '../../src/work_units.js';

test('workUnit: the setting, or the program\'s units when it follows the program (mm before any)', () => {
  const cases = [
    ['program', null, 'mm'],
    ['program', 'inch', 'inch'],
    ['program', 'mm', 'mm'],
    ['mm', 'inch', 'mm'],
    ['inch', 'mm', 'inch'],
    ['inch', null, 'inch'],
  ];
  for (const [setting, program, unit] of cases) assert.equal(workUnit(setting, program), unit, `${setting}, ${program}`);
});

test('work coordinates to machine steps and back, from a work zero away from machine 0', () => {
  // [typed, zero steps, steps per mm, unit, machine steps, shown back]
  const cases = [
    [0, 10000, 100, 'mm', 10000, '0'],
    [5, 10000, 100, 'mm', 10500, '5'],
    [-12.34, 10000, 100, 'mm', 8766, '-12.34'],
    [0.1, 10000, 100, 'inch', 10254, '0.1'],
    [-0.5, 10000, 100, 'inch', 8730, '-0.5'],
    [1.25, 0, 80, 'mm', 100, '1.25'],
    [0.0004, 0, 100, 'mm', 0, '0'], // below half a step: the work zero itself
    [-0.004, 5, 100, 'mm', 5, '0'], // never "-0"
  ];
  for (const [typed, zero, perMm, unit, steps, shown] of cases) {
    const what = `${typed} ${unit} from ${zero}`;
    assert.equal(workToSteps(typed, zero, perMm, unit), steps, what);
    assert.equal(workText(steps, zero, perMm, unit), shown, what);
  }
  // A readout rounds to a micrometre, an inch's tenth of a thousandth.
  assert.equal(workText(10001, 10000, 3, 'mm'), '0.333');
  assert.equal(workText(1, 0, 100, 'inch'), '0.0004');
  assert.equal(workText(-1, 0, 1000, 'inch'), '0');
});
