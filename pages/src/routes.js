// @ts-check
// The request paths the pages send. The program routes a request by fixed byte positions of the
// request line, not by its path: byte 5 (the first byte after "GET /") "s" is a motion request,
// "c" the settings page, " " the panel, "x" the ready answer, "q" the state answer, "v" the
// machine's setup and "u" one key of it written; bytes 5 and 6 "?a" with byte 9 "A", "c" or "S"
// the parallel-port outputs; "k", "g", "n", "o" and "j" the window's routes (close the box up,
// hold to run, release, ">" and "!"), which answer with JSON; a "V" at byte 9 of any request but
// the state answer, the setup's and the window's switches to the panel.
// Every path below is built for those positions, and nothing else may be requested.

import { MAX_REQUEST_NUMBER, MAX_STEP_DELAY_MS } from './constants.js';

const PANEL_PATH = '/';
const SETTINGS_PATH = '/c';
// The state answer: the program's registers, serial link, running move and written position as
// JSON, with Connection: close. The panel polls it; it changes nothing.
const STATE_PATH = '/q';
// The machine's setup the program keeps for every browser: read whole, and written one key per
// request. A key is 1 to 32 letters, digits, ".", "_" or "-"; a value at most 64 printable ASCII
// characters, '' removing the key.
const SETUP_PATH = '/v';
const SETUP_KEY = /^[A-Za-z0-9._-]{1,32}$/;
const SETUP_VALUE = /^[\x20-\x7e]{0,64}$/;

// "GET /?a=1" puts "?a" at bytes 5 and 6; the letter after it is byte 9.
const PORT_OUTPUTS = Object.freeze([
  Object.freeze({ value: 1, path: '/?a=1A' }),
  Object.freeze({ value: 2, path: '/?a=1c' }),
  Object.freeze({ value: 0, path: '/?a=1S' }),
]);

// The window's routes. A close names the box by its serial number; a renewal keeps the hold lease
// 400 ms; ">" takes the port name typed into inputCom, at most 5 printable characters.
const CLOSE_LINK_PATH = '/j';
// Stop: the program ends the running move at the box that is up and drops the moves held behind
// it, whichever browser sent them.
const STOP_PATH = '/t';
const PORT_NAME_MAX = 5;

// A hold's renewals and its release name it by a token (1 to 2^32 - 1), so that the program turns
// away a renewal that arrives after its release.
/** @param {number} token */
function checkToken(token) {
  if (!Number.isInteger(token) || token < 1 || token >= 2 ** 32) throw new RangeError(`no hold token ${token}`);
  return token;
}
/** @param {number} token */
const holdPath = (token) => `/g?${checkToken(token)}`;
/** @param {number} token */
const releasePath = (token) => `/n?${checkToken(token)}`;

/** @param {number} serial */
function closeBoxPath(serial) {
  if (!Number.isSafeInteger(serial) || serial < 1) throw new RangeError(`no box number ${serial}`);
  return `/k?${serial}`;
}

// Why `name` cannot go into inputCom, or '' when it can.
/** @param {string} name */
function portNameProblem(name) {
  if (name.length > PORT_NAME_MAX) return `a port name has at most ${PORT_NAME_MAX} characters`;
  if (!/^[\x20-\x7e]*$/.test(name)) return 'a port name is plain text (letters, digits, signs)';
  return '';
}

/** @param {string} name */
function openLinkPath(name) {
  const problem = portNameProblem(name);
  if (problem) throw new RangeError(problem);
  return `/o?${encodeURIComponent(name)}`;
}

/** @param {string} name @param {number} value @param {number} max */
function checkValue(name, value, max) {
  if (!Number.isInteger(value) || value < 0 || value > max) {
    throw new RangeError(`${name} must be a whole number from 0 to ${max}, not ${value}`);
  }
  return value;
}

// A motion request: e= line number, p= step delay in ms, X, Y, Z in steps; each optional. The
// program reads every byte from "0" (0x30) up as a digit, so each number is closed by "&".
/** @param {{ line?: number, delayMs?: number, x?: number, y?: number, z?: number }} keys */
function motionPath({ line, delayMs, x, y, z }) {
  let path = '/s?';
  if (line !== undefined) path += `e=${checkValue('line', line, MAX_REQUEST_NUMBER)}&`;
  if (delayMs !== undefined) path += `p=${checkValue('step delay', delayMs, MAX_STEP_DELAY_MS)}&`;
  if (x !== undefined) path += `X${checkValue('X', x, MAX_REQUEST_NUMBER)}&`;
  if (y !== undefined) path += `Y${checkValue('Y', y, MAX_REQUEST_NUMBER)}&`;
  if (z !== undefined) path += `Z${checkValue('Z', z, MAX_REQUEST_NUMBER)}&`;
  return path;
}

// Line number 0 makes the program take X, Y and Z without moving: it then plans the next move
// from this point. No p= key, which would pause the program for the step delay.
/** @param {{ x: number, y: number, z: number }} point */
function setPositionPath({ x, y, z }) {
  return motionPath({ line: 0, x, y, z });
}

/** @param {number} value @returns {string} */
// Writes one key of the setup; the value percent-encoded, so that the request line ends at its
// version as the program reads it.
/** @param {string} key @param {string} value */
function setupWritePath(key, value) {
  if (!SETUP_KEY.test(key)) throw new RangeError(`no setup key: ${JSON.stringify(key)}`);
  if (!SETUP_VALUE.test(value)) throw new RangeError(`no setup value: ${JSON.stringify(value)}`);
  return `/u?k=${key}&v=${encodeURIComponent(value)}`;
}

/** @param {number} value */
function portOutputPath(value) {
  const output = PORT_OUTPUTS.find((o) => o.value === value);
  if (!output) throw new RangeError(`no parallel-port output ${value}`);
  return output.path;
}

export {
  PANEL_PATH,
  SETTINGS_PATH,
  STATE_PATH,
  SETUP_PATH,
  PORT_OUTPUTS,
  CLOSE_LINK_PATH,
  STOP_PATH,
  PORT_NAME_MAX,
  closeBoxPath,
  holdPath,
  releasePath,
  portNameProblem,
  openLinkPath,
  setupWritePath,
  motionPath,
  setPositionPath,
  portOutputPath,
};
