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
const WORD = /([A-Z])([+-]?(?:\d+\.?\d*|\.\d+))/y;
const AXES = ['X', 'Y', 'Z'];
const ARC_WORDS = ['I', 'J', 'K', 'R'];
const PARAMETER_WORDS = [...ARC_WORDS, 'P', 'H'];
const OTHER_AXES = { A: 'axis A', B: 'axis B', C: 'axis C', U: 'axis U', V: 'axis V', W: 'axis W', E: 'an extruder' };

// G codes that change no path here, with what they mean.
const IGNORED_G = {
  17: 'XY plane, the one arcs run in',
  40: 'cutter compensation off',
  49: 'tool length offset off',
  54: 'work system 1, which is the panel\'s work zero ("Zero here")',
  61: 'exact path mode',
  61.1: 'exact path mode',
  64: 'path blending',
  80: 'canned cycle off',
  91.1: 'arc centres relative to the start, as always here',
  94: 'feed in units per minute, as always here',
  98: 'canned cycle return level (no canned cycle runs)',
  99: 'canned cycle return level (no canned cycle runs)',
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
 *   notes: [string, string][] }} Block
 */
/**
 * Why a line cannot run; axes: its axis words, when where it would have gone is drawn.
 * @typedef {{ reason: string, axes?: Record<string, number> }} Refusal
 */
/**
 * The reader's modal state: what earlier lines set and later lines keep.
 * @typedef {{ mmPerUnit: number, absolute: boolean, centresAbsolute: boolean, plane: number,
 *   motion: number | null, feedDelayMs: number | null, tool: number | null }} Modal
 */
/**
 * The modes one line runs in: the modal state with the line's own codes applied.
 * @typedef {{ units: number, absolute: boolean, plane: number, motion: number | null,
 *   homeG: number | undefined, motionGs: number[], hasAxes: boolean, straightOrArc: boolean,
 *   isArc: boolean }} LineModes
 */

/**
 * Sorts a line's words into a block, refusing a word given twice and any this machine lacks.
 * @param {Word[]} words
 * @returns {{ block: Block, refusal?: undefined } | { refusal: Refusal, block?: undefined }}
 */
function splitWords(words) {
  /** @type {Block} */
  const block = { gs: [], ms: [], axes: {}, params: {}, feed: null, toolWord: null, notes: [] };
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
    } else if (letter === 'S') block.notes.push(['S', 'spindle speed or laser power: not set by the panel']);
    else if (letter === 'N') continue;
    else if (letter in OTHER_AXES) return refusal(`${word.text}: ${OTHER_AXES[letter]} is not on this machine`, true);
    else if (letter === 'O') return refusal('O words (subprograms) are not supported');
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
    if ([0, 1, 2, 3, 4, 18, 19, 20, 21, 28, 30, 53, 90, 91, 90.1].includes(g)) continue;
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
  const motionGs = gs.filter((g) => [0, 1, 2, 3].includes(g));
  if (motionGs.length > 1 || group(17, 18, 19) > 1 || group(20, 21) > 1 || group(90, 91) > 1) {
    return { reason: 'conflicting G codes', axes };
  }
  if (group(90.1, 91.1) > 1) return { reason: 'conflicting G codes', axes };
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
  const motionGs = gs.filter((g) => [0, 1, 2, 3].includes(g));
  const homeG = gs.find((g) => g === 28 || g === 30);
  const motion = motionGs.length ? motionGs[0] : modal.motion;
  const hasAxes = Object.keys(axes).length > 0;
  const straightOrArc = hasAxes && homeG === undefined;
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
  };
}

/**
 * Axis words need a motion mode, arcs the XY plane, G53 a straight absolute move.
 * @param {Block} block
 * @param {LineModes} modes
 * @returns {Refusal | null}
 */
