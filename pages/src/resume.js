// @ts-check
// Whether the state answer shows a run of the checked program stopped part way, and from which
// line it would go on. The program's line register holds the G-code line of the last request
// it read, so a tab closed in the middle of a run, or a run started from another browser, is
// found again from the program itself. The program keeps the hash a run's start named (its
// "program"): a line of another program is never resumed. This browser's record of its last
// run (kept in localStorage) rules out a line its own finished run left there. Set position is a line-0 request,
// which sets the register to 0: so the line reached is also the last line above 0 this browser
// saw in a state answer of the same start of the program.

import { lineIsOf } from './kept_position.js';

const RUN_KEY = 'redoVelto.lastRun';
const REACHED_KEY = 'redoVelto.lineReached';

/** @typedef {{ hash: string, startId: string, line: number, ended: boolean }} RunRecord */

/** @param {Pick<Storage, 'getItem'>} storage @returns {RunRecord | null} */
function loadRunRecord(storage) {
  try {
    const r = JSON.parse(storage.getItem(RUN_KEY) || 'null');
    const ok = r && typeof r.hash === 'string' && typeof r.startId === 'string' && Number.isInteger(r.line) && typeof r.ended === 'boolean';
    return ok ? r : null;
  } catch {
    return null; // damaged: as if none
  }
}

/** @param {Pick<Storage, 'setItem'>} storage @param {RunRecord} record */
function saveRunRecord(storage, record) {
  storage.setItem(RUN_KEY, JSON.stringify(record));
}

// Takes in a state answer: a line above 0 is the line reached.
/** @param {Pick<Storage, 'setItem'>} storage @param {import('./state_watch.js').State} state */
function noteLineReached(storage, state) {
  const line = state.registers.line;
  if (line >= 1) storage.setItem(REACHED_KEY, JSON.stringify({ startId: state.startId, line }));
}

// The line reached: the register's, or while it is 0 (a Set position since) the last one above
// 0 seen under the same start id; 0 when none.
/** @param {Pick<Storage, 'getItem'>} storage @param {import('./state_watch.js').State | null} state */
function lineReached(storage, state) {
  if (!state) return 0;
  if (state.registers.line >= 1) return state.registers.line;
  try {
    const seen = JSON.parse(storage.getItem(REACHED_KEY) || 'null');
    return seen && seen.startId === state.startId && Number.isInteger(seen.line) && seen.line >= 1 ? seen.line : 0;
  } catch {
    return 0; // damaged: none
  }
}

/**
 * The line a run of `program` may resume from, or null: when the line reached (`line`, the
 * register's unless given) is one of the program's past its first, something runs from it, no move is running or waiting, the
 * machine does not stand at the program's end after its last line (a run that finished), and
 * this browser's last run did not leave that line there by ending, or by running another
 * program (`hash` is the checked program's).
 * @param {import('./records.js').Program | null} program a checked program (plan.checkProgram)
 * @param {import('./state_watch.js').State | null} state
 * @param {RunRecord | null} [record]
 * @param {string} [hash]
 * @param {number} [reached]
 * @returns {number | null}
 */
function resumeLine(program, state, record = null, hash = '', reached = undefined) {
  if (!program || !program.runnable || !state) return null;
  if (state.move.running || state.held > 0) return null;
  if (!lineIsOf(state, hash)) return null; // the program's line register is of another program
  const line = reached === undefined ? state.registers.line : reached;
  if (record && record.startId === state.startId && record.line === line && (record.ended || record.hash !== hash)) return null;
  if (!(line >= 2 && line <= program.totalLines)) return null;
  const { moves, actions } = program;
  const lastMove = moves.length ? moves[moves.length - 1] : null;
  const lastLine = actions.reduce((most, a) => Math.max(most, a.line), lastMove ? lastMove.line : 0);
  if (line > lastLine) return null;
  const r = state.registers;
  const atEnd = lastMove !== null && r.x === lastMove.to.x && r.y === lastMove.to.y && r.z === lastMove.to.z;
  if (atEnd && line >= lastMove.line) return null;
  return line;
}

export { RUN_KEY, REACHED_KEY, loadRunRecord, saveRunRecord, noteLineReached, lineReached, resumeLine };
