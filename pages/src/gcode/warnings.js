// @ts-check
// What a program will do otherwise than an operator may expect from its words, said in its
// summary: lengths read in mm because the program never states its unit, and words that would
// switch an output no setting maps (a laser that never fires, a spindle or coolant never on).
// The program still runs: these change no path.

import { fmt } from './words.js';

/** @typedef {import('./record.js').Reader} Reader */
/** @typedef {import('./record.js').Unmapped} Unmapped */
/** @typedef {import('./record.js').Warning} Warning */

const GROUP_NAMES = { spindle: 'the spindle', coolant: 'the coolant' };

/** @param {number[]} lines @param {number} count */
function linesText(lines, count) {
  return `line${count > 1 ? 's' : ''} ${lines.join(', ')}${count > lines.length ? ', …' : ''}`;
}

/** @param {Reader} r @returns {Warning | null} */
function unitsWarning(r) {
  const { unstated, unitsLine } = r.marks;
  if (unstated === null) return null;
  const { line, word } = unstated;
  const example = `line ${line}: ${word.text} is ${fmt(word.value)} mm${word.letter === 'F' ? ' per minute' : ''}`;
  const text =
    unitsLine === null
      ? `No G20 (inch) or G21 (mm) in the program: it is read in mm (${example}).`
      : `The lines before the first G20/G21 (line ${unitsLine}) are read in mm (${example}).`;
  return { line, text };
}

/** @param {Reader} r @param {Unmapped} u @returns {Warning} */
function outputWarning(r, u) {
  const where = `${u.word} (${linesText(u.lines, u.count)})`;
  const name = GROUP_NAMES[u.group];
  let text;
  if (u.group === 'spindle' && r.setup.laserMode) {
    text = `${where} turns the laser on, but no output is mapped to M3/M4 in the settings: the laser never fires.`;
  } else if (u.on) {
    const what = u.group === 'spindle' ? 'the spindle (or a laser)' : name;
    text = `${where} would switch ${what} on, but no output is mapped to it in the settings: nothing switches.`;
  } else {
    text = `${where} would switch ${name} off, but no output is mapped to it in the settings: ${name} stays as it was.`;
  }
  return { line: u.lines[0], text };
}

/** @param {Reader} r @returns {Warning[]} */
function programWarnings(r) {
  const units = unitsWarning(r);
  const outputs = [...r.made.unmapped.values()].map((u) => outputWarning(r, u));
  return units ? [units, ...outputs] : outputs;
}

export { programWarnings };
