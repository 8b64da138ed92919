// @ts-check
// From a program or a single move to the requests a run makes, in order: motion requests (each a
// stretch of bounded length), dwells (line-0 requests whose "p=" pauses the program), parallel-
// port outputs and operator pauses, each with the program line it belongs to and how far the
// run has come once it is done.

import { MAX_COORDINATE, MAX_PAUSE_MS } from './constants.js';
import { createReader, parseProgram, splitLines } from './gcode.js';
import { checkMoves, checkPoint, limitTally } from './limits.js';
import { offValues, outputValue, zMapped } from './outputs.js';
import { axisScale } from './settings.js';
import { splitMove, stretchCount } from './stretch.js';

const SLICE_MS = 12; // reading a long program gives the page back after about this long
// ... and after at most this many lines read, or this many moves checked, however fast it goes
const SLICE_LINES = 2048;
const SLICE_MOVES = 4 * 1024;

/** @typedef {import('./records.js').Point} Point */
/** @typedef {import('./records.js').Settings} Settings */
/** @typedef {import('./records.js').Totals} Totals */
/** @typedef {import('./records.js').Action} Action */
/** @typedef {import('./records.js').Job} Job */
/** @typedef {import('./records.js').JobFields} JobFields */
/** @typedef {import('./records.js').ParsedProgram} ParsedProgram */
/** @typedef {import('./records.js').Program} Program */

/** @param {Point} a @param {Point} b */
function samePoint(a, b) {
  return a.x === b.x && a.y === b.y && a.z === b.z;
}

// The limits a program is checked against: Z only when it switches an output, since it is never
// stepped.
/** @param {Settings} settings */
function programLimits(settings) {
  return zMapped(settings) ? settings : { ...settings, limitZ: MAX_COORDINATE };
}

/** @param {Settings} settings @param {Point} position */
function readerOptions(settings, position) {
  /** @param {import('./outputs.js').OutputName} key */
  const value = (key) => outputValue(settings, key);
  return {
    stepsPerMm: axisScale(settings),
    start: position,
    stepDelayMs: settings.stepDelayMs,
    offset: { x: settings.workX, y: settings.workY, z: settings.workZ },
    home: { x: settings.homeX, y: settings.homeY, z: settings.homeZ },
    arcToleranceMm: settings.arcToleranceMm,
    dwellUnit: settings.dwellUnit,
    outputs: {
      spindleOn: value('outSpindleOn'),
      spindleOff: value('outSpindleOff'),
      coolantOn: value('outCoolantOn'),
      coolantOff: value('outCoolantOff'),
      zDown: value('outZDown'),
      zUp: value('outZUp'),
    },
    zBelowMm: settings.zOutputBelowMm,
    zFixed: !zMapped(settings),
    laserMode: settings.laserMode === 'on',
  };
}

// Adds one straight move to the totals a run-time estimate needs. The program pauses for the
// step delay once as it reads each request and after each step.
/** @param {Totals} totals @param {Point} from @param {Point} to @param {number} delayMs @param {number} stretchSteps */
function addMove(totals, from, to, delayMs, stretchSteps) {
  const steps = Math.abs(to.x - from.x) + Math.abs(to.y - from.y);
  const requests = stretchCount(from, to, stretchSteps);
  totals.steps += steps;
  totals.requests += requests;
  totals.delayMs += delayMs * (steps + requests);
  return requests;
}

/** @param {Totals} totals @param {Action | Job} action */
function addAction(totals, action) {
  if (action.kind === 'dwell') {
    const requests = Math.ceil(action.ms / MAX_PAUSE_MS);
    totals.dwellMs += action.ms;
    totals.requests += requests;
    return requests;
  }
  if (action.kind === 'output') totals.outputs += 1;
  else totals.pauses += 1;
  return 1;
}

/** @returns {Totals} */
const noTotals = () => ({ steps: 0, requests: 0, delayMs: 0, dwellMs: 0, outputs: 0, pauses: 0 });

