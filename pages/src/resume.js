// @ts-check
// Whether the state answer shows a run of the checked program stopped part way, and from which
// line it would go on. The program's line register holds the G-code line of the last request
// it read, so a tab closed in the middle of a run, or a run started from another browser, is
// found again from the program itself. The register does not say which program the line is
// of: this browser's record of its last run (kept in localStorage) rules out a line its own
// finished run, or its run of another program, left there.

const RUN_KEY = 'redoVelto.lastRun';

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

/**
 * The line a run of `program` may resume from, or null: when the register's line is one of the
 * program's past its first, something runs from it, no move is running or waiting, the
 * machine does not stand at the program's end after its last line (a run that finished), and
 * this browser's last run did not leave that line there by ending, or by running another
 * program (`hash` is the checked program's).
 * @param {any} program a checked program (plan.checkProgram)
 * @param {import('./state_watch.js').State | null} state
 * @param {RunRecord | null} [record]
 * @param {string} [hash]
 * @returns {number | null}
 */
function resumeLine(program, state, record = null, hash = '') {
  if (!program || !program.runnable || !state) return null;
  if (state.move.running || state.held > 0) return null;
  const line = state.registers.line;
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

export { RUN_KEY, loadRunRecord, saveRunRecord, resumeLine };
