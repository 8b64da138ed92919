// @ts-check
// Parameters and messages: the words that only mean something with the code that takes them
// (I/J/K/R of an arc, R/Q/P of a drill cycle, P of a dwell, H of G43, ...) checked against
// it, and the "(MSG, ...)" comments kept for the log and for the next pause.

import { PLANES } from './modes.js';
import { ARC_WORDS } from './words.js';

/** @typedef {import('./words.js').Block} Block */
/** @typedef {import('./words.js').Refusal} Refusal */
/** @typedef {import('./modes.js').LineModes} LineModes */
/** @typedef {import('./record.js').Reader} Reader */

/**
 * Words that only mean something with their code must have it, and their values must fit it.
 * @param {Block} block
 * @param {LineModes} modes
 * @returns {Refusal | null}
 */
function checkParameters(block, modes) {
  const { gs, axes, params, feed } = block;
  const { isArc, cycleMode, motion } = modes;
  const plane = PLANES[modes.plane];
  const pecking = cycleMode && (motion === 73 || motion === 83);
  for (const letter of Object.keys(params)) {
    const used =
      (ARC_WORDS.includes(letter) && isArc) ||
      (letter === 'R' && cycleMode) ||
      (letter === 'Q' && (pecking || gs.includes(64))) ||
      (letter === 'P' && (gs.includes(4) || isArc || gs.includes(64) || (cycleMode && motion === 82))) ||
      (letter === 'H' && gs.includes(43));
    if (used) continue;
    const why = cycleMode ? ` in a G${motion} cycle` : '';
    return { reason: `${letter}${params[letter]} has nothing to act on${why}`, axes };
  }
  if (isArc) {
    const stray = ['I', 'J', 'K'].find((letter) => letter in params && !plane.centre.includes(letter));
    if (stray) return { reason: `${stray} is no arc centre word in the G${modes.plane} plane (${plane.words})`, axes };
    const centreGiven = plane.centre.some((letter) => letter in params);
    if ('R' in params && centreGiven) return { reason: `an arc takes R or ${plane.words}, not both`, axes };
    if (!('R' in params) && !centreGiven) return { reason: `an arc needs ${plane.words} or R`, axes };
  }
  if (feed !== null && !(feed.value > 0)) return { reason: `${feed.text}: the feed must be above 0`, axes };
  if (gs.includes(4) && !('P' in params && params.P >= 0)) return { reason: 'G4 needs P, the dwell time, of 0 or more', axes };
  if (gs.includes(4) && (modes.hasAxes || modes.motionGs.length)) return { reason: 'G4 and a move on one line', axes };
  return null;
}

// A message read on a line that runs: kept for the log, and for the next pause to show.
/** @param {Reader} r @param {number} line @param {string | null} message */
function takeMessage(r, line, message) {
  if (message === null) return;
  r.made.messages.push({ line, text: message });
  r.pendingMessages.push(message);
}

// A pause's text with the messages read since the last pause, which it gives.
/** @param {Reader} r @param {string} text */
function pauseText(r, text) {
  const said = r.pendingMessages.length ? `${text}: ${r.pendingMessages.join(' · ')}` : text;
  r.pendingMessages = [];
  return said;
}

export { checkParameters, takeMessage, pauseText };
