import test from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { parseProgram, stepDelayForFeed, stripComments } from '../../src/gcode.js';

const ORIGIN = { x: 0, y: 0, z: 0 };
const parse = (text, { stepsPerMm = 100, start = ORIGIN, stepDelayMs = 7, ...more } = {}) =>
  parseProgram(text, { stepsPerMm, start, stepDelayMs, ...more });
const fixture = (name) => fs.readFileSync(path.join(import.meta.dirname, '..', 'fixtures', name), 'utf8');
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
      assert.deepEqual(result.refused, []);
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

// A line that would move the machine and cannot run as written refuses the program; its line is
// listed. Nothing of it is run.
test('refused lines, with their line numbers and why', async (t) => {
  const cases = [
    ['G0 X1\nG92 X0 Y0', 2, /G92 sets a new origin/],
    ['G0 X1\nG55\nG0 X2', 2, /only G54/],
    ['G0 X1\nG81 X5 Y5 Z-1', 2, /G81 needs R, the height the hole starts from/],
    ['G83 X5 Y5 Z-4 R1 F50', 1, /G83 needs Q, the depth of each peck, above 0/],
    ['G81 X5 Z2 R1', 1, /the bottom of the hole \(Z 2\) is above its R height \(1\)/],
    ['G81 X5 Z-1 R1 Q2', 1, /Q2 has nothing to act on in a G81 cycle/],
    ['G80 G81 X5 Z-1 R1', 1, /G80 ends the drill cycle/],
    ['G83 X5 Z-100 R0 Q0.001', 1, /more than 10000 pecks/],
    ['G81 X1 Z-1 R1\nG80\nX5', 3, /after G80 ended a drill cycle/],
    ['G0 X1\nO100 call', 2, /O words \(subprogram calls/],
    ['G0 X1\nG5 X1 Y1', 2, /G5 is not supported/],
    ['G18\nG2 X10 Z0 J5', 2, /J is no arc centre word in the G18 plane \(I\/K\)/],
    ['G19 G3 Y10 Z0', 1, /an arc needs J\/K or R/],
    ['G0 X0 Y0\nG18 G2 X10 Z0 I4 K0', 2, /bad arc: not an arc/],
    ['G0 X0 Y0\nG2 X10 Y0 I4 J0', 2, /bad arc: not an arc: the radius is 4 mm at the start and 6 mm/],
    ['G0 X0 Y0\nG2 X30 Y0 R10', 2, /bad arc: R 10 is too small/],
    ['G2 X10 Y0 F100', 1, /an arc needs I\/J or R/],
    ['G2 X10 Y0 R5 I5', 1, /R or I\/J, not both/],
    ['G1 X10 I5 F100', 1, /I5 has nothing to act on/],
    ['X1 Y1', 1, /before any G0/],
    ['G0 X1 X2', 1, /X given twice/],
    ['G0 G1 X1', 1, /conflicting G codes/],
    ['G1 X1 F0', 1, /feed must be above 0/],
    ['G1 X1 Q', 1, /not understood from "Q"/],
    ['G0 X1\nhello', 2, /not understood/],
    ['G0 X1 A5', 1, /axis A is not on this machine/],
    ['/G0 X5', 1, /block delete/],
    ['M98 P100', 1, /subprograms/],
    ['M62 P1', 1, /M62: an M code unknown here/],
    ['G4', 1, /G4 needs P/],
    ['G41 G1 X5', 1, /cutter compensation/],
    ['G93 G1 X1 F2', 1, /feeds per minute/],
  ];
  for (const [text, line, reason] of cases) {
    await t.test(JSON.stringify(text), () => {
      const result = parse(text);
      assert.equal(result.refused.length, 1, JSON.stringify(result.refused));
      assert.equal(result.refused[0].line, line);
      assert.match(result.refused[0].reason, reason);
      assert.equal(result.refused[0].text, text.split('\n')[line - 1]);
      assert.ok(result.moves.every((m) => m.line !== line), 'nothing of a refused line runs');
    });
  }
  // The preview can draw where a refused move would have gone; G92 moves nothing.
  const g5 = parse('G0 X1\nG5 X5 Y2').refused[0];
  assert.deepEqual([g5.from, g5.to], [{ x: 100, y: 0, z: 0 }, { x: 500, y: 200, z: 0 }]);
  assert.equal(parse('G0 X1\nG92 X5 Y2').refused[0].to, undefined);
});

test('a refused line changes nothing the lines after it run with', async (t) => {
  // Each refused line carries words that would change the line after it: units, distance mode,
  // feed, tool, an output. The line after it must run as if the refused line were not there.
  const outputs = { spindleOn: 1, spindleOff: 0 };
  const cases = [
    ['a bad arc with G20 G91 and F', 'G0 X0 Y0\nG20 G91 G2 X30 Y0 R10 F50\nG1 X1', [[3, 100, 0, 0, 7]], []],
    ['an I word with nothing to act on, with G91 and M3', 'G91 M3 G1 X1 I5 F10\nG1 X2', [[2, 200, 0, 0, 7]], []],
    ['an axis this machine lacks, with T4', 'T4 G0 X1 A5\nM6', [], [['pause', 'Change the tool, then Resume']]],
    ['an unknown M code, with G91 and M3', 'G91 M3 M62 G0 X1\nG0 X3 M5', [[2, 300, 0, 0, 7]], [['output', 0]]],
  ];
  for (const [name, text, moves, actions] of cases) {
    await t.test(name, () => {
      const result = parse(text, { outputs });
      assert.equal(result.refused.length, 1, JSON.stringify(result.refused));
      assert.deepEqual(result.moves.map((m) => [m.line, m.to.x, m.to.y, m.to.z, m.delayMs]), moves);
      assert.deepEqual(result.actions.map((a) => [a.kind, a.kind === 'pause' ? a.text : a.value]), actions);
    });
  }
});

test('only words that change no path are ignored, grouped by word with their lines', () => {
  const result = parse('G17 G21 G90 G94 G54 G40 G49 G80\nT3\nS1000\nM5\nG0 X1 S200\nM3\nM9');
  assert.deepEqual(result.refused, []);
  const byCode = Object.fromEntries(result.ignored.map((i) => [i.code, i]));
  assert.deepEqual(Object.keys(byCode).sort(), ['G17', 'G40', 'G49', 'G54', 'G80', 'G94', 'M3', 'M5', 'M9', 'S', 'T'].sort());
  assert.deepEqual(byCode.S.lines, [3, 5]);
  assert.equal(byCode.S.count, 2);
  assert.match(byCode.M3.reason, /no output mapped/);
  assert.match(byCode.T.reason, /changed at M6/);
  assert.equal(result.moves.length, 1);
});

test('arcs become chords in steps: inch, incremental, helix, and the end point exact', async (t) => {
  await t.test('a G2 circle from the grbl-style I/J form', () => {
    const { moves, refused } = parse('G21 G90 G0 X50 Y20\nG2 X50 Y20 I0 J10 F300');
    assert.deepEqual(refused, []);
    const arc = moves.filter((m) => m.line === 2);
    assert.ok(arc.length > 50);
    assert.deepEqual(arc[arc.length - 1].to, { x: 5000, y: 2000, z: 0 });
    for (const m of arc) {
      const r = Math.hypot(m.to.x - 5000, m.to.y - 3000);
      assert.ok(Math.abs(r - 1000) <= 0.75, `step point ${r} from the centre`); // half a step per axis
      assert.equal(m.rapid, false);
    }
    // Clockwise from the bottom of the circle: first towards -X.
    assert.ok(arc[0].to.x < 5000);
  });
  await t.test('inches, incremental end and centre', () => {
    const { moves } = parse('G20 G91 G0 X1 Y0\nG3 X-1 Y1 I-1 J0', { stepsPerMm: 10 });
    assert.deepEqual(moves[moves.length - 1].to, { x: 0, y: 254, z: 0 });
  });
  await t.test('helix: Z moves linearly along the arc', () => {
    const { moves } = parse('G0 X10 Y0 Z0\nG3 X10 Y0 Z-2 I-10 J0 F100', { stepsPerMm: 10, start: { x: 0, y: 0, z: 100 } });
    const arc = moves.filter((m) => m.line === 2);
    assert.equal(arc[arc.length - 1].to.z, -20);
    const half = arc[Math.floor(arc.length / 2) - 1].to.z;
    assert.ok(Math.abs(half + 10) <= 1, `${half}`);
  });
  await t.test('chords stay within half a step even when the tolerance is coarser', () => {
    const { moves } = parse('G0 X20 Y0\nG3 X20 Y0 I-20 J0', { stepsPerMm: 10, arcToleranceMm: 1 });
    // Half a step is 0.05 mm: r (1 - cos(pi / n)) <= 0.05 needs n >= 45 for r = 20.
    assert.ok(moves.length - 1 >= 45, `${moves.length - 1} chords`);
  });
});

test('program control: M0, M1, M6, G4 in both units, M2/M30 end the run', () => {
  const result = parse(fixture('two_tools.nc'), { stepsPerMm: 10 });
  assert.deepEqual(result.refused, []);
  const actions = result.actions.map((a) => [a.kind, a.line, a.text || a.ms]);
  assert.deepEqual(actions, [
    ['pause', 3, 'Change to tool 1, then Resume'],
    ['dwell', 8, 2000],
    ['pause', 9, 'Change to tool 2, then Resume'],
    ['pause', 13, 'Program pause, line 13'],
  ]);
  // Each action sits between the moves of the lines around it.
  const before = (line) => result.actions.find((a) => a.line === line).before;
  assert.equal(result.moves[before(9) - 1].line, 7);
  assert.equal(result.moves[before(13)].line, 14);
  assert.equal(result.endLine, 16);
  assert.equal(parse('G4 P250', { dwellUnit: 'ms' }).actions[0].ms, 250);
  assert.equal(parse('G4 P0.25').actions[0].ms, 250);
  assert.equal(parse('M1').actions[0].text, 'Optional stop, line 1');
  // Nothing after M30 runs, and it is said.
  const ended = parse('G0 X1\nM30\nG0 X5');
  assert.deepEqual(ended.moves.map((m) => m.line), [1]);
  assert.match(ended.ignored[0].reason, /after the program end \(line 2\)/);
});

test('outputs: mapped words switch the port in program order; the end switches them off', () => {
  const outputs = { spindleOn: 1, spindleOff: 0, coolantOn: 2, coolantOff: null };
  const result = parse('M3 S1000\nG0 X1\nM8\nG1 X2 F100\nM9\nM5\nG0 X0\nM3\nM30', { outputs });
  assert.deepEqual(result.actions.map((a) => [a.line, a.value, a.before]), [
    [1, 1, 0],
    [3, 2, 1],
    [6, 0, 2],
    [8, 1, 3],
    [9, 0, 3],
  ]);
  assert.deepEqual(result.ignored.map((i) => i.code).sort(), ['M9', 'S']);
  // A pen on "Z below 0": down before the move that goes below, up before the one that rises.
  const pen = parse('G0 X1 Z2\nG1 Z-0.5 F100\nG1 X3\nG0 Z2\nG0 X0', { outputs: { zDown: 2, zUp: 0 }, zBelowMm: 0, start: { x: 0, y: 0, z: 500 } });
  assert.deepEqual(pen.actions.map((a) => [a.line, a.value, pen.moves[a.before].line]), [[2, 2, 2], [4, 0, 4]]);
});

// A program whose words would switch an output no setting maps, or whose lengths rest on a unit
// it never states, still runs: its summary says how it runs otherwise than its words suggest.
test('warnings: outputs no setting maps, and the unit a program that never states one is read in', async (t) => {
  const cases = [
    {
      name: 'a laser file with no output mapped: the beam never fires; its M8 switches nothing',
      text: fixture('lightburn_laser.gcode'),
      laserMode: true,
      warnings: [/^M4 \(line 5\) turns the laser on, but no output is mapped to M3\/M4 in the settings: the laser never fires\.$/, /^M8 \(line 6\) would switch the coolant on, but no output is mapped/],
    },
    {
      name: 'spindle and coolant words without outputs, each listed once with its lines',
      text: 'G21\nM3 S1000\nG0 X1\nM8\nM9\nM7\nM8\nM30',
      warnings: [/^M3 \(line 2\) would switch the spindle \(or a laser\) on, but no output is mapped/, /^M8 \(lines 4, 7\) would switch the coolant on/, /^M7 \(line 6\) would switch the coolant on/],
    },
    {
      name: 'an off word no setting maps while its output is on: the output stays on',
      text: 'G21\nM3\nG0 X1\nM5\nG0 X2',
      outputs: { spindleOn: 1 },
      warnings: [/^M5 \(line 4\) would switch the spindle off, but no output is mapped to it in the settings: the spindle stays as it was\.$/],
    },
    {
      name: 'every word mapped, or an off word with nothing on: no warning',
      text: 'G21\nM5\nM9\nM3\nM8\nG0 X1\nM9\nM5',
      outputs: { spindleOn: 1, spindleOff: 0, coolantOn: 2, coolantOff: 0 },
      warnings: [],
    },
    {
      name: 'a Haas-style file without G20 or G21 is read in mm, and says so with its first length',
      text: 'O1000\nG00 G90 G54 X.75 Y.5\nG01 Z-.1 F10.\nM30',
      warnings: [/^No G20 \(inch\) or G21 \(mm\) in the program: it is read in mm \(line 2: X\.75 is 0\.75 mm\)\.$/],
    },
    {
      name: 'lengths before the first G21 are read in mm',
      text: 'F300\nG0 X1\nG21 G0 X2',
      warnings: [/^The lines before the first G20\/G21 \(line 3\) are read in mm \(line 2: X1 is 1 mm\)\.$/],
    },
    {
      name: 'a feed before any length or unit names the feed',
      text: 'F300\nG20\nG1 X1',
      warnings: [/^The lines before the first G20\/G21 \(line 2\) are read in mm \(line 1: F300 is 300 mm per minute\)\.$/],
    },
    {
      name: 'a refused line\'s G20 states no unit',
      text: 'G20 G5 X1\nG0 X1',
      refused: 1,
      warnings: [/^No G20 \(inch\) or G21 \(mm\) in the program: it is read in mm \(line 2: X1 is 1 mm\)\.$/],
    },
    { name: 'G20 on the line of the first length', text: 'G20 G0 X1\nG21 X2', warnings: [] },
    { name: 'no length at all', text: 'M0\nG4 P1\nM30', warnings: [] },
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      const result = parse(c.text, { outputs: c.outputs, laserMode: c.laserMode, zFixed: true });
      assert.equal(result.refused.length, c.refused || 0, JSON.stringify(result.refused));
      const texts = result.warnings.map((w) => w.text);
      assert.equal(texts.length, c.warnings.length, JSON.stringify(texts));
      c.warnings.forEach((pattern, i) => assert.match(texts[i], pattern));
    });
  }
  // A warning names the first line it is about; the unmapped word is still listed as ignored.
  const laser = parse('G21\nG0 X1\nM4 S500\nG1 X2 F100', { laserMode: true });
  assert.deepEqual(laser.warnings.map((w) => w.line), [3]);
  assert.match(laser.ignored.find((i) => i.code === 'M4').reason, /no output mapped/);
});

