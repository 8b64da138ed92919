import test from 'node:test';
import assert from 'node:assert/strict';
import { checkProgram, checkProgramSliced, programJobs, moveJobs, SLICE_LINES, SLICE_MOVES } from '../../src/plan.js';
import { DEFAULTS } from '../../src/settings.js';
import { bigArcFile } from '../support/big_arc_file.js';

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
  assert.deepEqual(program.refused, []);
  assert.ok(program.runnable);
  const outside = checkProgram('G0 X200\nG0 X-1\nG0 X5', SETTINGS, ORIGIN);
  assert.deepEqual(outside.violations.map((v) => v.line), [1, 2]);
});

test('warnings follow the settings\' outputs, run or sliced, and leave the program runnable', async () => {
  const text = 'G21\nM3 S1000\nM8\nG0 X1\nM30';
  const unmapped = checkProgram(text, SETTINGS, ORIGIN);
  assert.ok(unmapped.runnable);
  assert.deepEqual(unmapped.warnings.map((w) => w.text.split(' ')[0]), ['M3', 'M8']);
  const sliced = await checkProgramSliced(text, SETTINGS, ORIGIN, { sliceMs: 0 });
  assert.deepEqual(sliced && sliced.warnings, unmapped.warnings);
  const laser = checkProgram(text, { ...SETTINGS, laserMode: 'on', outCoolantOn: '2' }, ORIGIN);
  assert.deepEqual(laser.warnings.map((w) => w.text), [
    'M3 (line 2) turns the laser on, but no output is mapped to M3/M4 in the settings: the laser never fires.',
  ]);
  const mapped = checkProgram(text, { ...SETTINGS, outSpindleOn: '1', outCoolantOn: '2' }, ORIGIN);
  assert.deepEqual(mapped.warnings, []);
});

test('travel-limit refusals: one entry per line with each axis at its worst, and the work zero shift that fits', () => {
  // A circle that leaves X on one line makes one entry, at its worst point, however many of its
  // chords leave; a line inside makes none.
  const program = checkProgram('G0 X90 Y50\nG2 X90 Y50 I6 J0 F600\nG0 X50 Y-2\nG0 X10 Y10', SETTINGS, ORIGIN);
  assert.deepEqual(program.violations, [
    { line: 2, problems: ['X 1020 steps (102 mm) is 20 steps (2 mm) past the X limit 1000 (100 mm)'] },
    { line: 3, problems: ['Y -20 steps (-2 mm) is 20 steps (2 mm) below 0'] },
  ]);
  assert.ok(program.moves.filter((m) => m.line === 2 && m.to.x > 1000).length > 1);
  assert.equal(program.limitHint, 'Move the work zero: X by -2 mm (-20 steps); Y by +2 mm (+20 steps).');
  assert.equal(program.runnable, false);
  const cases = [
    ['both ways on two axes', 'G0 X105 Y-3\nG0 X20 Y20', 'Move the work zero: X by -5 mm (-50 steps); Y by +3 mm (+30 steps).'],
    ['too wide for the travel', 'G0 X-10\nG0 X95', 'Move the work zero: X cannot fit: the program spans 105 mm (1050 steps), the X travel 100 mm.'],
    ['inside', 'G0 X10 Y10', ''],
  ];
  for (const [name, text, hint] of cases) assert.equal(checkProgram(text, SETTINGS, ORIGIN).limitHint, hint, name);
});

// What keeps the page responsive while a long program is read: the work comes in slices of at
// most SLICE_LINES lines read or SLICE_MOVES moves checked, however fast the machine, and other
// tasks run between every two slices. Counted, so the machine's load cannot decide it.
test('a long program is read and checked in bounded slices, with other tasks between them', async () => {
  const text = bigArcFile(20000);
  const settings = { ...SETTINGS, limitX: 2000, limitY: 2000 };
  const whole = checkProgram(text, settings, ORIGIN);
  assert.ok(whole.moves.length > 2 * SLICE_MOVES, 'the checking takes more than two slices too');

  let tasks = 0; // turns of the event loop that were not the reader's
  let ticking = true;
  const tick = () => {
    tasks += 1;
    if (ticking) setTimeout(tick, 0);
  };
  setTimeout(tick, 0);
  const progress = [];
  const tasksAt = [];
  const realNow = performance.now;
  let slicesTimed = 0;
  // A clock that never runs out: only the counts bound a slice.
  performance.now = () => {
    slicesTimed += 1;
    return 0;
  };
  let checked;
  try {
    checked = await checkProgramSliced(text, settings, ORIGIN, {
      sliceMs: Infinity,
      onProgress(read, total) {
        progress.push([read, total]);
        tasksAt.push(tasks);
      },
    });
  } finally {
    performance.now = realNow;
    ticking = false;
  }
  const lines = whole.totalLines;
  assert.equal(progress.length, Math.ceil(lines / SLICE_LINES));
  assert.deepEqual(progress.at(-1), [lines, lines]);
  const sizes = progress.map(([read], k) => read - (k ? progress[k - 1][0] : 0));
  assert.ok(Math.max(...sizes) <= SLICE_LINES, `lines per slice: ${sizes.join(', ')}`);
  for (let k = 1; k < tasksAt.length; k += 1) assert.ok(tasksAt[k] > tasksAt[k - 1], `no other task ran between slices ${k - 1} and ${k}`);
  const checkSlices = Math.ceil(whole.moves.length / SLICE_MOVES);
  assert.ok(tasks - tasksAt.at(-1) >= checkSlices - 1, `other tasks while checking ${whole.moves.length} moves: ${tasks - tasksAt.at(-1)}`);
  assert.ok(slicesTimed > 0, 'the slices read the clock');
  // Sliced or whole, the same program.
  assert.deepEqual({ ...checked, anchor: null }, { ...whole, anchor: null });
});

