// @ts-check
// The reader's one record: what it was given (setup, fixed for the program), the modes earlier
// lines left (modal), where the program stands (mm and at), the switches as they stand, and
// what the program has made so far (made). Every stage reads and changes this record; the
// helpers here are the ones all of them share: a word listed as ignored (and the tally of a
// word's lines it keeps), and the point axis words name, in work mm and in machine steps.

import { startModal } from './modes.js';
import { AXES } from './words.js';

/** @typedef {{ x: number, y: number, z: number }} Point */
/** @typedef {import('./modes.js').Modal} Modal */
/** @typedef {import('./words.js').Word} Word */
/**
 * The port value each word writes, or null when no setting maps it.
 * @typedef {{ spindleOn: number | null, spindleOff: number | null, coolantOn: number | null,
 *   coolantOff: number | null, zDown: number | null, zUp: number | null }} Outputs
 */
/**
 * What a reader is given. stepsPerMm: one number for every axis, or each axis's own; start:
 * the machine steps where it stands (G91 counts from there); stepDelayMs for G0, G28 and G1
 * before any F; offset: the work zero in machine steps; home: machine steps; dwellUnit 's' or
 * 'ms'; zBelowMm: the height of the Z outputs; zFixed: Z is held where it stands (it is never
 * stepped and switches nothing); laserMode: the spindle output is a laser's, on only while
 * cutting with S above 0.
 * @typedef {{ stepsPerMm: number | Point, start: Point, stepDelayMs: number, offset?: Point,
 *   home?: Point, arcToleranceMm?: number, dwellUnit?: string, outputs?: Partial<Outputs>,
 *   zBelowMm?: number, zFixed?: boolean, laserMode?: boolean }} ReaderOptions
 */
/**
 * @typedef {{ spm: Point, finest: number, start: Point, offset: Point, home: Point,
 *   stepDelayMs: number, toleranceMm: number, chordMm: number, outputs: Outputs,
 *   zFixed: boolean, zOutputs: boolean, zBelowMm: number, laserMode: boolean,
 *   dwellMs: (p: number) => number }} Setup
 */
/** @typedef {{ line: number, from: Point, to: Point, delayMs: number, rapid: boolean }} Move */
/**
 * What runs between moves; before: how many moves come ahead of it.
 * @typedef {{ kind: 'pause', before: number, line: number, text: string }
 *   | { kind: 'dwell', before: number, line: number, ms: number }
 *   | { kind: 'output', before: number, line: number, value: number, group: string, word: string }} Action
 */
/** @typedef {{ line: number, text: string, reason: string, from: Point, to?: Point }} RefusedLine */
/** @typedef {{ code: string, reason: string, count: number, lines: number[] }} Ignored */
/** @typedef {{ line: number, text: string }} Message */
/**
 * A word that would switch an output no setting maps; on: it switches its group on.
 * @typedef {{ word: string, group: 'spindle' | 'coolant', on: boolean, count: number,
 *   lines: number[] }} Unmapped
 */
/** @typedef {{ line: number | null, text: string }} Warning */
/**
 * @typedef {{ moves: Move[], actions: Action[], refused: RefusedLine[], messages: Message[],
 *   ignoredByWord: Map<string, Ignored>, unmapped: Map<string, Unmapped>,
 *   drilling: { holes: number, lines: number, lastLine: number } }} Made
 */
/**
 * The laser: M3/M4 (mode), the last S (power, 0 until one is read, as grbl starts), whether
 * the output is on now and how often a cut switched it on. Laser mode only.
 * @typedef {{ mode: number | null, power: number, on: boolean, switchedOn: number }} Laser
 */
/**
 * What the markers and the unit warning need: whether a line of code has been read (a "%"
 * after one ends the program), the first G20/G21's line, and the first length word read
 * before any.
 * @typedef {{ codeSeen: boolean, unitsLine: number | null,
 *   unstated: { line: number, word: Word } | null }} Marks
 */
/**
 * groupsOn: the output groups switched on and not yet off ('spindle', 'coolant', 'z');
 * zBelow: where the Z output stands; pendingMessages: read since the last pause.
 * @typedef {{ setup: Setup, modal: Modal, made: Made, mm: Point, at: Point, laser: Laser,
 *   zBelow: boolean, groupsOn: Set<string>, lineCount: number, endLine: number | null,
 *   pendingMessages: string[], marks: Marks }} Reader
 */
/**
 * What a program makes, line numbers from 1. Moves to the point already reached are left out;
 * units: as G20/G21 leave them at the end.
 * @typedef {{ totalLines: number, moves: Move[], actions: Action[], refused: RefusedLine[],
 *   ignored: Ignored[], messages: Message[], drilling: { holes: number, lines: number },
 *   laser: { mode: boolean, switchedOn: number }, endLine: number | null,
 *   units: 'mm' | 'inch', warnings: Warning[] }} Program
 */