test('% lines mark the program\'s start and end: the lines after the closing one are not run', async (t) => {
  const cases = [
    // [name, text, moved lines, endLine, % lines, lines ignored after the end]
    ['a Fanuc file between two %, ended by M30', fixture('fanuc_sign_plate.nc'), null, 19, 2, []],
    ['the closing % ends a program without M30', '%\nG21 G0 X1\n%\nG0 X5\n(MSG, never)', [2], 3, 2, [4]],
    ['with spaces and a comment on the marker line', '  %  (Fusion)\nG21 G0 X1\nG0 X2\n %\n', [2, 3], 4, 2, []],
    ['a closing % alone, the file opened without one', 'G21 G0 X1\n%\nG0 X2', [1], 2, 1, [3]],
    ['a % after M30 leaves the end at M30', 'G21 G0 X1\nM30\n%', [1], 2, 1, []],
  ];
  for (const [name, text, moved, endLine, markers, after] of cases) {
    await t.test(name, () => {
      const result = parse(text, { zFixed: true });
      assert.deepEqual(result.refused, []);
      assert.equal(result.endLine, endLine);
      if (moved) assert.deepEqual([...new Set(result.moves.map((m) => m.line))], moved);
      assert.equal(result.ignored.find((i) => i.code === '%').count, markers);
      const skipped = result.ignored.find((i) => i.code === 'after the end');
      assert.deepEqual(skipped ? skipped.lines : [], after);
      assert.deepEqual(result.messages, []);
    });
  }
});

