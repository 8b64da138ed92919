// @ts-check
// Whether the state answer shows a run of the checked program stopped part way, and from which
// line it would go on. The program's line register holds the G-code line of the last request
// it read, so a tab closed in the middle of a run, or a run started from another browser, is
// found again from the program itself.

/**
 * The line a run of `program` may resume from, or null: when the register's line is one of the
 * program's past its first, something runs from it, no move is running or waiting, and the
 * machine does not stand at the program's end after its last line (a run that finished).
 * @param {any} program a checked program (plan.checkProgram)
 * @param {import('./state_watch.js').State | null} state
 * @returns {number | null}
 */
function resumeLine(program, state) {
  if (!program || !program.runnable || !state) return null;
  if (state.move.running || state.held > 0) return null;
  const line = state.registers.line;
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

export { resumeLine };
