// @ts-check
// The modal groups: which G and M codes a line may carry, at most one of each group, and the
// modes the line runs in once its own codes are applied to what earlier lines left (units,
// distance mode, plane, motion mode, feed, the drill cycle's retract).

import { MAX_STEP_DELAY_MS } from '../constants.js';

const MM_PER_INCH = 25.4;
const DRILL_CYCLES = [73, 81, 82, 83];
const MOTION_CODES = [0, 1, 2, 3, ...DRILL_CYCLES];
/** @typedef {'x' | 'y' | 'z'} Axis */
// The plane an arc runs in: its two axes, in the order that makes the plane's normal the third
// (right-handed, so that G2 is clockwise seen from the normal's positive end), and the centre
// word of each of the two.
/** @type {Record<number, { axes: [Axis, Axis, Axis], centre: [string, string], words: string }>} */
const PLANES = {
  17: { axes: ['x', 'y', 'z'], centre: ['I', 'J'], words: 'I/J' },
  18: { axes: ['z', 'x', 'y'], centre: ['K', 'I'], words: 'I/K' },
  19: { axes: ['y', 'z', 'x'], centre: ['J', 'K'], words: 'J/K' },
};

// G codes that change no path here, with what they mean.
/** @type {Record<number, string>} */
const IGNORED_G = {
  17: 'XY plane, the one arcs run in',
  40: 'cutter compensation off',
  49: 'tool length offset off',
  54: 'work system 1, which is the panel\'s work zero ("Zero here")',
  61: 'exact path mode: the machine stops at every point anyway',
  61.1: 'exact path mode: the machine stops at every point anyway',
  64: 'path blending (and its P/Q tolerances): the machine stops at every point anyway',
  91.1: 'arc centres relative to the start, as always here',
  94: 'feed in units per minute, as always here',
};
const KNOWN_G = [...MOTION_CODES, 4, 18, 19, 20, 21, 28, 30, 53, 80, 90, 91, 90.1, 98, 99];
const OTHER_WORK_SYSTEMS = [54.1, 55, 56, 57, 58, 59, 59.1, 59.2, 59.3];
/** @type {Record<number, string>} */
const IGNORED_M = { 48: 'feed and speed overrides on', 49: 'feed and speed overrides off' };
const KNOWN_M = [0, 1, 2, 30, 3, 4, 5, 6, 7, 8, 9];

/** @typedef {import('./words.js').Block} Block */
/** @typedef {import('./words.js').Refusal} Refusal */
/**
 * The reader's modal state: what earlier lines set and later lines keep.
 * cycle: the words a drill cycle keeps from line to line (R, Z, Q, P in mm, P as written) and
 * the Z its series began at, while a drill cycle is the motion mode; retract 98 or 99.
 * @typedef {{ words: Record<string, number>, initialZ: number }} CycleState
 * @typedef {{ mmPerUnit: number, absolute: boolean, centresAbsolute: boolean, plane: number,
 *   motion: number | null, feedDelayMs: number | null, tool: number | null,
 *   retract: number, cycle: CycleState | null }} Modal
 */
/**
 * The modes one line runs in: the modal state with the line's own codes applied.
 * @typedef {{ units: number, absolute: boolean, plane: number, motion: number | null,
 *   homeG: number | undefined, motionGs: number[], hasAxes: boolean, straightOrArc: boolean,
 *   isArc: boolean, cycleMode: boolean, isCycle: boolean, retract: number }} LineModes
 */

/** @returns {Modal} the modes a program starts in */
function startModal() {
  return {
    mmPerUnit: 1, // G21
    absolute: true, // G90
    centresAbsolute: false, // G91.1
    plane: 17,
    motion: null, // 0, 1, 2, 3 or a drill cycle once read
    feedDelayMs: null, // from the last F
    tool: null, // the last T
    retract: 98, // a drill cycle goes back to the Z its series began at
    cycle: null,
  };
}

/** @param {number | null} motion */
const isDrillCycle = (motion) => motion !== null && DRILL_CYCLES.includes(motion);

// The step delay in ms for a feed of mmPerMinute: one step of one axis per delay, so a move
// along one axis runs at the feed. Limited to the program's largest pause.
/** @param {number} mmPerMinute @param {number} stepsPerMm */
function stepDelayForFeed(mmPerMinute, stepsPerMm) {
  const delay = Math.round(60000 / (mmPerMinute * stepsPerMm));
  return Math.min(MAX_STEP_DELAY_MS, Math.max(0, delay));
}

/**
 * The G codes: each one known, or ignored with a note, and at most one of each modal group.
 * zFixed: Z is never stepped, so a tool length offset changes nothing.
 * @param {Block} block
 * @param {boolean} zFixed
 * @returns {Refusal | null}
 */
