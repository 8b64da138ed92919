// @ts-check
// The G-code the panel runs, read line by line into straight moves in machine steps and the
// actions between them (pauses, dwells, outputs). A line that would move the machine and cannot
// be run as written is refused, with its line and why: one such line refuses the whole program,
// since running the rest would cut another shape. Only words that change no path are listed as
// ignored; what runs otherwise than its words may suggest (an output no setting maps, a unit
// never stated) is a warning. Coordinates are work coordinates (mm or inch) from the work zero,
// held in machine steps. The stages of reading a line are in gcode/ (reader.js composes them).

import { createReader } from './gcode/reader.js';
import { stepDelayForFeed } from './gcode/modes.js';
import { splitLines, stripComments } from './gcode/words.js';

/** @typedef {import('./gcode/record.js').ReaderOptions} ReaderOptions */
/** @typedef {import('./gcode/record.js').Program} Program */
/** @typedef {import('./gcode/record.js').Move} Move */
/** @typedef {import('./gcode/record.js').Action} Action */
/** @typedef {import('./gcode/record.js').Point} Point */

/** @param {string} text @param {ReaderOptions} options @returns {Program} */
function parseProgram(text, options) {
  const reader = createReader(options);
  for (const line of splitLines(text)) reader.feed(line);
  return reader.finish();
}

export { createReader, parseProgram, splitLines, stepDelayForFeed, stripComments };