test('work zero and Z: programs run from the offset; Z held where it stands when not mapped', () => {
  const offset = { x: 1000, y: 2000, z: 300 };
  const { moves } = parse('G0 X1 Y-1 Z-1\nG1 X0 Y0 Z0', { offset });
  assert.deepEqual(moves.map((m) => m.to), [{ x: 1100, y: 1900, z: 200 }, { x: 1000, y: 2000, z: 300 }]);
  const fixed = parse('G0 X1 Z-1\nG1 Z-3\nG1 X2', { offset, zFixed: true, start: { x: 0, y: 0, z: 40 } });
  assert.deepEqual(fixed.moves.map((m) => [m.line, m.to.x, m.to.z]), [[1, 1100, 40], [3, 1200, 40]]);
  // G53 is in machine coordinates, for its line only.
  const g53 = parse('G0 X1\nG53 G0 X0 Y0\nG0 X1', { offset });
  assert.deepEqual(g53.moves.map((m) => [m.to.x, m.to.y]), [[1100, 0], [0, 0], [1100, 0]]);
});

test('G28 and G30 go through the named point to the home point, named axes only', () => {
  const home = { x: 0, y: 0, z: 900 };
  const start = { x: 0, y: 0, z: 0 };
  // The usual closing: Z up to home, X and Y stay.
  const closing = parse('G0 X10 Y5 Z-1\nG28 G91 Z0', { home, start });
  assert.deepEqual(closing.moves.map((m) => m.to), [{ x: 1000, y: 500, z: -100 }, { x: 1000, y: 500, z: 900 }]);
  const through = parse('G0 X10 Y5\nG28 X2', { home, start });
  assert.deepEqual(through.moves.slice(1).map((m) => [m.to.x, m.to.y, m.rapid]), [[200, 500, true], [0, 500, true]]);
  const all = parse('G0 X10 Y5\nG30', { home: { x: 50, y: 60, z: 0 }, start });
  assert.deepEqual(all.moves[1].to, { x: 50, y: 60, z: 0 });
});

