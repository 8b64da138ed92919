// @ts-check
// The first stage of reading a line: the program split into lines, a line's comments and its
// "(MSG, ...)" text taken out, its words read, and the words sorted into a block by what they
// do. Nothing here knows the reader's state.

const WORD = /([A-Z])([+-]?(?:\d+\.?\d*|\.\d+))/y;
const AXES = ['X', 'Y', 'Z'];
const ARC_WORDS = ['I', 'J', 'K', 'R'];
const PARAMETER_WORDS = [...ARC_WORDS, 'P', 'H', 'Q'];
/** @type {Record<string, string>} */
const OTHER_AXES = { A: 'axis A', B: 'axis B', C: 'axis C', U: 'axis U', V: 'axis V', W: 'axis W', E: 'an extruder' };

// A number as the panel writes it back: at most 4 decimals, no trailing zeros.
/** @param {number} v */
const fmt = (v) => Number(v.toFixed(4)).toString();

/** @typedef {{ letter: string, text: string, value: number }} Word */
/**
 * A line's words sorted by what they do. notes: the words that change no path, each with why,
 * listed as ignored once the line runs.
 * @typedef {{ gs: number[], ms: number[], axes: Record<string, number>,
 *   params: Record<string, number>, feed: Word | null, toolWord: Word | null,
 *   speed: Word | null, notes: [string, string][] }} Block
 */
/**
 * Why a line cannot run; axes: its axis words, when where it would have gone is drawn.
 * @typedef {{ reason: string, axes?: Record<string, number> }} Refusal
 */

/** @param {string} text @returns {string[]} */
function splitLines(text) {
  const lines = text.split(/\r\n|\r|\n/);
  if (lines.length > 1 && lines[lines.length - 1] === '') lines.pop();
  return lines;
}

// The line without its comments: "( ... )" anywhere (an unclosed one runs to the end), and
// everything after ";".
/** @param {string} line @returns {string} */
function stripComments(line) {
  if (!line.includes('(') && !line.includes(';')) return line;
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

// The operator message of a "(MSG, text)" comment on the line, or null.
/** @param {string} line @returns {string | null} */
function messageOf(line) {
  const found = /\(\s*MSG\s*,([^)]*)\)?/i.exec(line);
  return found ? found[1].trim() : null;
}

// The words of a line without comments, or null when some part of it is no word.
/** @param {string} code @returns {{ words: Word[] | null, rest: string }} */
function readWords(code) {
  const compact = code.replace(/\s+/g, '').toUpperCase();
  /** @type {Word[]} */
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

/**
 * Sorts a line's words into a block, refusing a word given twice and any this machine lacks.
 * @param {Word[]} words
 * @returns {{ block: Block, refusal?: undefined } | { refusal: Refusal, block?: undefined }}
 */
function splitWords(words) {
  /** @type {Block} */
  const block = { gs: [], ms: [], axes: {}, params: {}, feed: null, toolWord: null, speed: null, notes: [] };
  const { axes, params } = block;
  /** @param {string} reason @returns {{ refusal: Refusal }} */
  const refusal = (reason, withAxes = false) => ({ refusal: withAxes ? { reason, axes } : { reason } });
  for (const word of words) {
    const { letter, value } = word;
    if (letter === 'G') block.gs.push(value);
    else if (letter === 'M') block.ms.push(value);
    else if (AXES.includes(letter) || PARAMETER_WORDS.includes(letter) || letter === 'F' || letter === 'T') {
      const into = AXES.includes(letter) ? axes : params;
      if (letter in into || (letter === 'F' && block.feed) || (letter === 'T' && block.toolWord)) {
        return refusal(`${letter} given twice`);
      }
      if (letter === 'F') block.feed = word;
      else if (letter === 'T') block.toolWord = word;
      else into[letter] = value;
    } else if (letter === 'S') {
      if (block.speed) return refusal('S given twice');
      block.speed = word;
    } else if (letter === 'N') continue;
    else if (letter in OTHER_AXES) return refusal(`${word.text}: ${OTHER_AXES[letter]} is not on this machine`, true);
    else if (letter === 'O') return refusal(`${word.text}: O words (subprogram calls) are not supported`);
    else return refusal(`${word.text}: ${letter} words are not supported`, true);
  }
  return { block };
}

export { AXES, ARC_WORDS, fmt, splitLines, stripComments, messageOf, readWords, splitWords };
