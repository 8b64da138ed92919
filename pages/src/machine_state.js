// @ts-check
// What the panel keeps of the machine between page loads: the point and line last known, whether
// the operator confirmed it and under which start id of the program, and the last state answer's
// written position (what Set position offers after a restart). Kept in localStorage; the program's
// state answer overrides all of it but the confirmation.

import { MAX_LINE } from './constants.js';

const STATE_KEY = 'redoVelto.machine';

// confirmed is false until the operator has told the program where the machine stands: after a
// first load, and after any motion request that got no proper answer.
// startId: the program's start id when the operator confirmed (null: never); seen: { startId, x,
// y, z } of the last state answer, x and y its written position (null: none yet).
/**
 * @typedef {{ x: number, y: number, z: number, line: number, confirmed: boolean,
 *   startId: string | null, seen: { startId: string, x: number, y: number, z: number } | null }} MachineState
 */
/** @type {Readonly<MachineState>} */
const INITIAL = Object.freeze({ x: 0, y: 0, z: 0, line: 0, confirmed: false, startId: null, seen: null });
/** @param {unknown} id @returns {id is string} */
const isStartId = (id) => typeof id === 'string' && /^[0-9a-f]{16}$/.test(id);

/** @param {unknown} value @returns {value is number} */
function isCount(value) {
  return typeof value === 'number' && Number.isInteger(value) && value >= 0 && value <= MAX_LINE;
}

/** @param {Pick<Storage, 'getItem'>} storage @returns {MachineState} */
function loadMachineState(storage) {
  let stored;
  try {
    stored = JSON.parse(storage.getItem(STATE_KEY) || 'null');
  } catch {
    stored = null; // damaged: as if none
  }
  if (!stored || !['x', 'y', 'z', 'line'].every((k) => isCount(stored[k]))) {
    return { ...INITIAL };
  }
  const seen = stored.seen;
  const seenOk = seen && isStartId(seen.startId) && ['x', 'y', 'z'].every((k) => Number.isInteger(seen[k]) && seen[k] >= 0);
  return {
    x: stored.x,
    y: stored.y,
    z: stored.z,
    line: stored.line,
    // A confirmation belongs to one run of the program: without its start id it is none.
    confirmed: stored.confirmed === true && isStartId(stored.startId),
    startId: isStartId(stored.startId) ? stored.startId : null,
    seen: seenOk ? { startId: seen.startId, x: seen.x, y: seen.y, z: seen.z } : null,
  };
}

/** @param {Pick<Storage, 'setItem'>} storage @param {MachineState} state */
function saveMachineState(storage, state) {
  const { x, y, z, line, confirmed, startId = null, seen = null } = state;
  storage.setItem(STATE_KEY, JSON.stringify({ x, y, z, line, confirmed, startId, seen }));
}

// The line number of a jog or a go-to, which belong to no G-code line: the one the program's
// register holds (the line a run reached stays shown), or 1 when it holds 0, since the program
// moves only for a non-zero one.
/** @param {number} line @returns {number} */
function jogLine(line) {
  return line >= 1 && line <= MAX_LINE ? line : 1;
}

export { STATE_KEY, INITIAL, loadMachineState, saveMachineState, jogLine };
