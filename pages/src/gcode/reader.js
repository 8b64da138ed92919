// @ts-check
// A reader of one program, fed its lines in order (so that a long program can be read a slice
// at a time). A line is read in stages, the way a controller executes a block: its words are
// read and sorted (words.js), checked against the modal groups (modes.js) and against the
// codes that give them meaning (parameters.js), the arc or the drill cycle's hole worked out
// (motion.js, cycles.js); only then does the line change anything: first its words that move
// nothing, then its motion, then its program stops (controls.js, motion.js). Every check comes
// before the first change, so a refused line leaves the reader as it was.

import { planCycle } from './cycles.js';
import { applyNonMotion, applyStops } from './controls.js';
import { MM_PER_INCH, checkGCodes, checkMCodes, checkMotionWords, g80Alone, lineModes } from './modes.js';
import { planArc, applyMotion } from './motion.js';
import { checkParameters, takeMessage } from './parameters.js';
import { createRecord, ignore, target, toSteps } from './record.js';
import { programWarnings } from './warnings.js';
import { messageOf, readWords, splitWords, stripComments } from './words.js';

/** @typedef {import('./words.js').Block} Block */
/** @typedef {import('./words.js').Refusal} Refusal */
/** @typedef {import('./record.js').Reader} Reader */
/** @typedef {import('./record.js').ReaderOptions} ReaderOptions */
/** @typedef {import('./record.js').RefusedLine} RefusedLine */
/** @typedef {import('./record.js').Program} Program */
/** @typedef {import('./record.js').Point} Point */

// The words whose values are lengths, in the units G20/G21 set (F a length per minute).
const LENGTH_LETTERS = ['X', 'Y', 'Z', 'I', 'J', 'K', 'R', 'Q', 'F'];

// "%" alone on a line marks a file's start and its end (Fanuc, Fusion and LinuxCNC files are
// written between two): the first, before any code, opens the program, and a later one ends
// it, so that the lines after it are not run, as after M2 or M30. Neither switches anything.
/** @param {Reader} r @param {number} line */
function readMarker(r, line) {
  ignore(r, line, '%', 'the program\'s start and end markers');
  if (r.marks.codeSeen && r.endLine === null) r.endLine = line;
}

// The first G20/G21, and the first length read before one for the unit warning: the first
// coordinate, or a feed while none has come, as a coordinate shows the unit more plainly.
/** @param {Reader} r @param {number} line @param {Block} block @param {import('./words.js').Word[]} words */
function noteUnits(r, line, block, words) {
  const { marks } = r;
  if (marks.unitsLine !== null) return;
  if (block.gs.includes(20) || block.gs.includes(21)) {
    marks.unitsLine = line;
    return;
  }
  if (marks.unstated !== null && marks.unstated.word.letter !== 'F') return;
  const lengths = words.filter((w) => LENGTH_LETTERS.includes(w.letter));
  const word = lengths.find((w) => w.letter !== 'F') || (marks.unstated === null ? lengths[0] : undefined);
  if (word) marks.unstated = { line, word };
}

/** @param {Reader} r @param {string} raw @param {number} line */
function readLine(r, raw, line) {
  /** @param {Refusal} refusal */
  const refuse = ({ reason, axes }) => {
    /** @type {RefusedLine} */
    const entry = { line, text: raw, reason, from: r.at };
    if (axes && Object.keys(axes).length) entry.to = toSteps(r, target(r, axes, !r.modal.absolute));
    r.made.refused.push(entry);
  };
  const code = stripComments(raw).trim();
  const message = raw.includes('(') ? messageOf(raw) : null;
  if (code === '') return r.endLine === null ? takeMessage(r, line, message) : undefined;
  if (code === '%') return readMarker(r, line);
  if (r.endLine !== null) {
    return ignore(r, line, 'after the end', `lines after the program end (line ${r.endLine}) are not run`);
  }
  r.marks.codeSeen = true;
  if (code.startsWith('/')) return refuse({ reason: 'block delete "/" is not supported: remove the "/" or the line' });
  const compact = code.replace(/\s+/g, '').toUpperCase();
  if (/^O\d+$/.test(compact)) return ignore(r, line, 'O', 'program number: it names the program and moves nothing');
  if (compact.startsWith('O')) return refuse({ reason: 'O words (subprogram calls and O-word control) are not supported' });
  const { words, rest } = readWords(code);
  if (!words) return refuse({ reason: `not understood from "${rest}"` });

  const split = splitWords(words);
  if (split.refusal) return refuse(split.refusal);
  const block = split.block;
  const gRefusal = checkGCodes(block, r.setup.zFixed);
  if (gRefusal) return refuse(gRefusal);
  const modes = lineModes(block, r.modal);
  const refusal = checkMotionWords(block, modes) || checkMCodes(block) || checkParameters(block, modes);
  if (refusal) return refuse(refusal);
  /** @type {Point[] | null} */
  let arc = null;
  if (modes.isArc) {
    const planned = planArc(r, block, modes);
    if (planned.refusal) return refuse(planned.refusal);
    arc = planned.points;
  }
  /** @type {import('./cycles.js').Hole | null} */
  let cycle = null;
  if (modes.isCycle) {
    const planned = planCycle(r, block, modes);
    if (planned.refusal) return refuse(planned.refusal);
    cycle = planned.cycle;
  }
  if (g80Alone(block, r.modal)) ignore(r, line, 'G80', 'drill cycle off, when none is on');

  // The line runs: its state changes.
  noteUnits(r, line, block, words);
  takeMessage(r, line, message);
  applyNonMotion(r, line, block, modes);
  applyMotion(r, line, block, modes, arc, cycle);
  applyStops(r, line, block);
}

/** @param {ReaderOptions} options */
function createReader(options) {
  const r = createRecord(options);
  return {
    // Reads the next line of the program.
    /** @param {string} raw */
    feed(raw) {
      r.lineCount += 1;
      readLine(r, raw, r.lineCount);
    },
    // What the program makes: moves { line, from, to, delayMs, rapid }; actions { kind 'pause' |
    // 'dwell' | 'output', before (moves ahead of it), line, ... }; refused lines { line, text,
    // reason, from, to }; ignored words { code, reason, count, lines }; messages { line, text }
    // of "(MSG, ...)"; drilling { holes, lines } the drill cycles made; laser { mode,
    // switchedOn } (laser mode, and how often a cut switched it on); endLine; units 'mm' or
    // 'inch', as G20/G21 leave them at the end; warnings { line, text }: what runs otherwise
    // than its words say.
    /** @returns {Program} */
    finish() {
      const { made } = r;
      return {
        totalLines: r.lineCount,
        moves: made.moves,
        actions: made.actions,
        refused: made.refused,
        ignored: [...made.ignoredByWord.values()],
        messages: made.messages,
        drilling: { holes: made.drilling.holes, lines: made.drilling.lines },
        laser: { mode: r.setup.laserMode, switchedOn: r.laser.switchedOn },
        endLine: r.endLine,
        units: r.modal.mmPerUnit === MM_PER_INCH ? 'inch' : 'mm',
        warnings: programWarnings(r),
      };
    },
  };
}

export { createReader };
