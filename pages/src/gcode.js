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
  let endLine = null;

  let mmPerUnit = 1; // G21
  let absolute = true; // G90
  let centresAbsolute = false; // G91.1
  let plane = 17;
  let motion = null; // 0, 1, 2 or 3 once read
  let feedDelayMs = null; // from the last F
  let tool = null; // the last T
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
    const delayMs = rapid || feedDelayMs === null ? options.stepDelayMs : feedDelayMs;
    moves.push({ line, from: at, to, delayMs, rapid });
    at = to;
  }

  // The work-mm point the axis words name, in the line's distance mode.
  function target(axes, incremental, units = mmPerUnit) {
    const point = { ...mm };
    for (const letter of AXES) {
      if (!(letter in axes)) continue;
      const key = letter.toLowerCase();
      point[key] = incremental ? mm[key] + axes[letter] * units : axes[letter] * units;
    }
    return point;
  }

  function readLine(raw, line) {
    const refuse = (reason, axes) => {
      const entry = { line, text: raw, reason };
      if (axes && Object.keys(axes).length) entry.to = toSteps(target(axes, !absolute));
      entry.from = at;
      refused.push(entry);
    };
    const code = stripComments(raw).trim();
    if (code === '') return;
    if (code === '%') return ignore(line, '%', 'program marker');
    if (endLine !== null) return ignore(line, 'after the end', `lines after the program end (line ${endLine}) are not run`);
    if (code.startsWith('/')) return refuse('block delete "/" is not supported: remove the "/" or the line');
    const { words, rest } = readWords(code);
    if (!words) return refuse(`not understood from "${rest}"`);

    const gs = [];
    const ms = [];
    /** @type {Record<string, number>} */
    const axes = {};
    /** @type {Record<string, number>} */
    const params = {};
    let feed = null;
    let toolWord = null;
    const notes = [];
    for (const word of words) {
      const { letter, value } = word;
      if (letter === 'G') gs.push(value);
      else if (letter === 'M') ms.push(value);
      else if (AXES.includes(letter) || PARAMETER_WORDS.includes(letter) || letter === 'F' || letter === 'T') {
        const into = AXES.includes(letter) ? axes : params;
        if (letter in into || (letter === 'F' && feed) || (letter === 'T' && toolWord)) {
          return refuse(`${letter} given twice`);
        }
        if (letter === 'F') feed = word;
        else if (letter === 'T') toolWord = word;
        else into[letter] = value;
      } else if (letter === 'S') notes.push(['S', 'spindle speed or laser power: not set by the panel']);
      else if (letter === 'N') continue;
      else if (letter in OTHER_AXES) return refuse(`${word.text}: ${OTHER_AXES[letter]} is not on this machine`, axes);
      else if (letter === 'O') return refuse('O words (subprograms) are not supported');
      else return refuse(`${word.text}: ${letter} words are not supported`, axes);
    }

    // ---- G codes ----
    const motionGs = gs.filter((g) => [0, 1, 2, 3].includes(g));
    const homeG = gs.find((g) => g === 28 || g === 30);
    const group = (...codes) => gs.filter((g) => codes.includes(g)).length;
    for (const g of gs) {
      if ([0, 1, 2, 3, 4, 18, 19, 20, 21, 28, 30, 53, 90, 91, 90.1].includes(g)) continue;
      if (g in IGNORED_G) notes.push([`G${g}`, IGNORED_G[g]]);
      else if (g === 43) {
        if (!options.zFixed) return refuse('G43: a tool length offset would change Z, which switches an output here', axes);
        notes.push(['G43', 'tool length offset: Z is never stepped']);
      } else if (Math.floor(g) === 92) return refuse(`G${g} sets a new origin: use "Zero here" on the panel instead`);
      else if (OTHER_WORK_SYSTEMS.includes(g)) return refuse(`G${g}: only G54, the panel's work zero, is kept`, axes);
      else if ([41, 42].includes(g)) return refuse(`G${g}: cutter compensation is not supported`, axes);
      else if (g === 93 || g === 95) return refuse(`G${g}: only feeds per minute (G94) are supported`, axes);
      else return refuse(`G${g} is not supported`, axes);
    }
    if (motionGs.length > 1 || group(17, 18, 19) > 1 || group(20, 21) > 1 || group(90, 91) > 1) {
      return refuse('conflicting G codes', axes);
    }
    if (group(90.1, 91.1) > 1) return refuse('conflicting G codes', axes);
    if (homeG !== undefined && (motionGs.length || gs.includes(53) || group(28, 30) > 1)) {
      return refuse(`G${homeG} and another code both use the axis words`, axes);
    }

    // Modes on this line act before its feed and its move.
    const lineUnits = gs.includes(20) ? MM_PER_INCH : gs.includes(21) ? 1 : mmPerUnit;
    const lineAbsolute = gs.includes(90) ? true : gs.includes(91) ? false : absolute;
    const linePlane = gs.includes(17) ? 17 : gs.includes(18) ? 18 : gs.includes(19) ? 19 : plane;
    const lineMotion = motionGs.length ? motionGs[0] : motion;
    const hasAxes = Object.keys(axes).length > 0;
    const straightOrArc = hasAxes && homeG === undefined;
    const isArc = straightOrArc && (lineMotion === 2 || lineMotion === 3);
    if (straightOrArc && lineMotion === null) return refuse('X/Y/Z before any G0, G1, G2 or G3', axes);
    if (isArc && linePlane !== 17) return refuse(`arcs in the G${linePlane} plane are not supported (XY, G17, only)`, axes);
    if (gs.includes(53) && (!straightOrArc || isArc || !lineAbsolute)) {
      return refuse('G53 needs a G0 or G1 move in absolute coordinates (G90)', axes);
    }

    // ---- M codes ----
    const mGroup = (...codes) => ms.filter((v) => codes.includes(v)).length;
    for (const v of ms) {
      if ([0, 1, 2, 30, 3, 4, 5, 6, 7, 8, 9].includes(v)) continue;
      if (v in IGNORED_M) notes.push([`M${v}`, IGNORED_M[v]]);
      else if ([97, 98, 99].includes(v)) return refuse(`M${v}: subprograms are not supported`, axes);
      else return refuse(`M${v}: an M code unknown here, which may do anything: remove the line to run`, axes);
    }
    if (mGroup(0, 1, 2, 30) > 1 || mGroup(3, 4, 5) > 1 || (mGroup(9) && mGroup(7, 8))) {
      return refuse('conflicting M codes', axes);
    }

    // Words that only mean something with their code must have it.
    for (const letter of Object.keys(params)) {
      const used =
        (ARC_WORDS.includes(letter) && isArc) ||
        (letter === 'P' && (gs.includes(4) || isArc)) ||
        (letter === 'H' && gs.includes(43));
      if (!used) return refuse(`${letter}${params[letter]} has nothing to act on`, axes);
    }
    if ('K' in params) return refuse('K is no arc centre word in the XY plane', axes);
    if (isArc && 'R' in params && ('I' in params || 'J' in params)) return refuse('an arc takes R or I/J, not both', axes);
    if (isArc && !('R' in params) && !('I' in params) && !('J' in params)) return refuse('an arc needs I/J or R', axes);
    if (feed !== null && !(feed.value > 0)) return refuse(`${feed.text}: the feed must be above 0`, axes);
    if (gs.includes(4) && !('P' in params && params.P >= 0)) return refuse('G4 needs P, the dwell time, of 0 or more', axes);
    if (gs.includes(4) && (hasAxes || motionGs.length)) return refuse('G4 and a move on one line', axes);

    // ---- the arc, worked out before anything changes so that a bad one refuses the line ----
    let arc = null;
    if (isArc) {
      const from = { ...mm };
      const to = target(axes, !lineAbsolute, lineUnits);
      const spec = { clockwise: lineMotion === 2 };
      if ('R' in params) spec.radius = params.R * lineUnits;
      else {
        const i = (params.I || 0) * lineUnits;
        const j = (params.J || 0) * lineUnits;
        spec.centre = centresAbsolute || gs.includes(90.1) ? { x: i, y: j } : { x: from.x + i, y: from.y + j };
      }
      if ('P' in params) spec.turns = params.P;
      arc = arcPoints(from, to, spec, { toleranceMm, chordMm });
      if (arc.error) return refuse(`bad arc: ${arc.error}`, axes);
    }

    // The line runs: its state changes, in the order a controller takes them.
    for (const [word, reason] of notes) ignore(line, word, reason);
    mmPerUnit = lineUnits;
    absolute = lineAbsolute;
    plane = linePlane;
    if (gs.includes(90.1)) centresAbsolute = true;
    if (gs.includes(91.1)) centresAbsolute = false;
    // One step per delay on the finer axis keeps every axis at or below the feed.
    if (feed !== null) feedDelayMs = stepDelayForFeed(feed.value * mmPerUnit, finest);
    if (toolWord !== null) {
      tool = toolWord.value;
      if (!ms.includes(6)) ignore(line, 'T', 'tool selected: changed at M6');
    }
    if (ms.includes(6)) {
      const text = tool === null ? 'Change the tool, then Resume' : `Change to tool ${tool}, then Resume`;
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
    if (motionGs.length) motion = motionGs[0];

    if (homeG !== undefined) {
      // Through the named point to the home point, named axes only; with none named all go home.
      const named = hasAxes ? AXES.filter((a) => a in axes) : AXES;
      if (hasAxes) moveTo(line, target(axes, !absolute), true);
      const point = { ...mm };
      for (const letter of named) {
        const key = letter.toLowerCase();
        point[key] = (home[key] - offset[key]) / spm[key];
      }
      moveTo(line, point, true);
    } else if (arc) {
      for (const p of arc.points) moveTo(line, p, false);
    } else if (straightOrArc) {
      let point = target(axes, !absolute);
      if (gs.includes(53)) {
        point = { ...mm };
        for (const letter of AXES.filter((a) => a in axes)) {
          const key = letter.toLowerCase();
          point[key] = (Math.round(axes[letter] * mmPerUnit * spm[key]) - offset[key]) / spm[key];
        }
      }
      moveTo(line, point, motion === 0);
    }

    if (ms.includes(0) || ms.includes(1)) {
      const text = ms.includes(0) ? `Program pause, line ${line}` : `Optional stop, line ${line}`;
      actions.push({ kind: 'pause', before: moves.length, line, text });
    }
    if (ms.includes(2) || ms.includes(30)) {
      // The end of a program switches the spindle, the coolant and a Z output off.
      if (groupsOn.has('spindle')) output(line, 'spindle', outputs.spindleOff !== null ? outputs.spindleOff : 0, 'end');
      if (groupsOn.has('coolant')) output(line, 'coolant', outputs.coolantOff !== null ? outputs.coolantOff : 0, 'end');
      if (groupsOn.has('z') && zBelow) output(line, 'z', outputs.zUp !== null ? outputs.zUp : 0, 'end');
      groupsOn.clear();
      endLine = line;
    }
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