test('CAM posts run whole: grbl-style, Mach3-style with N words and G00G21, lower-case laser', async (t) => {
  const options = { stepsPerMm: 100, arcToleranceMm: 0.01, zFixed: true, start: { x: 0, y: 0, z: 0 } };
  await t.test('grbl-style rounded rectangle ends where it began, corners on their radius', () => {
    const result = parse(fixture('grbl_post.nc'), options);
    assert.deepEqual(result.refused, []);
    const corner = result.moves.filter((m) => m.line === 17); // G3 X40 Y5 I0 J5 around (35, 5)
    assert.deepEqual(corner[corner.length - 1].to, { x: 4000, y: 500, z: 0 });
    for (const m of corner) assert.ok(Math.abs(Math.hypot(m.to.x - 3500, m.to.y - 500) - 500) <= 0.75);
    const contour = result.moves.filter((m) => m.line >= 15 && m.line <= 24);
    assert.deepEqual(contour[contour.length - 1].to, { x: 500, y: 0, z: 0 });
    assert.deepEqual(result.ignored.map((i) => i.code).sort(), ['%', 'G17', 'G54', 'G94', 'M3', 'M5', 'S', 'T']);
    // R > 0 is the short way round (a quarter), R < 0 the long one (three quarters) back.
    const short = result.moves.filter((m) => m.line === 25);
    const long = result.moves.filter((m) => m.line === 26);
    assert.deepEqual(short[short.length - 1].to, { x: 1500, y: 1000, z: 0 });
    assert.deepEqual(long[long.length - 1].to, { x: 500, y: 0, z: 0 });
    assert.ok(Math.abs(long.length / short.length - 3) < 0.2, `${short.length} and ${long.length} chords`);
  });
  await t.test('Mach3-style: G00G21, N words, a tool change, a full circle in two halves', () => {
    const result = parse(fixture('mach3_post.tap'), options);
    assert.deepEqual(result.refused, []);
    assert.deepEqual(result.actions.map((a) => [a.kind, a.line, a.text]), [['pause', 4, 'Change to tool 1, then Resume']]);
    const circle = result.moves.filter((m) => m.line === 10 || m.line === 11);
    for (const m of circle) assert.ok(Math.abs(Math.hypot(m.to.x - 2000, m.to.y - 1000) - 1000) <= 0.75);
    assert.deepEqual(circle[circle.length - 1].to, { x: 1000, y: 1000, z: 0 });
    assert.equal(result.endLine, 14);
  });
  await t.test('laser file in lower case: arcs run, M3/M5 go to the mapped output', () => {
    const result = parse(fixture('laser_lowercase.gcode'), { ...options, outputs: { spindleOn: 1, spindleOff: 0 } });
    assert.deepEqual(result.refused, []);
    const circle = result.moves.filter((m) => m.line === 7);
    assert.ok(circle.length > 20);
    assert.deepEqual(circle[circle.length - 1].to, { x: 2000, y: 2000, z: 0 });
    assert.deepEqual(result.actions.map((a) => [a.kind, a.line, a.value ?? a.ms]), [
      ['output', 4, 0],
      ['output', 6, 1],
      ['output', 9, 0],
      ['dwell', 10, 500],
    ]);
  });
});

