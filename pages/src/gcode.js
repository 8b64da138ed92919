// @ts-check
// The G-code the panel runs, read line by line into straight moves in machine steps and the
// actions between them (pauses, dwells, outputs). A line that would move the machine and cannot
// be run as written is refused, with its line and why: one such line refuses the whole program,
// since running the rest would cut another shape. Only words that change no path are listed as
// ignored. Coordinates are work coordinates (mm or inch) from the work zero, held in machine
// steps.

import { arcPoints } from './arcs.js';
import { MAX_STEP_DELAY_MS } from './constants.js';

const MM_PER_INCH = 25.4;
const fmt = (v) => Number(v.toFixed(4)).toString();
const WORD = /([A-Z])([+-]?(?:\d+\.?\d*|\.\d+))/y;
const AXES = ['X', 'Y', 'Z'];
const ARC_WORDS = ['I', 'J', 'K', 'R'];
const PARAMETER_WORDS = [...ARC_WORDS, 'P', 'H', 'Q'];
const DRILL_CYCLES = [73, 81, 82, 83];
const MOTION_CODES = [0, 1, 2, 3, ...DRILL_CYCLES];
// The plane an arc runs in: its two axes, in the order that makes the plane's normal the third
// (right-handed, so that G2 is clockwise seen from the normal's positive end), and the centre
// word of each of the two.
const PLANES = {
  17: { axes: ['x', 'y', 'z'], centre: ['I', 'J'], words: 'I/J' },
  18: { axes: ['z', 'x', 'y'], centre: ['K', 'I'], words: 'I/K' },
  19: { axes: ['y', 'z', 'x'], centre: ['J', 'K'], words: 'J/K' },
};
// A pecking cycle goes back down to this far above the depth it reached (mm), as LinuxCNC does.
const PECK_CLEARANCE_MM = 0.254;
const MAX_PECKS = 10000; // per hole; past this the line is refused rather than freeze the page
const OTHER_AXES = { A: 'axis A', B: 'axis B', C: 'axis C', U: 'axis U', V: 'axis V', W: 'axis W', E: 'an extruder' };

// G codes that change no path here, with what they mean.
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
const OTHER_WORK_SYSTEMS = [54.1, 55, 56, 57, 58, 59, 59.1, 59.2, 59.3];
const IGNORED_M = { 48: 'feed and speed overrides on', 49: 'feed and speed overrides off' };

function splitLines(text) {
  const lines = text.split(/\r\n|\r|\n/);
  if (lines.length > 1 && lines[lines.length - 1] === '') lines.pop();
  return lines;
}

// The line without its comments: "( ... )" anywhere (an unclosed one runs to the end), and
// everything after ";".
function stripComments(line) {
  if (!line.includes('(') && !line.includes(';')) return line;
  let code = '';
  let inParen = false;
  for (const ch of line) {
    if (inParen) {
      if (ch === ')') inParen = false;
    } else if (ch === '(') {
      inParen = true;
    } else if (ch === ';') {
      break;
    } else {
      code += ch;
    }
  }
  return code;
}

// The operator message of a "(MSG, text)" comment on the line, or null.
/** @param {string} line @returns {string | null} */
function messageOf(line) {
  const found = /\(\s*MSG\s*,([^)]*)\)?/i.exec(line);
  return found ? found[1].trim() : null;
}

// The words of a line without comments, or null when some part of it is no word.
function readWords(code) {
  const compact = code.replace(/\s+/g, '').toUpperCase();
  const words = [];
  WORD.lastIndex = 0;
  while (WORD.lastIndex < compact.length) {
    const at = WORD.lastIndex;
    const match = WORD.exec(compact);
    if (!match) return { words: null, rest: compact.slice(at) };
    words.push({ letter: match[1], text: match[0], value: Number(match[2]) });
  }
  return { words, rest: '' };
}

// The step delay in ms for a feed of mmPerMinute: one step of one axis per delay, so a move
// along one axis runs at the feed. Limited to the program's largest pause.
function stepDelayForFeed(mmPerMinute, stepsPerMm) {
  const delay = Math.round(60000 / (mmPerMinute * stepsPerMm));
  return Math.min(MAX_STEP_DELAY_MS, Math.max(0, delay));
}

