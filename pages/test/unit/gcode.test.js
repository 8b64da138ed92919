'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { parseProgram, stepDelayForFeed, stripComments } = require('../../src/gcode.js');

const ORIGIN = { x: 0, y: 0, z: 0 };
const parse = (text, { stepsPerMm = 100, start = ORIGIN, stepDelayMs = 7 } = {}) =>
  parseProgram(text, { stepsPerMm, start, stepDelayMs });
const ends = (result) => result.moves.map((m) => [m.line, m.to.x, m.to.y, m.to.z]);

test('moves in steps for the understood subset', async (t) => {
  const cases = [
    {
      name: 'absolute millimetres, modal G1',
      text: 'G21 G90\nG1 X1 Y2\nX3\nY0.5 Z-0\n',
      moves: [[2, 100, 200, 0], [3, 300, 200, 0], [4, 300, 50, 0]],
    },
    {
      name: 'incremental moves count from the start point',
      start: { x: 1000, y: 500, z: 20 },
      text: 'G91 G0 X1 Y-1\nG1 Z0.3\nX-2',
      moves: [[1, 1100, 400, 20], [2, 1100, 400, 50], [3, 900, 400, 50]],
    },
    {
      name: 'inches',
      text: 'G20\nG0 X1 Y0.5\nG21 X1',
      moves: [[2, 2540, 1270, 0], [3, 100, 1270, 0]],
    },
    {
      name: 'comments in parentheses and after a semicolon, N labels, lower case',
      text: '(header) G0 X9\nn10 g1 x1 (to one) y2 ; X50\n;only a comment\n\n( open comment X7',
      moves: [[1, 900, 0, 0], [2, 100, 200, 0]],
    },
    {
      name: 'leading zeros and signs: G00, G01, X+1, X.5',
      text: 'G00 X+1 Y.5\nG01 X-0.0',
      moves: [[1, 100, 50, 0], [2, 0, 50, 0]],
    },
    {
      name: 'incremental sums are rounded once, so small steps do not drift',
      stepsPerMm: 1,
      text: 'G91 G1\nX0.4\nX0.4\nX0.4\nX0.4\nX0.4',
      moves: [[3, 1, 0, 0], [5, 2, 0, 0]],
    },
    {
      name: 'a move to the point already reached is left out',
      text: 'G0 X0 Y0\nG1 X1\nG1 X1',
      moves: [[2, 100, 0, 0]],
    },
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      const result = parse(c.text, { start: c.start, stepsPerMm: c.stepsPerMm });
      assert.deepEqual(ends(result), c.moves);
      assert.deepEqual(result.skipped, []);
    });
  }
});

test('every move starts where the one before ended', () => {
  const start = { x: 5, y: 6, z: 7 };
  const { moves } = parse('G0 X1\nG1 Y1\nZ1', { start });
  assert.deepEqual(moves[0].from, start);
  for (let i = 1; i < moves.length; i += 1) assert.deepEqual(moves[i].from, moves[i - 1].to);
});

test('lines are counted from 1 over every line, comments and blanks included', () => {
  const result = parse('(a)\r\n\r\nG0 X1\rG0 X2\n');
  assert.equal(result.totalLines, 4);
  assert.deepEqual(result.moves.map((m) => m.line), [3, 4]);
});

test('what is not understood is listed as skipped with its line, never dropped', async (t) => {
  const cases = [
    { text: 'G0 X1\nM3 S1000\nG1 X2', skipped: [[2, /not run: M3 S1000/]], moves: [[1], [3]] },
    // Words beside a straight move are skipped, the move itself runs.
    { text: 'G1 X1 F100 M8', skipped: [[1, /not run: M8/]], moves: [[1]] },
    // The axis words of an unknown G code belong to it: an arc, a homing, a new origin.
    { text: 'G0 X1\nG2 X5 Y5 I1 J0\nG92 X0 Y0\nG28 X0', skipped: [[2, /G2 not supported/], [3, /G92/], [4, /G28/]], moves: [[1]] },
    { text: 'G17 G21\nG0 X1', skipped: [[1, /not run: G17/]], moves: [[2]] },
    { text: 'G4 P1.5', skipped: [[1, /not run: G4 P1.5/]], moves: [] },
    { text: 'X1 Y1\nG0 X2', skipped: [[1, /before any G0 or G1/]], moves: [[2]] },
    { text: 'G0 X1 X2\nG0 Y1', skipped: [[1, /X given twice/]], moves: [[2]] },
    { text: 'G0 G1 X1', skipped: [[1, /conflicting/]], moves: [] },
    { text: 'G90 G91 G0 X1', skipped: [[1, /conflicting/]], moves: [] },
    { text: 'G1 X1 F0', skipped: [[1, /feed must be above 0/]], moves: [] },
    { text: 'G1 X1 Q\nhello\nG1 X1..2', skipped: [[1, /not understood/], [2, /not understood/], [3, /not understood/]], moves: [] },
    { text: '%\nG0 X1\n/G0 X5\n%', skipped: [[1, /marker/], [3, /block delete/], [4, /marker/]], moves: [[2]] },
  ];
  for (const c of cases) {
    await t.test(JSON.stringify(c.text), () => {
      const result = parse(c.text);
      assert.equal(result.skipped.length, c.skipped.length, JSON.stringify(result.skipped));
      result.skipped.forEach((s, i) => {
        assert.equal(s.line, c.skipped[i][0]);
        assert.match(s.reason, c.skipped[i][1]);
        assert.equal(s.text, c.text.split('\n')[s.line - 1]);
      });
      assert.deepEqual(result.moves.map((m) => [m.line]), c.moves);
    });
  }
});

test('F sets the step delay of G1 moves; G0 and G1 before any F use the panel step delay', () => {
  const { moves } = parse('G1 X1\nG1 X2 F600\nG0 X3\nG1 X4\nG20 G1 X0.2 F10', { stepsPerMm: 100, stepDelayMs: 7 });
  assert.deepEqual(
    moves.map((m) => [m.delayMs, m.rapid]),
    [[7, false], [1, false], [7, true], [1, false], [Math.round(60000 / (254 * 100)), false]],
  );
});

test('stepDelayForFeed: 60000 / (mm per minute x steps per mm), within 0 to 10000 ms', () => {
  assert.equal(stepDelayForFeed(60, 10), 100);
  assert.equal(stepDelayForFeed(100, 3), 200);
  assert.equal(stepDelayForFeed(0.001, 1), 10000);
  assert.equal(stepDelayForFeed(1e9, 100), 0);
});

test('stripComments removes ( ) and ; comments only', () => {
  assert.equal(stripComments('G1 (a) X1 (b;c) Y2 ; Z3 (d)'), 'G1  X1  Y2 ');
  assert.equal(stripComments('G1 X1 (never closed Y2'), 'G1 X1 ');
});