test('each axis has its own steps per mm; arcs and feeds use the finer of X and Y', () => {
  const stepsPerMm = { x: 10, y: 40, z: 5 };
  const { moves } = parse('G0 X2 Y2 Z2\nG1 X0 F600\nG2 X0 Y2 I1 J0', { stepsPerMm, start: { x: 0, y: 0, z: 0 } });
  assert.deepEqual(moves[0].to, { x: 20, y: 80, z: 10 });
  assert.equal(moves[1].delayMs, Math.round(60000 / (600 * 40)));
  assert.deepEqual(moves[moves.length - 1].to, { x: 0, y: 80, z: 10 });
  // Half a step of Y (0.0125 mm) bounds the chords of the 1 mm circle: 2 acos(1 - 0.01 / 1) per chord.
  const chords = moves.filter((m) => m.line === 3).length;
  assert.ok(chords >= Math.ceil(Math.PI / (2 * Math.acos(1 - 0.01))), `${chords} chords`);
});

// The program in run order: each move as "G0 x,y,z" or "G1 x,y,z" (steps), each action as its
// kind and value.
const runOrder = (result) => {
  const items = [];
  let a = 0;
  for (let i = 0; i <= result.moves.length; i += 1) {
    for (; a < result.actions.length && result.actions[a].before === i; a += 1) {
      const action = result.actions[a];
      items.push(action.kind === 'output' ? `out ${action.value}` : action.kind === 'dwell' ? `dwell ${action.ms}` : 'pause');
    }
    const m = result.moves[i];
    if (m) items.push(`${m.rapid ? 'G0' : 'G1'} ${m.to.x},${m.to.y},${m.to.z}`);
  }
  return items;
};