const noOutputs = { spindleOn: null, spindleOff: null, coolantOn: null, coolantOff: null, zDown: null, zUp: null };

// A line is read in stages, the way a controller executes a block: its words are split and
// sorted (splitWords), checked against the modal groups (checkGCodes, lineModes with
// checkMotionWords, checkMCodes) and against the codes that give them meaning (checkParameters),
// the arc worked out; only then does the line change anything: first its non-motion words, then
// its motion, then its program stops. Every check comes before the first change, so a refused
// line leaves the reader as it was.

/** @typedef {{ letter: string, text: string, value: number }} Word */
/**
 * A line's words sorted by what they do. notes: the words that change no path, each with why,
 * listed as ignored once the line runs.
 * @typedef {{ gs: number[], ms: number[], axes: Record<string, number>,
 *   params: Record<string, number>, feed: Word | null, toolWord: Word | null,
 *   speed: Word | null, notes: [string, string][] }} Block
 */
/**
 * Why a line cannot run; axes: its axis words, when where it would have gone is drawn.
 * @typedef {{ reason: string, axes?: Record<string, number> }} Refusal
 */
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

/**
 * Sorts a line's words into a block, refusing a word given twice and any this machine lacks.
 * @param {Word[]} words
 * @returns {{ block: Block, refusal?: undefined } | { refusal: Refusal, block?: undefined }}
 */
function splitWords(words) {
  /** @type {Block} */
  const block = { gs: [], ms: [], axes: {}, params: {}, feed: null, toolWord: null, speed: null, notes: [] };
  const { axes, params } = block;
  const refusal = (reason, withAxes = false) => ({ refusal: withAxes ? { reason, axes } : { reason } });
  for (const word of words) {
    const { letter, value } = word;
    if (letter === 'G') block.gs.push(value);
    else if (letter === 'M') block.ms.push(value);
    else if (AXES.includes(letter) || PARAMETER_WORDS.includes(letter) || letter === 'F' || letter === 'T') {
      const into = AXES.includes(letter) ? axes : params;
      if (letter in into || (letter === 'F' && block.feed) || (letter === 'T' && block.toolWord)) {
        return refusal(`${letter} given twice`);
      }
      if (letter === 'F') block.feed = word;
      else if (letter === 'T') block.toolWord = word;
      else into[letter] = value;
    } else if (letter === 'S') {
      if (block.speed) return refusal('S given twice');
      block.speed = word;
    } else if (letter === 'N') continue;
    else if (letter in OTHER_AXES) return refusal(`${word.text}: ${OTHER_AXES[letter]} is not on this machine`, true);
    else if (letter === 'O') return refusal(`${word.text}: O words (subprogram calls) are not supported`);
    else return refusal(`${word.text}: ${letter} words are not supported`, true);
  }
  return { block };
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
    if ([...MOTION_CODES, 4, 18, 19, 20, 21, 28, 30, 53, 80, 90, 91, 90.1, 98, 99].includes(g)) continue;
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
  const kept = gs.includes(80) && DRILL_CYCLES.includes(/** @type {number} */ (modal.motion)) ? null : modal.motion;
  const motion = motionGs.length ? motionGs[0] : kept;
  const hasAxes = Object.keys(axes).length > 0;
  const cycleMode = DRILL_CYCLES.includes(/** @type {number} */ (motion));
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
    if ([0, 1, 2, 30, 3, 4, 5, 6, 7, 8, 9].includes(v)) continue;
    if (v in IGNORED_M) block.notes.push([`M${v}`, IGNORED_M[v]]);
    else if ([97, 98, 99].includes(v)) return { reason: `M${v}: subprograms are not supported`, axes };
    else return { reason: `M${v}: an M code unknown here, which may do anything: remove the line to run`, axes };
  }
  const group = (...codes) => ms.filter((v) => codes.includes(v)).length;
  if (group(0, 1, 2, 30) > 1 || group(3, 4, 5) > 1 || (group(9) && group(7, 8))) {
    return { reason: 'conflicting M codes', axes };
  }
  return null;
}