test('a run from line 1 streams every move in stretches and ends with all lines done', () => {
  const program = checkProgram(PROGRAM, SETTINGS, ORIGIN);
  const planned = programJobs(program, 1, ORIGIN, SETTINGS);
  const jobs = [...planned.jobs];
  assert.equal(planned.count, jobs.length);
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
  const jobs = [...programJobs(program, 4, standing, SETTINGS).jobs];
  const leadIn = jobs.filter((j) => j.leadIn);
  assert.equal(leadIn.length, 7);
  assert.deepEqual(leadIn[leadIn.length - 1].target, { x: 100, y: 0, z: 0 });
  assert.ok(leadIn.every((j) => j.line === 4 && j.linesDone === 3 && j.delayMs === SETTINGS.stepDelayMs));
  assert.deepEqual(jobs[7].target, { x: 100, y: 10, z: 0 });
  // Already there: no lead-in.
  assert.ok([...programJobs(program, 4, { x: 100, y: 0, z: 0 }, SETTINGS).jobs].every((j) => !j.leadIn));
});

test('a run is refused before any request when a point leaves the limits', () => {
  const program = checkProgram('G0 X10\nG0 X2000', SETTINGS, ORIGIN);
  assert.match(programJobs(program, 1, ORIGIN, SETTINGS).error, /travel limits/);
  const inside = checkProgram(PROGRAM, SETTINGS, ORIGIN);
  assert.match(programJobs(inside, 1, { x: 5000, y: 0, z: 0 }, SETTINGS).error, /X 5000/);
  assert.match(programJobs(inside, 7, ORIGIN, SETTINGS).error, /nothing to run on line 7/);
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

const all = (planned) => {
  assert.equal(planned.error, undefined);
  const jobs = [...planned.jobs];
  assert.equal(planned.count, jobs.length);
  return jobs;
};

test('the run plan: outputs, a tool change pause and a dwell split at the 10 s cap, in program order', () => {
  const settings = { ...SETTINGS, outSpindleOn: '1', outSpindleOff: '0', dwellUnit: 'ms' };
  const program = checkProgram('M3\nG0 X1\nG4 P25000\nT2 M6\nG0 X2\nM5\nM30', settings, ORIGIN);
  assert.ok(program.runnable);
  const jobs = all(programJobs(program, 1, ORIGIN, settings));
  assert.deepEqual(jobs.map((j) => [j.kind, j.line, j.value ?? j.ms ?? j.text ?? j.target.x]), [
    ['output', 1, 1],
    ['move', 2, 10],
    ['dwell', 3, 10000],
    ['dwell', 3, 10000],
    ['dwell', 3, 5000],
    ['pause', 4, 'Change to tool 2, then Resume'],
    ['move', 5, 20],
    ['output', 6, 0],
  ]);
  assert.deepEqual(jobs.map((j) => j.linesDone), [1, 2, 2, 2, 3, 4, 5, 7]);
  assert.equal(program.totals.dwellMs, 25000);
  assert.equal(program.totals.outputs, 2);
  assert.equal(program.totals.pauses, 1);
  // From line 5: the mapped outputs off (a closed tab may have left them on), the lead-in, then
  // M3 set again.
  const later = all(programJobs(program, 5, ORIGIN, settings));
  assert.deepEqual(later.map((j) => [j.kind, j.leadIn, j.value ?? j.target.x]), [
    ['output', true, 0],
    ['move', true, 10],
    ['output', true, 1],
    ['move', false, 20],
    ['output', false, 0],
  ]);
});

test('a refused program makes no run; Z is limited only when it switches an output', () => {
  const refused = checkProgram('G0 X1\nG92 X0', SETTINGS, ORIGIN);
  assert.equal(refused.runnable, false);
  assert.match(programJobs(refused, 1, ORIGIN, SETTINGS).error, /1 refused lines/);
  // Z0 at the stock top, cuts below: Z is never stepped, so nothing is refused and Z stays.
  const atTop = { ...SETTINGS, workX: 100, workY: 100, workZ: 0 };
  const cut = checkProgram('G0 Z5\nG0 X1 Y1\nG1 Z-1 F100\nG1 X5\nG0 Z5', atTop, ORIGIN);
  assert.deepEqual(cut.violations, []);
  assert.ok(all(programJobs(cut, 1, ORIGIN, atTop)).every((j) => j.target.z === 0));
  // Mapped to a pen output, Z is sent and checked in machine steps.
  const pen = { ...atTop, outZDown: '1', outZUp: '0' };
  const penCut = checkProgram('G0 Z5\nG0 X1 Y1\nG1 Z-1 F100\nG1 X5\nG0 Z5', pen, ORIGIN);
  assert.deepEqual(penCut.violations.map((v) => [v.line, v.problems]), [
    [3, ['Z -10 steps (-1 mm) is 10 steps (1 mm) below 0']],
    [4, ['Z -10 steps (-1 mm) is 10 steps (1 mm) below 0']],
  ]);
  assert.equal(penCut.limitHint, 'Move the work zero: Z by +1 mm (+10 steps).');
  // Limits are in machine steps: the work offset counts.
  const far = checkProgram('G0 X95', { ...SETTINGS, workX: 100 }, ORIGIN);
  assert.deepEqual(far.violations[0].problems, ['X 1050 steps (105 mm) is 50 steps (5 mm) past the X limit 1000 (100 mm)']);
  assert.equal(far.limitHint, 'Move the work zero: X by -5 mm (-50 steps).');
});

test('every job of G-code line N carries N, the lead-in too; a dwell carries where the machine stands', () => {
  const program = checkProgram('G21\nG1 X10 Y5 F60\nG4 P0.5\nG2 X10 Y5 I-2 J0\nG0 X0', SETTINGS, ORIGIN);
  const jobs = all(programJobs(program, 1, ORIGIN, SETTINGS));
  for (const job of jobs.filter((j) => j.kind === 'move')) {
    const own = program.moves.filter((m) => m.line === job.line);
    const onIt = own.some((m) => {
      const cross = (m.to.x - m.from.x) * (job.target.y - m.from.y) - (m.to.y - m.from.y) * (job.target.x - m.from.x);
      const along = (job.target.x - m.from.x) * (m.to.x - m.from.x) + (job.target.y - m.from.y) * (m.to.y - m.from.y);
      // Stretch ends are whole steps: within one step of the move's line, and along it.
      return Math.abs(cross) <= Math.hypot(m.to.x - m.from.x, m.to.y - m.from.y) && along >= 0;
    });
    assert.ok(onIt, `job to ${job.target.x}, ${job.target.y} is not on a move of its line ${job.line}`);
  }
  assert.deepEqual([...new Set(jobs.map((j) => j.line))], [2, 3, 4, 5]);
  assert.deepEqual(jobs.filter((j) => j.kind === 'dwell').map((j) => [j.line, j.ms, j.target]), [[3, 500, { x: 100, y: 50, z: 0 }]]);
  const later = all(programJobs(program, 4, { x: 500, y: 500, z: 0 }, SETTINGS));
  assert.ok(later.filter((j) => j.leadIn).every((j) => j.line === 4), 'the way to line 4 is line 4\'s');
});

test('a run from a later line does not light the laser where it stands when that line switches it off first', () => {
  const laser = { ...SETTINGS, outSpindleOn: '1', outSpindleOff: '0', laserMode: 'on' };
  const program = checkProgram('M3 S100\nG1 X1 F100\nG0 X2\nG1 X3', laser, ORIGIN);
  const from3 = all(programJobs(program, 3, ORIGIN, laser)).map((j) => (j.kind === 'output' ? `out ${j.value}` : `${j.leadIn ? 'lead-in' : 'line'} ${j.line} X${j.target.x}`));
  assert.deepEqual(from3, ['out 0', 'lead-in 3 X10', 'out 0', 'line 3 X20', 'out 1', 'line 4 X30']);
  // From line 4, a cut, the laser is set again after the lead-in, before the cut.
  const from4 = all(programJobs(program, 4, ORIGIN, laser)).map((j) => (j.kind === 'output' ? `out ${j.value}` : `${j.leadIn ? 'lead-in' : 'line'} ${j.line} X${j.target.x}`));
  assert.deepEqual(from4, ['out 0', 'lead-in 4 X10', 'lead-in 4 X20', 'out 1', 'line 4 X30']);
});