// The checked program: what the reader made, the lines whose points leave the travel limits
// (machine steps and mm, one entry per line) with `limitHint`, how to move the work zero so they
// fit, `steps` (X + Y steps of all moves: the "nDebug" boxes the program will show) and the
// totals a run-time estimate needs, and whether it may run. A generator that yields now and
// then, so that a long program can be checked a slice at a time; it returns the result.
/**
 * @param {ParsedProgram} parsed @param {Settings} settings @param {Point} position
 * @returns {Generator<number, Program, void>} the moves checked so far, then the checked program
 */
function* finishCheck(parsed, settings, position) {
  const limits = programLimits(settings);
  const tally = limitTally(limits, axisScale(settings));
  const totals = noTotals();
  const moves = parsed.moves;
  for (let i = 0; i < moves.length; i += 1) {
    const m = moves[i];
    tally.add(m.line, m.to);
    addMove(totals, m.from, m.to, m.delayMs, settings.stretchSteps);
    if (i % 1024 === 1023) yield i + 1;
  }
  for (const a of parsed.actions) addAction(totals, a);
  const { violations: outside, hint } = tally.result();
  const violations = [...checkMoves(position, [], limits), ...outside];
  const runnable = !parsed.refused.length && !violations.length && parsed.moves.length + parsed.actions.length > 0;
  return { ...parsed, violations, limitHint: hint, steps: totals.steps, totals, runnable, anchor: { ...position } };
}

/** @template T @param {Generator<unknown, T, void>} generator */
function drain(generator) {
  for (;;) {
    const { value, done } = generator.next();
    if (done) return value;
  }
}

/** @param {string} text @param {Settings} settings @param {Point} position */
function checkProgram(text, settings, position) {
  return drain(finishCheck(parseProgram(text, readerOptions(settings, position)), settings, position));
}

// The same, a slice at a time, so that the page stays responsive while a long program is read:
// resolves to the checked program. onProgress(linesRead, totalLines) after each slice of
// reading; isCancelled() ends it early (resolving to null) when the program has been changed
// meanwhile.
/**
 * @param {string} text
 * @param {Settings} settings
 * @param {Point} position
 * @returns {Promise<Program | null>}
 * @param {{ onProgress?: (read: number, total: number) => void, isCancelled?: () => boolean,
 *   sliceMs?: number }} [options]
 */
async function checkProgramSliced(text, settings, position, { onProgress, isCancelled, sliceMs = SLICE_MS } = {}) {
  const now = () => (globalThis.performance ? globalThis.performance.now() : Date.now());
  const pause = () => new Promise((resolve) => setTimeout(resolve, 0));
  const lines = splitLines(text);
  const reader = createReader(readerOptions(settings, position));
  let next = 0;
  while (next < lines.length) {
    const until = now() + sliceMs;
    const last = Math.min(lines.length, next + SLICE_LINES);
    do {
      reader.feed(lines[next]);
      next += 1;
    } while (next < last && (next % 64 !== 0 || now() < until));
    if (onProgress) onProgress(next, lines.length);
    await pause();
    if (isCancelled && isCancelled()) return null;
  }
  const checking = finishCheck(reader.finish(), settings, position);
  for (let checked = 0; ; ) {
    const until = now() + sliceMs;
    const last = checked + SLICE_MOVES;
    let step;
    do {
      step = checking.next();
      if (!step.done) checked = step.value;
    } while (!step.done && checked < last && now() < until);
    if (step.done) return step.value;
    await pause();
    if (isCancelled && isCancelled()) return null;
  }
}

// The stretches of one straight move as requests.
/**
 * @param {Point} from @param {Point} to
 * @param {{ line: number, delayMs: number, leadIn: boolean, linesDone?: number, movesDone?: number }} fields
 * @param {number} stretchSteps
 * @returns {Job[]}
 */
function stretchJobs(from, to, fields, stretchSteps) {
  const points = splitMove(from, to, stretchSteps);
  let at = from;
  return points.map((target, k) => {
    const steps = Math.abs(target.x - at.x) + Math.abs(target.y - at.y);
    at = target;
    // linesDone and movesDone, when fields do not give them, are set by the caller.
    return { linesDone: 0, movesDone: 0, ...fields, kind: 'move', target, steps, part: k + 1, parts: points.length };
  });
}