test('drill cycles expand into the moves they mean, Z plunges included when Z is sent', async (t) => {
  const cases = [
    {
      name: 'G81 with G98: back to the height the series began at, repeated at the next X',
      text: 'G0 X0 Y0 Z10\nG98 G81 X5 Y5 Z-2 R1 F100\nX10\nG80\nG0 X0',
      order: ['G0 0,0,100', 'G0 50,50,100', 'G0 50,50,10', 'G1 50,50,-20', 'G0 50,50,100',
        'G0 100,50,100', 'G0 100,50,10', 'G1 100,50,-20', 'G0 100,50,100', 'G0 0,50,100'],
    },
    {
      name: 'G99: back to R, and the next hole starts there',
      text: 'G0 X0 Y0 Z10\nG99 G81 X5 Y5 Z-2 R1\nX10',
      order: ['G0 0,0,100', 'G0 50,50,100', 'G0 50,50,10', 'G1 50,50,-20', 'G0 50,50,10',
        'G0 100,50,10', 'G1 100,50,-20', 'G0 100,50,10'],
    },
    {
      name: 'below R: up to R first, where it stands',
      text: 'G0 X0 Y0 Z-1\nG99 G81 X1 Z-2 R1',
      order: ['G0 0,0,-10', 'G0 0,0,10', 'G0 10,0,10', 'G1 10,0,-20', 'G0 10,0,10'],
    },
    {
      name: 'G83: pecks of Q, back to R after each, down again to just above the depth reached',
      text: 'G0 X0 Y0 Z5\nG83 X1 Y0 Z-5 R1 Q2.5',
      order: ['G0 0,0,50', 'G0 10,0,50', 'G0 10,0,10', 'G1 10,0,-15', 'G0 10,0,10', 'G0 10,0,-12',
        'G1 10,0,-40', 'G0 10,0,10', 'G0 10,0,-37', 'G1 10,0,-50', 'G0 10,0,50'],
    },
    {
      name: 'G73: pecks of Q with a short lift between them',
      text: 'G0 X0 Y0 Z5\nG73 X1 Z-3 R1 Q2',
      order: ['G0 0,0,50', 'G0 10,0,50', 'G0 10,0,10', 'G1 10,0,-10', 'G0 10,0,-7', 'G1 10,0,-30', 'G0 10,0,50'],
    },
    {
      name: 'G82: the dwell at the bottom, P in seconds',
      text: 'G0 X0 Y0 Z5\nG82 X1 Z-1 R1 P0.5',
      order: ['G0 0,0,50', 'G0 10,0,50', 'G0 10,0,10', 'G1 10,0,-10', 'dwell 500', 'G0 10,0,50'],
    },
    {
      name: 'G91: R from the Z the hole starts at, the bottom from R, X/Y from where it stands',
      text: 'G0 X1 Y1 Z5\nG91 G98 G81 X1 Y1 Z-3 R-4',
      order: ['G0 10,10,50', 'G0 20,20,50', 'G0 20,20,10', 'G1 20,20,-20', 'G0 20,20,50'],
    },
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      const result = parse(c.text, { stepsPerMm: 10 });
      assert.deepEqual(result.refused, []);
      assert.deepEqual(runOrder(result), c.order);
    });
  }
  await t.test('with Z not stepped: only the X/Y positioning and the dwells, every hole counted', () => {
    const result = parse(fixture('drill_dwell_chipbreak.nc'), { stepsPerMm: 10, zFixed: true });
    assert.deepEqual(result.refused, []);
    assert.deepEqual(runOrder(result), ['G0 50,50,0', 'dwell 500', 'G0 150,50,0', 'dwell 500', 'G0 250,50,0', 'G0 0,0,0']);
    assert.deepEqual(result.drilling, { holes: 3, lines: 3 });
  });
  await t.test('a Fanuc program: O number and G43 ignored, four holes then a pecked one', () => {
    const result = parse(fixture('fanuc_sign_plate.nc'), { stepsPerMm: 10, zFixed: true });
    assert.deepEqual(result.refused, []);
    const byCode = Object.fromEntries(result.ignored.map((i) => [i.code, i]));
    assert.deepEqual(byCode.O.lines, [2]);
    assert.match(byCode.O.reason, /program number/);
    assert.deepEqual(result.moves.map((m) => [m.line, m.to.x, m.to.y]), [[6, 100, 100], [9, 900, 100], [10, 900, 500], [11, 100, 500], [13, 500, 300]]);
    assert.deepEqual(result.drilling, { holes: 5, lines: 5 });
  });
});

