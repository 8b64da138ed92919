// @ts-check
// The drill cycles G73, G81, G82 and G83: the words a series of holes keeps from line to line,
// and each hole worked out as moves before anything changes, so that a bad one refuses its
// line.

import { target } from './record.js';
import { fmt } from './words.js';

// A pecking cycle goes back down to this far above the depth it reached (mm), as LinuxCNC does.
const PECK_CLEARANCE_MM = 0.254;
const MAX_PECKS = 10000; // per hole; past this the line is refused rather than freeze the page

/** @typedef {import('./words.js').Block} Block */
/** @typedef {import('./words.js').Refusal} Refusal */
/** @typedef {import('./modes.js').LineModes} LineModes */
/** @typedef {import('./modes.js').CycleState} CycleState */
/** @typedef {import('./record.js').Reader} Reader */
/** @typedef {import('./record.js').Point} Point */
/**
 * One hole: its moves (work mm, rapid or not), the dwell at its bottom, where it goes back to,
 * and the cycle's words as they stand after it.
 * @typedef {{ steps: { point: Point, rapid: boolean }[], dwellMs: number, back: Point,
 *   state: CycleState }} Hole
 */

// A drill cycle's words as they stand after this line: R, Z, Q and P are kept from the lines
// of the cycle before (in mm, P as written), as is the Z the series of cycles began at.
/** @param {Reader} r @param {Block} block @param {LineModes} modes @returns {CycleState} */
function cycleState(r, block, modes) {
  const { axes, params } = block;
  const { cycle } = r.modal;
  const words = { ...(cycle ? cycle.words : {}) };
  if ('R' in params) words.R = params.R * modes.units;
  if ('Z' in axes) words.Z = axes.Z * modes.units;
  if ('Q' in params) words.Q = params.Q * modes.units;
  if ('P' in params) words.P = params.P;
  return { words, initialZ: cycle ? cycle.initialZ : r.mm.z };
}

// One hole of a drill cycle, before anything changes: the moves and the dwell it makes, or why
// it cannot run. Z goes up to R first when it stands below it, then the hole's X/Y is reached
// at that height, Z goes rapid to R, feeds to the bottom (G81, G82), in pecks of Q back up to
// R (G83) or with a short lift (G73), dwells P at the bottom (G82), and goes back to where the
// series began (G98, if higher than R) or to R (G99). In G91 R counts from the Z where the
// hole starts, the bottom from R.
/**
 * @param {Reader} r @param {Block} block @param {LineModes} modes
 * @returns {{ cycle: Hole, refusal?: undefined } | { refusal: Refusal, cycle?: undefined }}
 */
function planCycle(r, block, modes) {
  const { axes } = block;
  const { mm } = r;
  const code = /** @type {number} */ (modes.motion);
  const state = cycleState(r, block, modes);
  const { R, Z, Q, P } = state.words;
  /** @param {string} reason */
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
  /** @type {Record<string, number>} */
  const xy = {};
  for (const letter of ['X', 'Y']) if (letter in axes) xy[letter] = axes[letter];
  const hole = target(r, xy, !modes.absolute, modes.units);
  /** @type {Hole['steps']} */
  const steps = [];
  /** @param {number} x @param {number} y @param {number} z @param {boolean} rapid */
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
  const dwellMs = P !== undefined && code === 82 ? r.setup.dwellMs(P) : 0;
  const back = modes.retract === 98 ? Math.max(state.initialZ, rLevel) : rLevel;
  return { cycle: { steps, dwellMs, back: { x: hole.x, y: hole.y, z: back }, state } };
}

export { cycleState, planCycle };
