// @ts-check
// The outputs a program switches: the spindle (M3/M4, M5) or, in laser mode, the laser on the
// spindle's output; the coolant (M7/M8, M9); and the switch-offs at the program's end. Each is
// an action between two moves. A word no setting maps switches nothing: it is listed as
// ignored and kept for the program's warnings.

import { ignore, tally } from './record.js';

/** @typedef {import('./record.js').Reader} Reader */
/** @typedef {import('./record.js').Unmapped} Unmapped */

/** @param {Reader} r @param {number} line @param {string} group @param {number | null} value @param {string} word */
function output(r, line, group, value, word) {
  if (value === null) return;
  r.made.actions.push({ kind: 'output', before: r.made.moves.length, line, value, group, word });
}

// A word that would switch `group` (on, or off while it is on) with no output mapped to it.
/** @param {Reader} r @param {number} line @param {string} word @param {Unmapped['group']} group @param {boolean} on */
function unmapped(r, line, word, group, on) {
  ignore(r, line, word, 'no output mapped to it in the settings');
  tally(r.made.unmapped, word, line, () => ({ word, group, on, count: 0, lines: [] }));
}

/** @param {Reader} r @param {number} line @param {boolean} on @param {string} word */
function switchLaser(r, line, on, word) {
  const { outputs } = r.setup;
  const { laser } = r;
  if (laser.on === on) return;
  if (on && outputs.spindleOn === null) return;
  laser.on = on;
  output(r, line, 'spindle', on ? outputs.spindleOn : outputs.spindleOff !== null ? outputs.spindleOff : 0, word);
  if (on) {
    laser.switchedOn += 1;
    r.groupsOn.add('spindle');
  } else r.groupsOn.delete('spindle');
}

// The spindle's or the coolant's word switching its group on or off with the value its setting
// maps. With none mapped it switches nothing: an on word, or an off word while the group is on,
// is kept for the warnings; an off word while it is off is only listed as ignored.
/**
 * @param {Reader} r @param {number} line @param {Unmapped['group']} group @param {string} word
 * @param {boolean} on
 */
function switchGroup(r, line, group, word, on) {
  const { outputs } = r.setup;
  const value = on ? outputs[`${group}On`] : outputs[`${group}Off`];
  if (value === null) {
    if (on || r.groupsOn.has(group)) unmapped(r, line, word, group, on);
    else ignore(r, line, word, 'no output mapped to it in the settings');
  }
  output(r, line, group, value, word);
  if (!on) r.groupsOn.delete(group);
  else if (value !== null) r.groupsOn.add(group);
}

// M3, M4 or M5. In laser mode the laser comes on with the next cut, not here.
/** @param {Reader} r @param {number} line @param {number} spindle */
function switchSpindle(r, line, spindle) {
  const { outputs, laserMode } = r.setup;
  const word = `M${spindle}`;
  if (laserMode) {
    if (spindle !== 5 && outputs.spindleOn === null) unmapped(r, line, word, 'spindle', true);
    r.laser.mode = spindle === 5 ? null : spindle;
    if (spindle === 5) switchLaser(r, line, false, 'M5');
    return;
  }
  switchGroup(r, line, 'spindle', word, spindle !== 5);
}

// M7, M8 or M9.
/** @param {Reader} r @param {number} line @param {number} code */
function switchCoolant(r, line, code) {
  switchGroup(r, line, 'coolant', `M${code}`, code !== 9);
}

// The program's end (M2, M30) switches the spindle, the coolant and a Z output off: with the
// group's off word's value, or 0 (all off) when only its on word is mapped.
/** @param {Reader} r @param {number} line */
function switchAllOff(r, line) {
  const { outputs } = r.setup;
  /** @param {number | null} value */
  const off = (value) => (value !== null ? value : 0);
  if (r.groupsOn.has('spindle')) output(r, line, 'spindle', off(outputs.spindleOff), 'end');
  if (r.groupsOn.has('coolant')) output(r, line, 'coolant', off(outputs.coolantOff), 'end');
  if (r.groupsOn.has('z') && r.zBelow) output(r, line, 'z', off(outputs.zUp), 'end');
  r.groupsOn.clear();
  r.laser.on = false;
}

export { output, switchLaser, switchSpindle, switchCoolant, switchAllOff };