test('laser mode: the output off for every G0 and at S0, on again before a cut with S above 0', async (t) => {
  const outputs = { spindleOn: 1, spindleOff: 0 };
  const cases = [
    ['travels dark, cuts lit', 'M3 S100\nG0 X1\nG1 X2 F100\nG1 X3\nG0 X4\nG1 X5\nM5',
      ['G0 100,0,0', 'out 1', 'G1 200,0,0', 'G1 300,0,0', 'out 0', 'G0 400,0,0', 'out 1', 'G1 500,0,0', 'out 0']],
    ['S0 on a cut switches it off, S above 0 on again', 'M4 S500\nG1 X1 F100\nG1 X2 S0\nG1 X3 S400',
      ['out 1', 'G1 100,0,0', 'out 0', 'G1 200,0,0', 'out 1', 'G1 300,0,0']],
    ['no S read: power 0, so it never comes on', 'M3\nG1 X1 F100\nM5', ['G1 100,0,0']],
    ['a program pause switches it off; the next cut on', 'M3 S10\nG1 X1 F100\nM0\nG1 X2',
      ['out 1', 'G1 100,0,0', 'out 0', 'pause', 'out 1', 'G1 200,0,0']],
    ['under M4 a dwell switches it off (no motion, no power)', 'M4 S10\nG1 X1 F100\nG4 P1\nG1 X2',
      ['out 1', 'G1 100,0,0', 'out 0', 'dwell 1000', 'out 1', 'G1 200,0,0']],
    ['under M3 the power stays through a dwell', 'M3 S10\nG1 X1 F100\nG4 P1\nG1 X2', ['out 1', 'G1 100,0,0', 'dwell 1000', 'G1 200,0,0']],
    ['a G0 that goes nowhere leaves it on', 'M3 S9\nG1 X1 F10\nG0 X1\nG1 X2', ['out 1', 'G1 100,0,0', 'G1 200,0,0']],
    ['the end switches it off', 'M3 S100\nG1 X1 F10\nM30', ['out 1', 'G1 100,0,0', 'out 0']],
  ];
  for (const [name, text, order] of cases) {
    await t.test(name, () => {
      const result = parse(text, { outputs, laserMode: true });
      assert.deepEqual(runOrder(result), order);
      assert.ok(!result.ignored.some((i) => i.code === 'S'), 'S acts in laser mode');
    });
  }
  await t.test('without laser mode M3 switches at once and S is listed as ignored', () => {
    const result = parse('M3 S100\nG0 X1\nG1 X2 F10', { outputs });
    assert.deepEqual(runOrder(result), ['out 1', 'G0 100,0,0', 'G1 200,0,0']);
    assert.deepEqual(result.ignored.map((i) => i.code), ['S']);
  });
  await t.test('a LightBurn-style file: no G0 moves with the beam on', () => {
    const result = parse(fixture('lightburn_laser.gcode'), { outputs, laserMode: true, zFixed: true });
    assert.deepEqual(result.refused, []);
    let on = false;
    for (const item of runOrder(result)) {
      if (item.startsWith('out')) on = item === 'out 1';
      if (item.startsWith('G0')) assert.ok(!on, `${item} with the output on`);
    }
    assert.equal(result.laser.switchedOn, 3);
    assert.deepEqual(runOrder(result).filter((i) => i.startsWith('out')), ['out 1', 'out 0', 'out 1', 'out 0', 'out 1', 'out 0']);
  });
});

