// @ts-check
// What the program keeps of the machine across its restarts, as the state answer reports it: the
// position its last run left (every browser offers that same point, never 0, 0 or a copy of its
// own), whether Set position was taken since this start (one confirmation serves every browser),
// and the program whose line the line register holds (Resume only for that program).

import { agrees, isU32 } from './state_watch.js';

const HASH = /^[0-9a-f]{16}$/;

/** @typedef {import('./state_watch.js').State} State */

/**
 * The record the program's last run left: its written position, Z and line registers, the
 * program it was running ('' none) and whether it ended as the program quit.
 * @typedef {{ written: { x: number, y: number }, z: number, line: number, program: string,
 *   ended: 'quit' | 'unknown' }} LastRun
 */

/**
 * The state answer's lastRun when it is a whole record, else null (a first run, or a program
 * that keeps none).
 * @param {State} state @returns {LastRun | null}
 */
export function lastRunOf(state) {
  /** @type {any} not checked yet */
  const r = state.lastRun;
  const ok =
    r &&
    r.written &&
    isU32(r.written.x) &&
    isU32(r.written.y) &&
    isU32(r.z) &&
    isU32(r.line) &&
    (r.program === '' || HASH.test(r.program)) &&
    (r.ended === 'quit' || r.ended === 'unknown');
  return ok ? /** @type {LastRun} */ (r) : null;
}

/**
 * The point Set position offers while the position is not confirmed: the program's saved one,
 * or null when it keeps none (a first run: the operator enters it).
 * @param {State} state @returns {{ x: number, y: number, z: number } | null}
 */
export function keptOffer(state) {
  const last = lastRunOf(state);
  return last && { x: last.written.x, y: last.written.y, z: last.z };
}

/**
 * What the panel says while the position is not confirmed since the program's start: the point
 * it offers and, when the last run did not end as the program quit, why to check it closely.
 * @param {State} state @returns {string}
 */
export function keptPositionText(state) {
  const blocked = 'Moves are blocked until you confirm where the machine stands.';
  const last = lastRunOf(state);
  if (!last) return `${blocked} The program keeps no position from an earlier run: enter where the machine stands under "Set position" and send it.`;
  const where = `X ${last.written.x}, Y ${last.written.y}, Z ${last.z}`;
  if (last.ended === 'quit') {
    return `${blocked} Set position holds the position the program saved as it quit (${where}): check the machine, then send it.`;
  }
  // Kept short: on a phone this alert and the jog pad share the first screen.
  return `${blocked} Set position holds the position the program last saved (${where}), but its last run did not end cleanly: its last steps may be missing. Check the machine closely, then send it.`;
}

/**
 * Whether another browser's Set position confirms the position here too: the program says it
 * was taken since this start, this browser has not confirmed under this start itself (a
 * confirmation it withdrew after a failed request stays withdrawn), and the registers agree with
 * the written position.
 * @param {State} state @param {{ confirmed: boolean, startId: string | null }} machine
 */
export function confirmedByProgram(state, machine) {
  return (
    state.confirmed === true &&
    !machine.confirmed &&
    machine.startId !== state.startId &&
    agrees(state)
  );
}

/**
 * Whether the line register is of the program `hash` names: the program keeps the hash a run's
 * start sent (programPath). A program that keeps none (no "program" in its answer) does not say.
 * @param {State} state @param {string} hash
 */
export function lineIsOf(state, hash) {
  return typeof state.program !== 'string' || (state.program !== '' && state.program === hash);
}

/** The request that names the program a run starts. @param {string} hash */
export function programPath(hash) {
  if (!HASH.test(hash)) throw new RangeError(`no program hash: ${JSON.stringify(hash)}`);
  return `/i?${hash}`;
}