const noOutputs = { spindleOn: null, spindleOff: null, coolantOn: null, coolantOff: null, zDown: null, zUp: null };
const LINES_KEPT = 10; // of each ignored word; the rest are counted

/** @param {ReaderOptions} options @returns {Setup} */
function setupOf(options) {
  const given = options.stepsPerMm;
  const spm = typeof given === 'number' ? { x: given, y: given, z: given } : given;
  const finest = Math.max(spm.x, spm.y); // a step of the finer of X and Y is the smallest one
  const toleranceMm = options.arcToleranceMm === undefined ? 0.01 : options.arcToleranceMm;
  /** @type {Outputs} */
  const outputs = { ...noOutputs, ...(options.outputs || {}) };
  const zFixed = Boolean(options.zFixed);
  return {
    spm,
    finest,
    start: options.start,
    offset: options.offset || { x: 0, y: 0, z: 0 },
    home: options.home || { x: 0, y: 0, z: 0 },
    stepDelayMs: options.stepDelayMs,
    toleranceMm,
    chordMm: Math.min(toleranceMm, 0.5 / finest),
    outputs,
    zFixed,
    zOutputs: !zFixed && (outputs.zDown !== null || outputs.zUp !== null),
    zBelowMm: options.zBelowMm || 0,
    laserMode: Boolean(options.laserMode),
    dwellMs: (p) => Math.round(options.dwellUnit === 'ms' ? p : p * 1000),
  };
}

/** @param {ReaderOptions} options @returns {Reader} */
function createRecord(options) {
  const setup = setupOf(options);
  const { start, offset, spm } = setup;
  return {
    setup,
    modal: startModal(),
    made: {
      moves: [],
      actions: [],
      refused: [],
      messages: [],
      ignoredByWord: new Map(),
      unmapped: new Map(),
      drilling: { holes: 0, lines: 0, lastLine: 0 },
    },
    // Work mm for exact sums of incremental moves, machine steps as sent.
    mm: { x: (start.x - offset.x) / spm.x, y: (start.y - offset.y) / spm.y, z: (start.z - offset.z) / spm.z },
    at: { x: start.x, y: start.y, z: start.z },
    laser: { mode: null, power: 0, on: false, switchedOn: 0 },
    zBelow: false,
    groupsOn: new Set(),
    lineCount: 0,
    endLine: null,
    pendingMessages: [],
    marks: { codeSeen: false, unitsLine: null, unstated: null },
  };
}

// One more line of the word `key` in `byWord`: its entry (fresh() on its first line) counts
// every line and keeps the first LINES_KEPT.
/**
 * @template {{ count: number, lines: number[] }} T
 * @param {Map<string, T>} byWord @param {string} key @param {number} line @param {() => T} fresh
 */
function tally(byWord, key, line, fresh) {
  let entry = byWord.get(key);
  if (!entry) {
    entry = fresh();
    byWord.set(key, entry);
  }
  entry.count += 1;
  if (entry.lines.length < LINES_KEPT) entry.lines.push(line);
}

/** @param {Reader} r @param {number} line @param {string} code @param {string} reason */
function ignore(r, line, code, reason) {
  tally(r.made.ignoredByWord, code, line, () => ({ code, reason, count: 0, lines: [] }));
}

// The machine steps of a work-mm point; Z stays where it stood when it is never stepped.
/** @param {Reader} r @param {Point} p @returns {Point} */
function toSteps(r, p) {
  const { spm, offset, zFixed, start } = r.setup;
  return {
    x: Math.round(p.x * spm.x) + offset.x + 0,
    y: Math.round(p.y * spm.y) + offset.y + 0,
    z: zFixed ? start.z : Math.round(p.z * spm.z) + offset.z + 0,
  };
}

/** @param {Point} a @param {Point} b */
const samePoint = (a, b) => a.x === b.x && a.y === b.y && a.z === b.z;

// The work-mm point the axis words name, in the line's distance mode and units.
/** @param {Reader} r @param {Record<string, number>} axes @param {boolean} incremental @returns {Point} */
function target(r, axes, incremental, units = r.modal.mmPerUnit) {
  const point = { ...r.mm };
  for (const letter of AXES) {
    if (!(letter in axes)) continue;
    const key = /** @type {keyof Point} */ (letter.toLowerCase());
    point[key] = incremental ? r.mm[key] + axes[letter] * units : axes[letter] * units;
  }
  return point;
}

export { createRecord, ignore, tally, toSteps, samePoint, target };