test('real posts: path blending, program numbers, operator messages, XZ/YZ arcs, machine-Z retracts', async (t) => {
  await t.test('G64 P0.01 is ignored and G90.1 on its line still acts', () => {
    const result = parse(fixture('linuxcnc_blend.ngc'), { stepsPerMm: 100, zFixed: true });
    assert.deepEqual(result.refused, []);
    const byCode = Object.fromEntries(result.ignored.map((i) => [i.code, i]));
    assert.deepEqual(byCode.G64.lines, [5, 19]);
    assert.deepEqual(byCode.G61.lines, [17]);
    // Absolute centres: every corner chord on its radius of 5 mm about (35, 15) and the others.
    const corner = result.moves.filter((m) => m.line === 10);
    assert.ok(corner.length > 5);
    for (const m of corner) assert.ok(Math.abs(Math.hypot(m.to.x - 3500, m.to.y - 1500) - 500) <= 0.75);
    const square = result.moves.filter((m) => m.line >= 8 && m.line <= 16);
    assert.deepEqual(square[square.length - 1].to, { x: 1500, y: 1000, z: 0 });
  });
  await t.test('an O line with or without a comment is a program number; an O call is refused', () => {
    const result = parse('O0001 (SIGN PLATE)\no12\nG0 X1');
    assert.deepEqual(result.refused, []);
    assert.deepEqual(result.ignored.map((i) => [i.code, i.lines]), [['O', [1, 2]]]);
    assert.match(parse('O100 sub').refused[0].reason, /O words \(subprogram calls/);
    assert.match(parse('G0 X1 O5').refused[0].reason, /O5: O words/);
  });
  await t.test('(MSG, ...) goes with the next pause; every message is kept with its line', () => {
    const result = parse('(MSG, Put the pen in)\nG0 X1\n(msg,clamp the sheet) M0\nG0 X2\nM1\n(MSG, done)');
    assert.deepEqual(result.actions.map((a) => a.text), ['Program pause, line 3: Put the pen in · clamp the sheet', 'Optional stop, line 5']);
    assert.deepEqual(result.messages, [{ line: 1, text: 'Put the pen in' }, { line: 3, text: 'clamp the sheet' }, { line: 6, text: 'done' }]);
    // A refused line keeps its message back with everything else.
    assert.deepEqual(parse('G0 X1 (MSG, no) A5\nM0').actions.map((a) => a.text), ['Program pause, line 2']);
  });
  await t.test('G18 and G19 arcs: chorded in their own plane with Z sent, their X/Y path with Z held', () => {
    // A half circle in XZ about (5, 0): X goes 0 to 10 through Z -5. G2 in G18 is clockwise
    // seen from +Y, where X points left: from X0 the path dips through -Z.
    const xz = parse('G0 X0 Y0 Z0\nG18 G2 X10 Z0 I5 K0', { stepsPerMm: 10 });
    assert.deepEqual(xz.refused, []);
    const arc = xz.moves.filter((m) => m.line === 2);
    for (const m of arc) assert.ok(Math.abs(Math.hypot(m.to.x - 50, m.to.z) - 50) <= 0.75, JSON.stringify(m.to));
    assert.ok(arc.some((m) => m.to.z <= -49), 'through the bottom');
    assert.ok(arc.every((m) => m.to.z <= 0));
    assert.deepEqual(arc[arc.length - 1].to, { x: 100, y: 0, z: 0 });
    // With Z held the same arc is one straight X move.
    const held = parse('G0 X0 Y0\nG18 G2 X10 Z0 I5 K0', { stepsPerMm: 10, zFixed: true });
    assert.deepEqual(held.moves.map((m) => [m.line, m.to.x, m.to.y]), [[2, 100, 0]]);
    // A YZ quarter with a helical X: the X/Y projection runs from the start to the end.
    const yz = parse('G0 X0 Y0\nG19 G3 X4 Y5 Z5 J5 K0', { stepsPerMm: 10, zFixed: true });
    assert.deepEqual(yz.refused, []);
    const ends = yz.moves.filter((m) => m.line === 2);
    assert.deepEqual(ends[ends.length - 1].to, { x: 40, y: 50, z: 0 });
  });
  await t.test('a grbl post with an XZ lead-in and G53 Z retracts: the X/Y path only, G53 Z listed', () => {
    const result = parse(fixture('grbl_vertical_leadin.nc'), { stepsPerMm: 100, zFixed: true });
    assert.deepEqual(result.refused, []);
    const byCode = Object.fromEntries(result.ignored.map((i) => [i.code, i]));
    assert.deepEqual(byCode['G53 Z'].lines, [8, 25]);
    assert.deepEqual(result.moves.filter((m) => m.line === 17).map((m) => [m.to.x, m.to.y]), [[1000, 1000]]);
    assert.deepEqual(result.moves.filter((m) => m.line === 22).map((m) => [m.to.x, m.to.y]), [[1200, 1000]]);
    assert.deepEqual(result.moves[result.moves.length - 1].to, { x: 1200, y: 1000, z: 0 });
  });

});

test('the units a program leaves in force: G21 before any G20/G21, the last one read, not a refused line\'s', () => {
  const cases = [
    ['G0 X1', 'mm'],
    ['G20\nG0 X1', 'inch'],
    ['G20 G0 X1\nG21\nG0 X2', 'mm'],
    ['G21\nG0 X1\nG20 G0 X0.1', 'inch'],
    ['G21\nG20 G2 X1 Y0 R0.1', 'mm'], // the arc's radius is too short: the line is refused whole
  ];
  for (const [text, units] of cases) assert.equal(parse(text).units, units, text);
});
