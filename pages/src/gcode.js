// The G-code subset the panel runs, turned into straight moves in steps. Understood: G0 and G1
// with X, Y, Z and F; G90/G91 (absolute/incremental); G20/G21 (inch/mm); N line labels; comments
// in ( ) and after ;. Everything else is listed as skipped with its line, never dropped silently.
(function (exports) {
  'use strict';

  const MAX_STEP_DELAY_MS = 10000;
  const MM_PER_INCH = 25.4;
  const WORD = /([A-Z])([+-]?(?:\d+\.?\d*|\.\d+))/y;
  const AXIS_LETTERS = ['X', 'Y', 'Z'];

  function splitLines(text) {
    const lines = text.split(/\r\n|\r|\n/);
    if (lines.length > 1 && lines[lines.length - 1] === '') lines.pop();
    return lines;
  }

  // The line without its comments: "( ... )" anywhere (an unclosed one runs to the end), and
  // everything after ";".
  function stripComments(line) {
    let code = '';
    let inParen = false;
    for (const ch of line) {
      if (inParen) {
        if (ch === ')') inParen = false;
      } else if (ch === '(') {
        inParen = true;
      } else if (ch === ';') {
        break;
      } else {
        code += ch;
      }
    }
    return code;
  }

  // The words of a line without comments, or null when some part of it is no word.
  function readWords(code) {
    const compact = code.replace(/\s+/g, '').toUpperCase();
    const words = [];
    WORD.lastIndex = 0;
    while (WORD.lastIndex < compact.length) {
      const at = WORD.lastIndex;
      const match = WORD.exec(compact);
      if (!match) return { words: null, rest: compact.slice(at) };
      words.push({ letter: match[1], text: match[0], value: Number(match[2]) });
    }
    return { words, rest: '' };
  }

  // The step delay in ms for a feed of mmPerMinute: one step of one axis per delay, so a move
  // along one axis runs at the feed. Limited to the program's largest pause.
  function stepDelayForFeed(mmPerMinute, stepsPerMm) {
    const delay = Math.round(60000 / (mmPerMinute * stepsPerMm));
    return Math.min(MAX_STEP_DELAY_MS, Math.max(0, delay));
  }

  // Turns a program into moves. options: stepsPerMm; start {x, y, z} in steps, where the machine
  // stands (incremental moves count from there); stepDelayMs for G0 and for G1 before any F.
  // Returns { totalLines, moves: [{ line, from, to, delayMs, rapid }], skipped: [{ line, text,
  // reason }] }; line numbers count from 1. Moves to the point already reached are left out.
  function parseProgram(text, options) {
    const { stepsPerMm, start, stepDelayMs } = options;
    const lines = splitLines(text);
    const moves = [];
    const skipped = [];
    let mmPerUnit = 1; // G21
    let absolute = true; // G90
    let motion = null; // 0 or 1 once a G0 or G1 has been read
    let feedDelayMs = null; // from the last F
    // Where the program stands: in mm for exact sums of incremental moves, in steps as sent.
    const mm = { x: start.x / stepsPerMm, y: start.y / stepsPerMm, z: start.z / stepsPerMm };
    let at = { x: start.x, y: start.y, z: start.z };

    lines.forEach((raw, index) => {
      const line = index + 1;
      const skip = (reason) => skipped.push({ line, text: raw, reason });
      const code = stripComments(raw);
      if (code.trim() === '') return;
      if (code.trim() === '%') return skip('program marker: nothing to run');
      if (code.trim().startsWith('/')) return skip('block delete line: not run');
      const { words, rest } = readWords(code);
      if (!words) return skip(`not understood from "${rest}": line not run`);

      const gCodes = [];
      const unsupported = [];
      const axes = {};
      let feed = null;
      for (const word of words) {
        if (word.letter === 'G') {
          if ([0, 1, 20, 21, 90, 91].includes(word.value)) gCodes.push(word.value);
          else unsupported.push(word);
        } else if (AXIS_LETTERS.includes(word.letter)) {
          if (word.letter in axes) return skip(`${word.letter} given twice: line not run`);
          axes[word.letter] = word.value;
        } else if (word.letter === 'F') {
          if (feed !== null) return skip('F given twice: line not run');
          feed = word;
        } else if (word.letter !== 'N') {
          unsupported.push(word);
        }
      }
      const hasAxes = Object.keys(axes).length > 0;
      const unsupportedGs = unsupported.filter((w) => w.letter === 'G');
      // Axis words belong to the line's G code: with G2, G28 or G92 they mean an arc, a homing or
      // a new origin, never a straight move, so none of them is run.
      if (hasAxes && unsupportedGs.length) {
        return skip(`${unsupportedGs.map((w) => w.text).join(' ')} not supported: line not run`);
      }
      const count = (...codes) => gCodes.filter((g) => codes.includes(g)).length;
      if (count(0, 1) > 1 || count(20, 21) > 1 || count(90, 91) > 1) {
        return skip('conflicting G codes: line not run');
      }
      if (hasAxes && motion === null && count(0, 1) === 0) {
        return skip('X/Y/Z before any G0 or G1: line not run');
      }
      if (feed !== null && !(feed.value > 0)) {
        return skip(`${feed.text}: the feed must be above 0: line not run`);
      }
      if (unsupported.length) skip(`not run: ${unsupported.map((w) => w.text).join(' ')}`);

      // Units and distance mode act before the feed and the move of their own line.
      if (gCodes.includes(20)) mmPerUnit = MM_PER_INCH;
      if (gCodes.includes(21)) mmPerUnit = 1;
      if (gCodes.includes(90)) absolute = true;
      if (gCodes.includes(91)) absolute = false;
      if (feed !== null) feedDelayMs = stepDelayForFeed(feed.value * mmPerUnit, stepsPerMm);
      if (gCodes.includes(0)) motion = 0;
      if (gCodes.includes(1)) motion = 1;
      if (!hasAxes) return;

      const to = { ...at };
      for (const letter of AXIS_LETTERS) {
        if (!(letter in axes)) continue;
        const key = letter.toLowerCase();
        const value = axes[letter] * mmPerUnit;
        mm[key] = absolute ? value : mm[key] + value;
        to[key] = Math.round(mm[key] * stepsPerMm) + 0; // + 0 turns -0 into 0
      }
      if (to.x === at.x && to.y === at.y && to.z === at.z) return;
      const delayMs = motion === 0 || feedDelayMs === null ? stepDelayMs : feedDelayMs;
      moves.push({ line, from: at, to, delayMs, rapid: motion === 0 });
      at = to;
    });
    return { totalLines: lines.length, moves, skipped };
  }

  Object.assign(exports, { parseProgram, stepDelayForFeed, stripComments });
})(typeof module === 'object' ? module.exports : (globalThis.RV = globalThis.RV || {}));