function checkGCodes(block, zFixed) {
  const { gs, axes } = block;
  for (const g of gs) {
    if (KNOWN_G.includes(g)) continue;
    if (g in IGNORED_G) block.notes.push([`G${g}`, IGNORED_G[g]]);
    else if (g === 43) {
      if (!zFixed) return { reason: 'G43: a tool length offset would change Z, which switches an output here', axes };
      block.notes.push(['G43', 'tool length offset: Z is never stepped']);
    } else if (Math.floor(g) === 92) return { reason: `G${g} sets a new origin: use "Zero here" on the panel instead` };
    else if (OTHER_WORK_SYSTEMS.includes(g)) return { reason: `G${g}: only G54, the panel's work zero, is kept`, axes };
    else if ([41, 42].includes(g)) return { reason: `G${g}: cutter compensation is not supported`, axes };
    else if (g === 93 || g === 95) return { reason: `G${g}: only feeds per minute (G94) are supported`, axes };
    else return { reason: `G${g} is not supported`, axes };
  }
  /** @param {number[]} codes */
  const group = (...codes) => gs.filter((g) => codes.includes(g)).length;
  const motionGs = gs.filter((g) => MOTION_CODES.includes(g));
  if (motionGs.length > 1 || group(17, 18, 19) > 1 || group(20, 21) > 1 || group(90, 91) > 1) {
    return { reason: 'conflicting G codes', axes };
  }
  if (group(90.1, 91.1) > 1 || group(98, 99) > 1) return { reason: 'conflicting G codes', axes };
  if (gs.includes(80) && motionGs.some((g) => DRILL_CYCLES.includes(g))) {
    return { reason: 'G80 ends the drill cycle its line starts', axes };
  }
  const homeG = gs.find((g) => g === 28 || g === 30);
  if (homeG !== undefined && (motionGs.length || gs.includes(53) || group(28, 30) > 1)) {
    return { reason: `G${homeG} and another code both use the axis words`, axes };
  }
  return null;
}

/**
 * The modes the line runs in: its own codes act before its feed and its move.
 * @param {Block} block
 * @param {Modal} modal
 * @returns {LineModes}
 */
function lineModes(block, modal) {
  const { gs, axes } = block;
  const motionGs = gs.filter((g) => MOTION_CODES.includes(g));
  const homeG = gs.find((g) => g === 28 || g === 30);
  // G80 ends a drill cycle; a G0 or G1 mode it finds stays, as posts that write G80 in their
  // header expect.
  const kept = gs.includes(80) && isDrillCycle(modal.motion) ? null : modal.motion;
  const motion = motionGs.length ? motionGs[0] : kept;
  const hasAxes = Object.keys(axes).length > 0;
  const cycleMode = isDrillCycle(motion);
  const straightOrArc = hasAxes && homeG === undefined && !cycleMode;
  return {
    units: gs.includes(20) ? MM_PER_INCH : gs.includes(21) ? 1 : modal.mmPerUnit,
    absolute: gs.includes(90) ? true : gs.includes(91) ? false : modal.absolute,
    plane: gs.includes(17) ? 17 : gs.includes(18) ? 18 : gs.includes(19) ? 19 : modal.plane,
    motion,
    homeG,
    motionGs,
    hasAxes,
    straightOrArc,
    isArc: straightOrArc && (motion === 2 || motion === 3),
    cycleMode,
    isCycle: hasAxes && homeG === undefined && cycleMode,
    retract: gs.includes(98) ? 98 : gs.includes(99) ? 99 : modal.retract,
  };
}

/**
 * Axis words need a motion mode, G53 a straight absolute move.
 * @param {Block} block
 * @param {LineModes} modes
 * @returns {Refusal | null}
 */
function checkMotionWords(block, modes) {
  const { axes } = block;
  if (modes.straightOrArc && modes.motion === null) {
    return { reason: 'X/Y/Z before any G0, G1, G2 or G3 (or after G80 ended a drill cycle)', axes };
  }
  if (block.gs.includes(53) && (!modes.straightOrArc || modes.isArc || !modes.absolute)) {
    return { reason: 'G53 needs a G0 or G1 move in absolute coordinates (G90)', axes };
  }
  return null;
}

/**
 * The M codes: each one known, or ignored with a note, and at most one of each modal group.
 * @param {Block} block
 * @returns {Refusal | null}
 */
function checkMCodes(block) {
  const { ms, axes } = block;
  for (const v of ms) {
    if (KNOWN_M.includes(v)) continue;
    if (v in IGNORED_M) block.notes.push([`M${v}`, IGNORED_M[v]]);
    else if ([97, 98, 99].includes(v)) return { reason: `M${v}: subprograms are not supported`, axes };
    else return { reason: `M${v}: an M code unknown here, which may do anything: remove the line to run`, axes };
  }
  /** @param {number[]} codes */
  const group = (...codes) => ms.filter((v) => codes.includes(v)).length;
  if (group(0, 1, 2, 30) > 1 || group(3, 4, 5) > 1 || (group(9) && group(7, 8))) {
    return { reason: 'conflicting M codes', axes };
  }
  return null;
}

// A G80 on a line when no drill cycle is on: it changes nothing, so it is listed.
/** @param {Block} block @param {Modal} modal */
function g80Alone(block, modal) {
  return block.gs.includes(80) && !isDrillCycle(modal.motion);
}

export {
  MM_PER_INCH,
  PLANES,
  startModal,
  stepDelayForFeed,
  checkGCodes,
  lineModes,
  checkMotionWords,
  checkMCodes,
  g80Alone,
};
