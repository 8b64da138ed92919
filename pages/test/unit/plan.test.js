'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { checkProgram, programJobs, moveJobs } = require('../../src/plan.js');
const { DEFAULTS } = require('../../src/settings.js');

const SETTINGS = { ...DEFAULTS, stepsPerMm: 10, limitX: 1000, limitY: 1000, limitZ: 100, stretchSteps: 10, stepDelayMs: 4 };
const ORIGIN = { x: 0, y: 0, z: 0 };
// Lines: 1 units, 2 to (100, 0), 3 a comment, 4 to (100, 50), 5 back to 0 (G0), 6 program end.
const PROGRAM = 'G21 G90\nG1 X10 F60\n(corner)\nY5\nG0 X0 Y0\nM30';

test('checkProgram counts the steps and finds the points outside the limits', () => {
  const program = checkProgram(PROGRAM, SETTINGS, ORIGIN);
  assert.equal(program.totalLines, 6);
  assert.equal(program.moves.length, 3);
  assert.equal(program.steps, 100 + 50 + 150);
  assert.deepEqual(program.violations, []);
  assert.equal(program.skipped.length, 1);
  const outside = checkProgram('G0 X200\nG0 X-1\nG0 X5', SETTINGS, ORIGIN);
  assert.deepEqual(outside.violations.map((v) => v.line), [1, 2]);
});

test('a run from line 1 streams every move in stretches and ends with all lines done', () => {
  const program = checkProgram(PROGRAM, SETTINGS, ORIGIN);
  const { jobs } = programJobs(program, 1, ORIGIN, SETTINGS);
  // The diagonal back to 0 (100 + 50 steps) needs 17 stretches: rounding puts up to one extra
  // step of each axis into a stretch, so 15 of 10 steps do not fit.
  assert.equal(jobs.length, 10 + 5 + 17);
  assert.deepEqual(jobs[9].target, { x: 100, y: 0, z: 0 });
  assert.deepEqual(jobs[jobs.length - 1].target, ORIGIN);
  let at = ORIGIN;
  for (const job of jobs) {
    assert.ok(Math.abs(job.target.x - at.x) + Math.abs(job.target.y - at.y) <= SETTINGS.stretchSteps);
    at = job.target;
  }
  // Line 2 is done after its last stretch, lines 3 and 4 after the move of line 4.
  assert.deepEqual([jobs[8].linesDone, jobs[9].linesDone, jobs[14].linesDone, jobs[31].linesDone], [1, 3, 4, 6]);
  assert.deepEqual([jobs[9].movesDone, jobs[14].movesDone, jobs[31].movesDone], [1, 2, 3]);
  assert.deepEqual([jobs[0].delayMs, jobs[31].delayMs], [Math.round(60000 / (60 * 10)), 4]);
  assert.ok(jobs.every((j) => !j.leadIn));
});

test('a run from a later line first goes to where that line begins', () => {
  const program = checkProgram(PROGRAM, SETTINGS, ORIGIN);
  const standing = { x: 30, y: 0, z: 0 }; // stopped part way along line 2
  const { jobs } = programJobs(program, 4, standing, SETTINGS);
  const leadIn = jobs.filter((j) => j.leadIn);
  assert.equal(leadIn.length, 7);
  assert.deepEqual(leadIn[leadIn.length - 1].target, { x: 100, y: 0, z: 0 });
  assert.ok(leadIn.every((j) => j.line === 4 && j.linesDone === 3 && j.delayMs === SETTINGS.stepDelayMs));
  assert.deepEqual(jobs[7].target, { x: 100, y: 10, z: 0 });
  // Already there: no lead-in.
  assert.ok(programJobs(program, 4, { x: 100, y: 0, z: 0 }, SETTINGS).jobs.every((j) => !j.leadIn));
});

test('a run is refused before any request when a point leaves the limits', () => {
  const program = checkProgram('G0 X10\nG0 X2000', SETTINGS, ORIGIN);
  assert.match(programJobs(program, 1, ORIGIN, SETTINGS).error, /travel limits/);
  const inside = checkProgram(PROGRAM, SETTINGS, ORIGIN);
  assert.match(programJobs(inside, 1, { x: 0, y: 0, z: 500 }, SETTINGS).error, /Z 500/);
  assert.match(programJobs(inside, 7, ORIGIN, SETTINGS).error, /no move on line 7/);
});

test('moveJobs: a jog or go-to inside the limits, refused outside, nothing when already there', () => {
  const here = { x: 5, y: 5, z: 0 };
  const { jobs } = moveJobs(here, { x: 25, y: 5, z: 0 }, SETTINGS);
  assert.deepEqual(jobs.map((j) => j.target.x), [15, 25]);
  assert.ok(jobs.every((j) => j.delayMs === SETTINGS.stepDelayMs));
  assert.match(moveJobs(here, { x: -5, y: 5, z: 0 }, SETTINGS).error, /X -5 is below 0/);
  assert.match(moveJobs(here, { x: 5, y: 1001, z: 0 }, SETTINGS).error, /Y 1001 is past/);
  assert.deepEqual(moveJobs(here, { ...here }, SETTINGS).jobs, []);
});