/**
 * Words that only mean something with their code must have it, and their values must fit it.
 * @param {Block} block
 * @param {LineModes} modes
 * @returns {Refusal | null}
 */
function checkParameters(block, modes) {
  const { gs, axes, params, feed } = block;
  const { isArc, cycleMode, motion } = modes;
  const plane = PLANES[modes.plane];
  const pecking = cycleMode && (motion === 73 || motion === 83);
  for (const letter of Object.keys(params)) {
    const used =
      (ARC_WORDS.includes(letter) && isArc) ||
      (letter === 'R' && cycleMode) ||
      (letter === 'Q' && (pecking || gs.includes(64))) ||
      (letter === 'P' && (gs.includes(4) || isArc || gs.includes(64) || (cycleMode && motion === 82))) ||
      (letter === 'H' && gs.includes(43));
    if (used) continue;
    const why = cycleMode ? ` in a G${motion} cycle` : '';
    return { reason: `${letter}${params[letter]} has nothing to act on${why}`, axes };
  }
  if (isArc) {
    const stray = ['I', 'J', 'K'].find((letter) => letter in params && !plane.centre.includes(letter));
    if (stray) return { reason: `${stray} is no arc centre word in the G${modes.plane} plane (${plane.words})`, axes };
    const centreGiven = plane.centre.some((letter) => letter in params);
    if ('R' in params && centreGiven) return { reason: `an arc takes R or ${plane.words}, not both`, axes };
    if (!('R' in params) && !centreGiven) return { reason: `an arc needs ${plane.words} or R`, axes };
  }
  if (feed !== null && !(feed.value > 0)) return { reason: `${feed.text}: the feed must be above 0`, axes };
  if (gs.includes(4) && !('P' in params && params.P >= 0)) return { reason: 'G4 needs P, the dwell time, of 0 or more', axes };
  if (gs.includes(4) && (modes.hasAxes || modes.motionGs.length)) return { reason: 'G4 and a move on one line', axes };
  return null;
}

