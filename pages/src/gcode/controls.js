// @ts-check
// The line's words that move nothing, in the order a controller takes them: the ignored words
// listed, the modes, the feed, the tool, a tool change's pause, the spindle and coolant
// outputs, a dwell and the motion mode; and, after the move, the program stops.

import { cycleState } from './cycles.js';
import { stepDelayForFeed } from './modes.js';
import { pauseText } from './parameters.js';
import { ignore } from './record.js';
import { switchAllOff, switchCoolant, switchLaser, switchSpindle } from './switches.js';

/** @typedef {import('./words.js').Block} Block */
/** @typedef {import('./modes.js').LineModes} LineModes */
/** @typedef {import('./record.js').Reader} Reader */

// An operator pause, with the messages read since the last one.
/** @param {Reader} r @param {number} line @param {string} text */
function pause(r, line, text) {
  if (r.setup.laserMode) switchLaser(r, line, false, 'laser off for the pause');
  r.made.actions.push({ kind: 'pause', before: r.made.moves.length, line, text: pauseText(r, text) });
}

/** @param {Reader} r @param {number} line @param {Block} block @param {LineModes} modes */
function applyNonMotion(r, line, block, modes) {
  const { gs, ms, params, feed, toolWord, speed } = block;
  const { modal, setup, laser } = r;
  for (const [word, reason] of block.notes) ignore(r, line, word, reason);
  modal.mmPerUnit = modes.units;
  modal.absolute = modes.absolute;
  modal.plane = modes.plane;
  modal.retract = modes.retract;
  if (gs.includes(90.1)) modal.centresAbsolute = true;
  if (gs.includes(91.1)) modal.centresAbsolute = false;
  if (speed !== null) {
    if (setup.laserMode) laser.power = speed.value;
    else ignore(r, line, 'S', 'spindle speed or laser power: not set by the panel');
  }
  // One step per delay on the finer axis keeps every axis at or below the feed.
  if (feed !== null) modal.feedDelayMs = stepDelayForFeed(feed.value * modal.mmPerUnit, setup.finest);
  if (toolWord !== null) {
    modal.tool = toolWord.value;
    if (!ms.includes(6)) ignore(r, line, 'T', 'tool selected: changed at M6');
  }
  if (ms.includes(6)) pause(r, line, modal.tool === null ? 'Change the tool, then Resume' : `Change to tool ${modal.tool}, then Resume`);
  const spindle = ms.find((v) => [3, 4, 5].includes(v));
  if (spindle !== undefined) switchSpindle(r, line, spindle);
  for (const code of ms.filter((c) => [7, 8, 9].includes(c))) switchCoolant(r, line, code);
  if (gs.includes(4)) {
    const dwellMs = setup.dwellMs(params.P);
    // M4's power follows the speed, which is none while the machine dwells.
    if (setup.laserMode && laser.mode === 4 && dwellMs > 0) switchLaser(r, line, false, 'laser off for the dwell (M4)');
    if (dwellMs > 0) r.made.actions.push({ kind: 'dwell', before: r.made.moves.length, line, ms: dwellMs });
  }
  modal.motion = modes.motion;
  if (!modes.cycleMode) modal.cycle = null;
  else if (!modes.isCycle) modal.cycle = cycleState(r, block, modes);
}

// After the move: an operator pause (M0, M1), or the program's end (M2, M30), which switches
// the outputs off.
/** @param {Reader} r @param {number} line @param {Block} block */
function applyStops(r, line, block) {
  const { ms } = block;
  if (ms.includes(0) || ms.includes(1)) pause(r, line, ms.includes(0) ? `Program pause, line ${line}` : `Optional stop, line ${line}`);
  if (ms.includes(2) || ms.includes(30)) {
    switchAllOff(r, line);
    r.endLine = line;
  }
}

export { applyNonMotion, applyStops };
