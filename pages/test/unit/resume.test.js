import test from 'node:test';
import assert from 'node:assert/strict';
import { checkProgram } from '../../src/plan.js';
import { programHash } from '../../src/program_store.js';
import { lineReached, loadRunRecord, noteLineReached, resumeLine, saveRunRecord } from '../../src/resume.js';
import { DEFAULTS } from '../../src/settings.js';

const SETTINGS = { ...DEFAULTS, stepsPerMm: 10, limitX: 1000, limitY: 1000, stretchSteps: 10 };
// Lines 1 to 6: units, three moves (2, 4, 5), a comment, the end.
const TEXT = 'G21 G90\nG1 X10 F60\n(corner)\nY5\nG0 X1 Y1\nM30';
const PROGRAM = checkProgram(TEXT, SETTINGS, { x: 0, y: 0, z: 0 });
const HASH = programHash(TEXT);

const state = ({ line, x = 50, y = 0, z = 0, running = false, held = 0, startId = 'aaaaaaaaaaaaaaaa' }) => ({
  startId,
  registers: { x, previousX: x, y, previousY: y, z, line, stepDelay: 0 },
  written: { x, y },
  linkOpen: true,
  move: { running, done: 0, planned: 0 },
  held,
});

test('Resume is offered from the line the program holds while a run of this program is part way', () => {
  const record = (more) => ({ hash: HASH, startId: 'aaaaaaaaaaaaaaaa', line: 4, ended: false, ...more });
  const cases = [
    ['in the middle of line 4', state({ line: 4, x: 100, y: 30 }), null, 4],
    ['line 2 half way', state({ line: 2 }), null, 2],
    ['line 1 is a plain Run', state({ line: 1 }), null, null],
    ['line 0: nothing ran', state({ line: 0 }), null, null],
    ['past the program', state({ line: 7 }), null, null],
    ['past the last line that runs', state({ line: 6 }), null, null],
    ['at the end after the last move: finished', state({ line: 5, x: 10, y: 10 }), null, null],
    ['on the last move, not at its end', state({ line: 5, x: 40, y: 30 }), null, 5],
    ['a move is running', state({ line: 4, running: true }), null, null],
    ['a move is waiting', state({ line: 4, held: 1 }), null, null],
    ['this browser stopped its own run there', state({ line: 4 }), record({}), 4],
    ['this browser ran it to its end', state({ line: 4 }), record({ ended: true }), null],
    ['this browser left that line with another program', state({ line: 4 }), record({ hash: '0123456789abcdef' }), null],
    ['the record is of an earlier start of the program', state({ line: 4 }), record({ ended: true, startId: 'bbbbbbbbbbbbbbbb' }), 4],
    ['the record is of another line', state({ line: 4 }), record({ ended: true, line: 2 }), 4],
  ];
  for (const [name, s, r, want] of cases) assert.equal(resumeLine(PROGRAM, s, r, HASH), want, name);
  assert.equal(resumeLine(null, state({ line: 4 })), null, 'no program checked');
  assert.equal(resumeLine(checkProgram('G0 X1\nG92 X0\nG0 X2', SETTINGS, { x: 0, y: 0, z: 0 }), state({ line: 3 })), null, 'not runnable');
});

test('the run record round trip; a damaged one is none', () => {
  const store = new Map();
  const storage = { getItem: (k) => store.get(k) ?? null, setItem: (k, v) => store.set(k, v) };
  assert.equal(loadRunRecord(storage), null);
  saveRunRecord(storage, { hash: HASH, startId: 'aaaaaaaaaaaaaaaa', line: 3, ended: false });
  assert.deepEqual(loadRunRecord(storage), { hash: HASH, startId: 'aaaaaaaaaaaaaaaa', line: 3, ended: false });
  store.set('redoVelto.lastRun', '{"hash": 5');
  assert.equal(loadRunRecord(storage), null);
  store.set('redoVelto.lastRun', '{"hash": "x", "startId": "y", "line": "3", "ended": false}');
  assert.equal(loadRunRecord(storage), null);
});

test('programHash tells texts apart and gives the same 16 hex digits for the same text', () => {
  assert.match(HASH, /^[0-9a-f]{16}$/);
  assert.equal(programHash(TEXT), HASH);
  const near = [TEXT + '\n', TEXT.replace('X10', 'X11'), TEXT.replace('\n', '\r\n'), '', 'a', 'b'];
  const hashes = new Set([HASH, ...near.map(programHash)]);
  assert.equal(hashes.size, near.length + 1);
});

test('the line reached outlasts a Set position (line 0) of the same start of the program, not a restart', () => {
  const store = new Map();
  const storage = { getItem: (k) => store.get(k) ?? null, setItem: (k, v) => store.set(k, v) };
  assert.equal(lineReached(storage, state({ line: 0 })), 0, 'none seen');
  noteLineReached(storage, state({ line: 4 }));
  noteLineReached(storage, state({ line: 0 }));
  assert.equal(lineReached(storage, state({ line: 0 })), 4, 'after a Set position');
  assert.equal(lineReached(storage, state({ line: 2 })), 2, 'the register when it holds a line');
  assert.equal(lineReached(storage, state({ line: 0, startId: 'bbbbbbbbbbbbbbbb' })), 0, 'the program restarted');
  assert.equal(lineReached(storage, null), 0);
  store.set('redoVelto.lineReached', '{"line": ');
  assert.equal(lineReached(storage, state({ line: 0 })), 0, 'damaged');
  // Resume judges the line reached, not the register's 0.
  assert.equal(resumeLine(PROGRAM, state({ line: 0 }), null, HASH, 4), 4);
});
