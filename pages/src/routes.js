// @ts-check
// The request paths the pages send. The program routes a request by fixed byte positions of the
// request line, not by its path: byte 5 (the first byte after "GET /") "s" is a motion request,
// "c" the settings page, " " the panel, "x" the ready answer, "q" the state answer; bytes 5 and 6
// "?a" with byte 9 "A", "c" or "S" the parallel-port outputs; a "V" at byte 9 of any request but
// the state answer switches to the panel.
// Every path below is built for those positions, and nothing else may be requested.

import { MAX_REQUEST_NUMBER, MAX_STEP_DELAY_MS } from './constants.js';

const PANEL_PATH = '/';
const SETTINGS_PATH = '/c';
// The state answer: the program's registers, serial link, running move and written position as
// JSON, with Connection: close. The panel polls it; it changes nothing.
const STATE_PATH = '/q';

// "GET /?a=1" puts "?a" at bytes 5 and 6; the letter after it is byte 9.
const PORT_OUTPUTS = Object.freeze([
  Object.freeze({ value: 1, path: '/?a=1A' }),
  Object.freeze({ value: 2, path: '/?a=1c' }),
  Object.freeze({ value: 0, path: '/?a=1S' }),
]);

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
function portOutputPath(value) {
  const output = PORT_OUTPUTS.find((o) => o.value === value);
  if (!output) throw new RangeError(`no parallel-port output ${value}`);
  return output.path;
}

export {
  PANEL_PATH,
  SETTINGS_PATH,
  STATE_PATH,
  PORT_OUTPUTS,
  motionPath,
  setPositionPath,
  portOutputPath,
};