/**
 * @param {Action} action
 * @param {{ leadIn: boolean, target: Point, linesDone?: number, movesDone?: number }} fields
 * @returns {Job[]} linesDone and movesDone given here, or set by the caller
 */
function actionJobs(action, fields) {
  // The caller sets how far the program has come where fields do not.
  const done = { linesDone: 0, movesDone: 0 };
  if (action.kind !== 'dwell') return [{ ...done, ...action, ...fields, part: 1, parts: 1 }];
  const parts = Math.ceil(action.ms / MAX_PAUSE_MS);
  /** @type {Job[]} */
  const jobs = [];
  for (let k = 0; k < parts; k += 1) {
    const ms = Math.min(MAX_PAUSE_MS, action.ms - k * MAX_PAUSE_MS);
    jobs.push({ ...done, kind: 'dwell', line: action.line, ms, ...fields, part: k + 1, parts });
  }
  return jobs;
}

// The program's moves and actions in run order, each as { move, index } or { action }.
/** @typedef {{ move: import('./records.js').Move, index: number, action?: undefined } | { action: Action, move?: undefined }} ProgramItem */
/** @param {Program} program @returns {Generator<ProgramItem, void>} */
function* programItems(program) {
  let a = 0;
  for (let i = 0; i <= program.moves.length; i += 1) {
    while (a < program.actions.length && program.actions[a].before === i) {
      yield { action: program.actions[a] };
      a += 1;
    }
    if (i < program.moves.length) yield { move: program.moves[i], index: i };
  }
}

// The requests of a run of `program` (a checked, runnable one) from line startLine on, with the
// machine at `position`. When the run starts past the program's first line, the mapped outputs
// are first switched off (a tab closed in the middle of a run left them as they were), the
// machine goes straight to where the first move run begins, and then the outputs the skipped
// lines set are set again, each group that the run itself sets before its first move left to
// it (a laser is not switched on where it stands only to be switched off). Returns { jobs,
// count } (jobs made as the run takes them: a long program makes hundreds of thousands) with
// the totals of the run's estimate, or { error }. Each job: { kind
// 'move' | 'dwell' | 'output' | 'pause', line, part, parts, leadIn, linesDone, movesDone },
// the last two counting the lines and moves finished once it is done; a move has target,
// delayMs and steps, a dwell ms and target (where the machine stands), an output value, a
// pause text; messages: the "(MSG, ...)" comments ({ line, text }) of the lines up to the
// job's, on the first job that reaches them.
/**
 * @returns {import('./records.js').Plan | { error: string }}
 */
/**
 * @param {Program} program @param {number} startLine @param {Point} position @param {Settings} settings
 */