function checkMotionWords(block, modes) {
  const { axes } = block;
  if (modes.straightOrArc && modes.motion === null) return { reason: 'X/Y/Z before any G0, G1, G2 or G3', axes };
  if (modes.isArc && modes.plane !== 17) {
    return { reason: `arcs in the G${modes.plane} plane are not supported (XY, G17, only)`, axes };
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
  const { isArc } = modes;
  for (const letter of Object.keys(params)) {
    const used =
      (ARC_WORDS.includes(letter) && isArc) ||
      (letter === 'P' && (gs.includes(4) || isArc)) ||
      (letter === 'H' && gs.includes(43));
    if (!used) return { reason: `${letter}${params[letter]} has nothing to act on`, axes };
  }
  if ('K' in params) return { reason: 'K is no arc centre word in the XY plane', axes };
  if (isArc && 'R' in params && ('I' in params || 'J' in params)) return { reason: 'an arc takes R or I/J, not both', axes };
  if (isArc && !('R' in params) && !('I' in params) && !('J' in params)) return { reason: 'an arc needs I/J or R', axes };
  if (feed !== null && !(feed.value > 0)) return { reason: `${feed.text}: the feed must be above 0`, axes };
  if (gs.includes(4) && !('P' in params && params.P >= 0)) return { reason: 'G4 needs P, the dwell time, of 0 or more', axes };
  if (gs.includes(4) && (modes.hasAxes || modes.motionGs.length)) return { reason: 'G4 and a move on one line', axes };
  return null;
}

// A reader of one program, fed its lines in order (so a long program can be read a slice at a
// time). options: stepsPerMm (a number, or { x, y, z }); start {x, y, z}, the machine steps where it stands (G91 counts
// from there); stepDelayMs for G0, G28 and G1 before any F; offset {x, y, z}, the work zero in
// machine steps; home {x, y, z}, machine steps; arcToleranceMm; dwellUnit 's' or 'ms';
// outputs {spindleOn, ...} port values or null; zBelowMm, the height of the Z outputs; zFixed:
// Z is held where it stands (it is never stepped and switches nothing).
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
  const zOutputs = !options.zFixed && (outputs.zDown !== null || outputs.zUp !== null);
  const zBelowMm = options.zBelowMm || 0;

  const moves = [];
  const actions = [];
  const refused = [];
  const ignoredByWord = new Map();
  let lineCount = 0;
  /** @type {number | null} */
  let endLine = null;

  /** @type {Modal} */
  const modal = {
    mmPerUnit: 1, // G21
    absolute: true, // G90
    centresAbsolute: false, // G91.1
    plane: 17,
    motion: null, // 0, 1, 2 or 3 once read
    feedDelayMs: null, // from the last F
    tool: null, // the last T
  };
  let zBelow = false; // where the Z output stands
  const groupsOn = new Set();
  // Where the program stands: work mm for exact sums of incremental moves, machine steps as sent.
  const mm = { x: (start.x - offset.x) / spm.x, y: (start.y - offset.y) / spm.y, z: (start.z - offset.z) / spm.z };
  let at = { x: start.x, y: start.y, z: start.z };

  const toSteps = (p) => ({
    x: Math.round(p.x * spm.x) + offset.x + 0,
    y: Math.round(p.y * spm.y) + offset.y + 0,
    z: options.zFixed ? start.z : Math.round(p.z * spm.z) + offset.z + 0,
  });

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
    if (to.x === at.x && to.y === at.y && to.z === at.z) return;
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

  // The work out of an arc, before anything changes, so that a bad one refuses the line.
  /** @param {Block} block @param {LineModes} modes @returns {{ arc?: any, refusal?: Refusal }} */
  function planArc(block, modes) {
    const { gs, axes, params } = block;
    const from = { ...mm };
    const to = target(axes, !modes.absolute, modes.units);
    /** @type {any} */
    const spec = { clockwise: modes.motion === 2 };
    if ('R' in params) spec.radius = params.R * modes.units;
    else {
      const i = (params.I || 0) * modes.units;
      const j = (params.J || 0) * modes.units;
      spec.centre = modal.centresAbsolute || gs.includes(90.1) ? { x: i, y: j } : { x: from.x + i, y: from.y + j };
    }
    if ('P' in params) spec.turns = params.P;
    const arc = arcPoints(from, to, spec, { toleranceMm, chordMm });
    if (arc.error) return { refusal: { reason: `bad arc: ${arc.error}`, axes } };
    return { arc };
  }

  // The line's words that move nothing, in the order a controller takes them: the ignored words
  // listed, the modes, the feed, the tool, a tool change's pause, the spindle and coolant
  // outputs, a dwell, and the motion mode.
  /** @param {number} line @param {Block} block @param {LineModes} modes */
  function applyNonMotion(line, block, modes) {
    const { gs, ms, params, feed, toolWord } = block;
    for (const [word, reason] of block.notes) ignore(line, word, reason);
    modal.mmPerUnit = modes.units;
    modal.absolute = modes.absolute;
    modal.plane = modes.plane;
    if (gs.includes(90.1)) modal.centresAbsolute = true;
    if (gs.includes(91.1)) modal.centresAbsolute = false;
    // One step per delay on the finer axis keeps every axis at or below the feed.
    if (feed !== null) modal.feedDelayMs = stepDelayForFeed(feed.value * modal.mmPerUnit, finest);
    if (toolWord !== null) {
      modal.tool = toolWord.value;
      if (!ms.includes(6)) ignore(line, 'T', 'tool selected: changed at M6');
    }
    if (ms.includes(6)) {
      const text = modal.tool === null ? 'Change the tool, then Resume' : `Change to tool ${modal.tool}, then Resume`;
      actions.push({ kind: 'pause', before: moves.length, line, text });
    }
    const spindle = ms.find((v) => [3, 4, 5].includes(v));
    if (spindle !== undefined) {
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
      const dwellMs = Math.round(options.dwellUnit === 'ms' ? params.P : params.P * 1000);
      if (dwellMs > 0) actions.push({ kind: 'dwell', before: moves.length, line, ms: dwellMs });
    }
    if (modes.motionGs.length) modal.motion = modes.motionGs[0];
  }

  // The line's move: through the named point to the home point (G28, G30), the chords of an
  // arc, or a straight move (in machine coordinates with G53), in the modes just set.
  /** @param {number} line @param {Block} block @param {LineModes} modes @param {any} arc */
  function applyMotion(line, block, modes, arc) {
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
      for (const p of arc.points) moveTo(line, p, false);
    } else if (modes.straightOrArc) {
      let point = target(axes, !modal.absolute);
      if (gs.includes(53)) {
        point = { ...mm };
        for (const letter of AXES.filter((a) => a in axes)) {
          const key = letter.toLowerCase();
          point[key] = (Math.round(axes[letter] * modal.mmPerUnit * spm[key]) - offset[key]) / spm[key];
        }
      }
      moveTo(line, point, modal.motion === 0);
    }
  }

  // After the move: an operator pause (M0, M1), or the program's end (M2, M30), which switches
  // the spindle, the coolant and a Z output off.
  /** @param {number} line @param {Block} block */
  function applyStops(line, block) {
    const { ms } = block;
    if (ms.includes(0) || ms.includes(1)) {
      const text = ms.includes(0) ? `Program pause, line ${line}` : `Optional stop, line ${line}`;
      actions.push({ kind: 'pause', before: moves.length, line, text });
    }
    if (ms.includes(2) || ms.includes(30)) {
      if (groupsOn.has('spindle')) output(line, 'spindle', outputs.spindleOff !== null ? outputs.spindleOff : 0, 'end');
      if (groupsOn.has('coolant')) output(line, 'coolant', outputs.coolantOff !== null ? outputs.coolantOff : 0, 'end');
      if (groupsOn.has('z') && zBelow) output(line, 'z', outputs.zUp !== null ? outputs.zUp : 0, 'end');
      groupsOn.clear();
      endLine = line;
    }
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
    if (code === '') return;
    if (code === '%') return ignore(line, '%', 'program marker');
    if (endLine !== null) return ignore(line, 'after the end', `lines after the program end (line ${endLine}) are not run`);
    if (code.startsWith('/')) return refuse({ reason: 'block delete "/" is not supported: remove the "/" or the line' });
    const { words, rest } = readWords(code);
    if (!words) return refuse({ reason: `not understood from "${rest}"` });

    const split = splitWords(words);
    if (split.refusal) return refuse(split.refusal);
    const block = split.block;
    const gRefusal = checkGCodes(block, Boolean(options.zFixed));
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

    // The line runs: its state changes.
    applyNonMotion(line, block, modes);
    applyMotion(line, block, modes, arc);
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
    // endLine }. Line numbers count from 1. Moves to the point already reached are left out.
    finish() {
      return { totalLines: lineCount, moves, actions, refused, ignored: [...ignoredByWord.values()], endLine };
    },
  };
}

function parseProgram(text, options) {
  const reader = createReader(options);
  for (const line of splitLines(text)) reader.feed(line);
  return reader.finish();
}

export { createReader, parseProgram, splitLines, stepDelayForFeed, stripComments };