// A reader of one program, fed its lines in order (so a long program can be read a slice at a
// time). options: stepsPerMm (a number, or { x, y, z }); start {x, y, z}, the machine steps
// where it stands (G91 counts from there); stepDelayMs for G0, G28 and G1 before any F; offset
// {x, y, z}, the work zero in machine steps; home {x, y, z}, machine steps; arcToleranceMm;
// dwellUnit 's' or 'ms'; outputs {spindleOn, ...} port values or null; zBelowMm, the height of
// the Z outputs; zFixed: Z is held where it stands (it is never stepped and switches nothing);
// laserMode: the spindle output is a laser's, on only while cutting with S above 0.
function createReader(options) {
  // Steps per mm of each axis.
  const given = options.stepsPerMm;
  const spm = typeof given === 'number' ? { x: given, y: given, z: given } : given;
  const finest = Math.max(spm.x, spm.y); // a step of the finer of X and Y is the smallest one
  const start = options.start;
  const offset = options.offset || { x: 0, y: 0, z: 0 };
  const home = options.home || { x: 0, y: 0, z: 0 };
  const toleranceMm = options.arcToleranceMm === undefined ? 0.01 : options.arcToleranceMm;
  const chordMm = Math.min(toleranceMm, 0.5 / finest);
  const outputs = { ...noOutputs, ...(options.outputs || {}) };
  const zFixed = Boolean(options.zFixed);
  const zOutputs = !zFixed && (outputs.zDown !== null || outputs.zUp !== null);
  const zBelowMm = options.zBelowMm || 0;
  const laserMode = Boolean(options.laserMode);
  const dwellMsOf = (p) => Math.round(options.dwellUnit === 'ms' ? p : p * 1000);

  const moves = [];
  const actions = [];
  const refused = [];
  const messages = [];
  const ignoredByWord = new Map();
  let lineCount = 0;
  /** @type {number | null} */
  let endLine = null;
  const drilling = { holes: 0, lines: 0, lastLine: 0 };
  /** @type {string[]} messages that wait for the next pause */
  let pendingMessages = [];

  /** @type {Modal} */
  const modal = {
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
  // The laser: M3/M4 (mode), the last S (power, 0 until one is read, as grbl starts) and whether
  // the output is on now. Laser mode only.
  const laser = { mode: /** @type {number | null} */ (null), power: 0, on: false, switchedOn: 0 };
  let zBelow = false; // where the Z output stands
  const groupsOn = new Set();
  // Where the program stands: work mm for exact sums of incremental moves, machine steps as sent.
  const mm = { x: (start.x - offset.x) / spm.x, y: (start.y - offset.y) / spm.y, z: (start.z - offset.z) / spm.z };
  let at = { x: start.x, y: start.y, z: start.z };

  const toSteps = (p) => ({
    x: Math.round(p.x * spm.x) + offset.x + 0,
    y: Math.round(p.y * spm.y) + offset.y + 0,
    z: zFixed ? start.z : Math.round(p.z * spm.z) + offset.z + 0,
  });
  const samePoint = (a, b) => a.x === b.x && a.y === b.y && a.z === b.z;

  function ignore(line, code, reason) {
    let entry = ignoredByWord.get(code);
    if (!entry) {
      entry = { code, reason, count: 0, lines: [] };
      ignoredByWord.set(code, entry);
    }
    entry.count += 1;
    if (entry.lines.length < 10) entry.lines.push(line);
  }

  function output(line, group, value, word) {
    if (value === null) return;
    actions.push({ kind: 'output', before: moves.length, line, value, group, word });
  }

  // An operator pause, with the messages read since the last one.
  function pause(line, text) {
    const said = pendingMessages.length ? `${text}: ${pendingMessages.join(' · ')}` : text;
    pendingMessages = [];
    actions.push({ kind: 'pause', before: moves.length, line, text: said });
  }

  function switchLaser(line, on, word) {
    if (laser.on === on) return;
    if (on && outputs.spindleOn === null) return;
    laser.on = on;
    output(line, 'spindle', on ? outputs.spindleOn : outputs.spindleOff !== null ? outputs.spindleOff : 0, word);
    if (on) {
      laser.switchedOn += 1;
      groupsOn.add('spindle');
    } else groupsOn.delete('spindle');
  }

  function moveTo(line, point, rapid) {
    if (zOutputs && point.z < zBelowMm !== zBelow) {
      zBelow = !zBelow;
      output(line, 'z', zBelow ? outputs.zDown : outputs.zUp, zBelow ? 'Z down' : 'Z up');
      if (zBelow && outputs.zDown !== null) groupsOn.add('z');
    }
    mm.x = point.x;
    mm.y = point.y;
    mm.z = point.z;
    const to = toSteps(point);
    if (samePoint(to, at)) return;
    if (laserMode) {
      // Off for every rapid and at S0, on for a cut with S above 0: the beam never travels.
      const cutting = !rapid && laser.mode !== null && laser.power > 0;
      switchLaser(line, cutting, rapid ? 'laser off for G0' : cutting ? `laser on, S${laser.power}` : 'laser off at S0');
    }
    const delayMs = rapid || modal.feedDelayMs === null ? options.stepDelayMs : modal.feedDelayMs;
    moves.push({ line, from: at, to, delayMs, rapid });
    at = to;
  }

  // The work-mm point the axis words name, in the line's distance mode.
  function target(axes, incremental, units = modal.mmPerUnit) {
    const point = { ...mm };
    for (const letter of AXES) {
      if (!(letter in axes)) continue;
      const key = letter.toLowerCase();
      point[key] = incremental ? mm[key] + axes[letter] * units : axes[letter] * units;
    }
    return point;
  }

  // The work out of an arc, before anything changes, so that a bad one refuses the line. The arc
  // is worked out in its own plane (its two axes as x and y, the third as the helix's z) and
  // its points turned back into X, Y and Z.
  /** @param {Block} block @param {LineModes} modes @returns {{ arc?: any, refusal?: Refusal }} */
  function planArc(block, modes) {
    const { gs, axes, params } = block;
    const [u, v, w] = PLANES[modes.plane].axes;
    const [cu, cv] = PLANES[modes.plane].centre;
    const inPlane = (p) => ({ x: p[u], y: p[v], z: p[w] });
    const from = inPlane(mm);
    const to = inPlane(target(axes, !modes.absolute, modes.units));
    /** @type {any} */
    const spec = { clockwise: modes.motion === 2 };
    if ('R' in params) spec.radius = params.R * modes.units;
    else {
      const i = (params[cu] || 0) * modes.units;
      const j = (params[cv] || 0) * modes.units;
      spec.centre = modal.centresAbsolute || gs.includes(90.1) ? { x: i, y: j } : { x: from.x + i, y: from.y + j };
    }
    if ('P' in params) spec.turns = params.P;
    const arc = arcPoints(from, to, spec, { toleranceMm, chordMm });
    if (!arc.points) return { refusal: { reason: `bad arc: ${arc.error}`, axes } };
    const points = arc.points.map((p) => ({ [u]: p.x, [v]: p.y, [w]: p.z }));
    return { arc: { points } };
  }

  // A drill cycle's words as they stand after this line: R, Z, Q and P are kept from the lines
  // of the cycle before (in mm, P as written), as is the Z the series of cycles began at.
  /** @param {Block} block @param {LineModes} modes @returns {CycleState} */
  function cycleState(block, modes) {
    const { axes, params } = block;
    const words = { ...(modal.cycle ? modal.cycle.words : {}) };
    if ('R' in params) words.R = params.R * modes.units;
    if ('Z' in axes) words.Z = axes.Z * modes.units;
    if ('Q' in params) words.Q = params.Q * modes.units;
    if ('P' in params) words.P = params.P;
    return { words, initialZ: modal.cycle ? modal.cycle.initialZ : mm.z };
  }

  // One hole of a drill cycle, before anything changes: the moves (work mm, rapid or not) and
  // the dwell it makes, or why it cannot run. Z goes up to R first when it stands below it, then
  // the hole's X/Y is reached at that height, Z goes rapid to R, feeds to the bottom (G81, G82),
  // in pecks of Q back up to R (G83) or with a short lift (G73), dwells P at the bottom (G82),
  // and goes back to where the series began (G98, if higher than R) or
  // to R (G99). In G91 R counts from the Z where the hole starts, the bottom from R.
  /** @param {Block} block @param {LineModes} modes */
  function planCycle(block, modes) {
    const { axes } = block;
    const code = /** @type {number} */ (modes.motion);
    const state = cycleState(block, modes);
    const { R, Z, Q, P } = state.words;
    const refusal = (reason) => ({ refusal: { reason, axes } });
    if (R === undefined) return refusal(`G${code} needs R, the height the hole starts from`);
    if (Z === undefined) return refusal(`G${code} needs Z, the bottom of the hole`);
    if ((code === 73 || code === 83) && !(Q > 0)) return refusal(`G${code} needs Q, the depth of each peck, above 0`);
    if (P !== undefined && !(P >= 0)) return refusal(`P${P}: the dwell at the bottom must be 0 or more`);
    const rLevel = modes.absolute ? R : mm.z + R;
    const bottom = modes.absolute ? Z : rLevel + Z;
    if (bottom > rLevel) return refusal(`the bottom of the hole (Z ${fmt(bottom)}) is above its R height (${fmt(rLevel)})`);
    if ((code === 73 || code === 83) && (rLevel - bottom) / Q > MAX_PECKS) {
      return refusal(`Q${fmt(Q)} makes more than ${MAX_PECKS} pecks for one hole`);
    }
    const xy = {};
    for (const letter of ['X', 'Y']) if (letter in axes) xy[letter] = axes[letter];
    const hole = target(xy, !modes.absolute, modes.units);
    const steps = [];
    const go = (x, y, z, rapid) => steps.push({ point: { x, y, z }, rapid });
    let z = mm.z;
    if (z < rLevel) go(mm.x, mm.y, (z = rLevel), true);
    go(hole.x, hole.y, z, true);
    go(hole.x, hole.y, rLevel, true);
    if (code === 81 || code === 82) go(hole.x, hole.y, bottom, false);
    else {
      for (let depth = rLevel; depth > bottom; ) {
        const next = Math.max(bottom, depth - Q);
        if (code === 83 && depth < rLevel) go(hole.x, hole.y, Math.min(rLevel, depth + PECK_CLEARANCE_MM), true);
        go(hole.x, hole.y, next, false);
        depth = next;
        if (depth > bottom) go(hole.x, hole.y, code === 83 ? rLevel : depth + PECK_CLEARANCE_MM, true);
      }
    }
    const dwellMs = P !== undefined && code === 82 ? dwellMsOf(P) : 0;
    const back = modes.retract === 98 ? Math.max(state.initialZ, rLevel) : rLevel;
    return { cycle: { steps, dwellMs, back: { x: hole.x, y: hole.y, z: back }, state } };
  }

  // The line's words that move nothing, in the order a controller takes them: the ignored words
  // listed, the modes, the feed, the tool, a tool change's pause, the spindle and coolant
  // outputs, a dwell, and the motion mode.
  /** @param {number} line @param {Block} block @param {LineModes} modes */
  function applyNonMotion(line, block, modes) {
    const { gs, ms, params, feed, toolWord, speed } = block;
    for (const [word, reason] of block.notes) ignore(line, word, reason);
    modal.mmPerUnit = modes.units;
    modal.absolute = modes.absolute;
    modal.plane = modes.plane;
    modal.retract = modes.retract;
    if (gs.includes(90.1)) modal.centresAbsolute = true;
    if (gs.includes(91.1)) modal.centresAbsolute = false;
    if (speed !== null) {
      if (laserMode) laser.power = speed.value;
      else ignore(line, 'S', 'spindle speed or laser power: not set by the panel');
    }
    // One step per delay on the finer axis keeps every axis at or below the feed.
    if (feed !== null) modal.feedDelayMs = stepDelayForFeed(feed.value * modal.mmPerUnit, finest);
    if (toolWord !== null) {
      modal.tool = toolWord.value;
      if (!ms.includes(6)) ignore(line, 'T', 'tool selected: changed at M6');
    }
    if (ms.includes(6)) {
      if (laserMode) switchLaser(line, false, 'laser off for the pause');
      pause(line, modal.tool === null ? 'Change the tool, then Resume' : `Change to tool ${modal.tool}, then Resume`);
    }
    const spindle = ms.find((v) => [3, 4, 5].includes(v));
    if (spindle !== undefined && laserMode) {
      // The laser comes on with the next cut, not here.
      if (spindle !== 5 && outputs.spindleOn === null) ignore(line, `M${spindle}`, 'no output mapped to it in the settings');
      laser.mode = spindle === 5 ? null : spindle;
      if (spindle === 5) switchLaser(line, false, 'M5');
    } else if (spindle !== undefined) {
      const value = spindle === 5 ? outputs.spindleOff : outputs.spindleOn;
      if (value === null) ignore(line, `M${spindle}`, 'no output mapped to it in the settings');
      output(line, 'spindle', value, `M${spindle}`);
      if (spindle === 5) groupsOn.delete('spindle');
      else if (value !== null) groupsOn.add('spindle');
    }
    for (const v of ms.filter((c) => [7, 8, 9].includes(c))) {
      const value = v === 9 ? outputs.coolantOff : outputs.coolantOn;
      if (value === null) ignore(line, `M${v}`, 'no output mapped to it in the settings');
      output(line, 'coolant', value, `M${v}`);
      if (v === 9) groupsOn.delete('coolant');
      else if (value !== null) groupsOn.add('coolant');
    }
    if (gs.includes(4)) {
      const dwellMs = dwellMsOf(params.P);
      // M4's power follows the speed, which is none while the machine dwells.
      if (laserMode && laser.mode === 4 && dwellMs > 0) switchLaser(line, false, 'laser off for the dwell (M4)');
      if (dwellMs > 0) actions.push({ kind: 'dwell', before: moves.length, line, ms: dwellMs });
    }
    modal.motion = modes.motion;
    if (!modes.cycleMode) modal.cycle = null;
    else if (!modes.isCycle) modal.cycle = cycleState(block, modes);
  }

  // The line's move: through the named point to the home point (G28, G30), the chords of an
  // arc, the moves of a drill cycle's hole, or a straight move (in machine coordinates with
  // G53), in the modes just set.
  /** @param {number} line @param {Block} block @param {LineModes} modes @param {any} arc @param {any} cycle */
  function applyMotion(line, block, modes, arc, cycle) {
    const { gs, axes } = block;
    if (modes.homeG !== undefined) {
      // Named axes only; with none named all go home.
      const named = modes.hasAxes ? AXES.filter((a) => a in axes) : AXES;
      if (modes.hasAxes) moveTo(line, target(axes, !modal.absolute), true);
      const point = { ...mm };
      for (const letter of named) {
        const key = letter.toLowerCase();
        point[key] = (home[key] - offset[key]) / spm[key];
      }
      moveTo(line, point, true);
    } else if (arc) {
      // Out of the XY plane with Z held, a run of chords along one straight line of X/Y is one
      // move: the path is the same, in fewer requests.
      const points = zFixed && modes.plane !== 17 ? turningPoints(arc.points) : arc.points;
      for (const p of points) moveTo(line, p, false);
    } else if (cycle) {
      for (const step of cycle.steps) moveTo(line, step.point, step.rapid);
      if (cycle.dwellMs > 0) {
        if (laserMode && laser.mode === 4) switchLaser(line, false, 'laser off for the dwell (M4)');
        actions.push({ kind: 'dwell', before: moves.length, line, ms: cycle.dwellMs });
      }
      moveTo(line, cycle.back, true);
      modal.cycle = cycle.state;
      drilling.holes += 1;
      if (drilling.lastLine !== line) drilling.lines += 1;
      drilling.lastLine = line;
    } else if (modes.straightOrArc) {
      let point = target(axes, !modal.absolute);
      if (gs.includes(53)) {
        point = { ...mm };
        for (const letter of AXES.filter((a) => a in axes)) {
          const key = letter.toLowerCase();
          point[key] = (Math.round(axes[letter] * modal.mmPerUnit * spm[key]) - offset[key]) / spm[key];
        }
        if (zFixed && !('X' in axes) && !('Y' in axes)) {
          ignore(line, 'G53 Z', 'a move of machine Z alone: Z is not stepped and no output is mapped to it, so nothing moves');
        }
      }
      moveTo(line, point, modal.motion === 0);
    }
  }

  // The points of a path whose X/Y steps change direction (and its end): each one dropped lies
  // on the straight line from the point kept before it to the one after it, between the two.
  /** @param {{ x: number, y: number, z: number }[]} points */
  function turningPoints(points) {
    const kept = [];
    let last = at;
    for (let i = 0; i < points.length; i += 1) {
      const here = toSteps(points[i]);
      if (i < points.length - 1) {
        const next = toSteps(points[i + 1]);
        const ax = here.x - last.x;
        const ay = here.y - last.y;
        const bx = next.x - here.x;
        const by = next.y - here.y;
        if (ax * by - ay * bx === 0 && ax * bx + ay * by >= 0) continue;
      }
      kept.push(points[i]);
      last = here;
    }
    return kept;
  }

  // After the move: an operator pause (M0, M1), or the program's end (M2, M30), which switches
  // the spindle, the coolant and a Z output off.
  /** @param {number} line @param {Block} block */
  function applyStops(line, block) {
    const { ms } = block;
    if (ms.includes(0) || ms.includes(1)) {
      if (laserMode) switchLaser(line, false, 'laser off for the pause');
      pause(line, ms.includes(0) ? `Program pause, line ${line}` : `Optional stop, line ${line}`);
    }
    if (ms.includes(2) || ms.includes(30)) {
      if (groupsOn.has('spindle')) output(line, 'spindle', outputs.spindleOff !== null ? outputs.spindleOff : 0, 'end');
      if (groupsOn.has('coolant')) output(line, 'coolant', outputs.coolantOff !== null ? outputs.coolantOff : 0, 'end');
      if (groupsOn.has('z') && zBelow) output(line, 'z', outputs.zUp !== null ? outputs.zUp : 0, 'end');
      groupsOn.clear();
      laser.on = false;
      endLine = line;
    }
  }

  /** @param {number} line @param {string | null} message */
  function takeMessage(line, message) {
    if (message === null) return;
    messages.push({ line, text: message });
    pendingMessages.push(message);
  }

  /** @param {string} raw @param {number} line */
  function readLine(raw, line) {
    /** @param {Refusal} refusal */
    const refuse = ({ reason, axes }) => {
      /** @type {any} */
      const entry = { line, text: raw, reason };
      if (axes && Object.keys(axes).length) entry.to = toSteps(target(axes, !modal.absolute));
      entry.from = at;
      refused.push(entry);
    };
    const code = stripComments(raw).trim();
    const message = raw.includes('(') ? messageOf(raw) : null;
    if (code === '') return endLine === null ? takeMessage(line, message) : undefined;
    if (code === '%') return ignore(line, '%', 'program marker');
    if (endLine !== null) return ignore(line, 'after the end', `lines after the program end (line ${endLine}) are not run`);
    if (code.startsWith('/')) return refuse({ reason: 'block delete "/" is not supported: remove the "/" or the line' });
    const compact = code.replace(/\s+/g, '').toUpperCase();
    if (/^O\d+$/.test(compact)) return ignore(line, 'O', 'program number: it names the program and moves nothing');
    if (compact.startsWith('O')) return refuse({ reason: 'O words (subprogram calls and O-word control) are not supported' });
    const { words, rest } = readWords(code);
    if (!words) return refuse({ reason: `not understood from "${rest}"` });

    const split = splitWords(words);
    if (split.refusal) return refuse(split.refusal);
    const block = split.block;
    const gRefusal = checkGCodes(block, zFixed);
    if (gRefusal) return refuse(gRefusal);
    const modes = lineModes(block, modal);
    const refusal = checkMotionWords(block, modes) || checkMCodes(block) || checkParameters(block, modes);
    if (refusal) return refuse(refusal);
    let arc = null;
    if (modes.isArc) {
      const planned = planArc(block, modes);
      if (planned.refusal) return refuse(planned.refusal);
      arc = planned.arc;
    }
    let cycle = null;
    if (modes.isCycle) {
      const planned = planCycle(block, modes);
      if (planned.refusal) return refuse(planned.refusal);
      cycle = planned.cycle;
    }
    if (gs80Alone(block, modal)) ignore(line, 'G80', 'drill cycle off, when none is on');

    // The line runs: its state changes.
    takeMessage(line, message);
    applyNonMotion(line, block, modes);
    applyMotion(line, block, modes, arc, cycle);
    applyStops(line, block);
  }

  return {
    // Reads the next line of the program.
    feed(raw) {
      lineCount += 1;
      readLine(raw, lineCount);
    },
    // What the program makes: { totalLines, moves: [{ line, from, to, delayMs, rapid }],
    // actions: [{ kind: 'pause' | 'dwell' | 'output', before (moves ahead of it), line, ... }],
    // refused: [{ line, text, reason, from, to }], ignored: [{ code, reason, count, lines }],
    // messages: [{ line, text }] of "(MSG, ...)", drilling: { holes, lines } the drill cycles
    // made, laser: { mode, switchedOn } (laser mode, and how often a cut switched it on),
    // endLine, units: 'mm' or 'inch', as G20/G21 leave them at the end }. Line numbers count
    // from 1. Moves to the point already reached are left out.
    finish() {
      return {
        totalLines: lineCount,
        moves,
        actions,
        refused,
        ignored: [...ignoredByWord.values()],
        messages,
        drilling: { holes: drilling.holes, lines: drilling.lines },
        laser: { mode: laserMode, switchedOn: laser.switchedOn },
        endLine,
        units: modal.mmPerUnit === MM_PER_INCH ? 'inch' : 'mm',
      };
    },
  };
}

// A G80 on a line when no drill cycle is on: it changes nothing, so it is listed.
/** @param {Block} block @param {Modal} modal */
function gs80Alone(block, modal) {
  return block.gs.includes(80) && !DRILL_CYCLES.includes(/** @type {number} */ (modal.motion));
}

function parseProgram(text, options) {
  const reader = createReader(options);
  for (const line of splitLines(text)) reader.feed(line);
  return reader.finish();
}

export { createReader, parseProgram, splitLines, stepDelayForFeed, stripComments };