function programJobs(program, startLine, position, settings) {
  if (program.refused.length) return { error: `the program has ${program.refused.length} refused lines` };
  if (program.violations.length) return { error: 'the program leaves the travel limits' };
  const limits = programLimits(settings);
  const firstMove = program.moves.findIndex((m) => m.line >= startLine);
  const firstAction = program.actions.findIndex((a) => a.line >= startLine);
  if (firstMove < 0 && firstAction < 0) return { error: `nothing to run on line ${startLine} or after it` };
  // Every move's point was checked with the program: what is left is where the machine stands.
  const outside = checkPoint(position, limits);
  if (outside.length) return { error: `outside the travel limits: ${outside.join('; ')}` };
  const restore = new Map(); // group -> the last output the skipped lines set
  for (const action of program.actions) {
    if (action.line < startLine && action.kind === 'output') restore.set(action.group, action);
  }
  for (const action of program.actions) {
    if (action.line < startLine || action.before > firstMove) continue;
    if (action.kind === 'output' && firstMove >= 0) restore.delete(action.group);
  }
  // An output off ahead of everything the run does.
  /** @param {number} value @returns {Action} */
  const offOutput = (value) => ({ kind: 'output', before: 0, line: startLine, value, group: 'all', word: 'off before the run' });
  const offsFirst = startLine > 1 ? offValues(settings).map(offOutput) : [];
  const leadInTo = firstMove < 0 ? null : program.moves[firstMove].from;
  const leadIn = startLine > 1 && leadInTo && !samePoint(position, leadInTo);
  const movesBefore = firstMove < 0 ? program.moves.length : firstMove;
  const items = () => {
    const all = programItems(program);
    return (function* () {
      for (const item of all) if ((item.move || item.action).line >= startLine) yield item;
    })();
  };

  let totals = program.totals;
  let count = totals.requests + totals.outputs + totals.pauses;
  if (startLine > 1) {
    totals = noTotals();
    count = 0;
    for (const action of offsFirst) count += addAction(totals, action);
    if (leadIn) count += addMove(totals, position, leadInTo, settings.stepDelayMs, settings.stretchSteps);
    for (const action of restore.values()) count += addAction(totals, action);
    for (const item of items()) {
      if (item.move) count += addMove(totals, item.move.from, item.move.to, item.move.delayMs, settings.stretchSteps);
      else count += addAction(totals, item.action);
    }
  }

  const messages = program.messages.filter((m) => m.line >= startLine);
  // The messages of the lines up to `line` not given yet.
  /** @param {number} line */
  const messagesUpTo = (line) => {
    const due = [];
    while (messages.length && messages[0].line <= line) {
      due.push(messages[0]);
      messages.shift();
    }
    return due;
  };

  function* jobs() {
    let at = position;
    const done = { linesDone: startLine - 1, movesDone: movesBefore };
    for (const action of offsFirst) yield* actionJobs(action, { leadIn: true, target: at, ...done });
    if (leadIn) {
      const fields = { line: program.moves[firstMove].line, delayMs: settings.stepDelayMs, leadIn: true };
      yield* stretchJobs(at, leadInTo, { ...fields, ...done }, settings.stretchSteps);
      at = leadInTo;
    }
    for (const action of restore.values()) yield* actionJobs(action, { leadIn: true, target: at, ...done });
    let movesDone = movesBefore;
    const source = items();
    let ahead = source.next();
    while (!ahead.done) {
      const item = /** @type {ProgramItem} */ (ahead.value);
      ahead = source.next();
      const next = ahead.done ? null : /** @type {ProgramItem} */ (ahead.value);
      const linesAfter = next ? (next.move || next.action).line - 1 : program.totalLines;
      let parts;
      if (item.move) {
        const move = item.move;
        parts = stretchJobs(at, move.to, { line: move.line, delayMs: move.delayMs, leadIn: false }, settings.stretchSteps);
        at = move.to;
      } else {
        parts = actionJobs(item.action, { leadIn: false, target: at });
      }
      const line = (item.move || item.action).line;
      const due = messagesUpTo(line);
      if (due.length) parts[0].messages = due;
      for (let p = 0; p < parts.length; p += 1) {
        const last = p === parts.length - 1;
        if (item.move && last) movesDone += 1;
        parts[p].linesDone = last ? linesAfter : line - 1;
        parts[p].movesDone = movesDone;
        yield parts[p];
      }
    }
  }
  return { jobs: jobs(), count, totals };
}

// The requests of one move from `position` to `target` (a jog or a go-to). Returns { jobs } or
// { error } when the target is outside the travel limits.
/** @param {Point} position @param {Point} target @param {Settings} settings @returns {{ jobs: Job[] } | { error: string }} */
function moveJobs(position, target, settings) {
  const problems = [...checkPoint(position, settings), ...checkPoint(target, settings)];
  if (problems.length) return { error: `outside the travel limits: ${problems.join('; ')}` };
  if (samePoint(position, target)) return { jobs: [] };
  const fields = { line: 0, delayMs: settings.stepDelayMs, leadIn: false, linesDone: 0, movesDone: 0 };
  return { jobs: stretchJobs(position, target, fields, settings.stretchSteps) };
}

export { checkProgram, checkProgramSliced, programJobs, moveJobs, programLimits, SLICE_LINES, SLICE_MOVES };
