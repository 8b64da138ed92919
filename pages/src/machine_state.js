// What the panel knows of the machine between page loads: the last commanded point, whether it
// is trusted, and the last line number sent. Kept in localStorage.
(function (exports) {
  'use strict';

  const STATE_KEY = 'redoVelto.machine';
  // Line numbers stay below 2^31 so that no reading of them as signed ever turns negative.
  const MAX_LINE = 2 ** 31 - 1;

  // confirmed is false until the operator has told the program where the machine stands: after a
  // first load, and after any motion request that got no proper answer.
  const INITIAL = Object.freeze({ x: 0, y: 0, z: 0, line: 0, confirmed: false });

  function isCount(value) {
    return Number.isInteger(value) && value >= 0 && value <= MAX_LINE;
  }

  function loadMachineState(storage) {
    let stored = null;
    try {
      stored = JSON.parse(storage.getItem(STATE_KEY) || 'null');
    } catch (e) {
      stored = null;
    }
    if (!stored || !['x', 'y', 'z', 'line'].every((k) => isCount(stored[k]))) {
      return { ...INITIAL };
    }
    return {
      x: stored.x,
      y: stored.y,
      z: stored.z,
      line: stored.line,
      confirmed: stored.confirmed === true,
    };
  }

  function saveMachineState(storage, state) {
    const { x, y, z, line, confirmed } = state;
    storage.setItem(STATE_KEY, JSON.stringify({ x, y, z, line, confirmed }));
  }

  // The line number for the next move: never 0, since the program moves only for a non-zero one.
  function nextLine(line) {
    return line >= 1 && line < MAX_LINE ? line + 1 : 1;
  }

  Object.assign(exports, { STATE_KEY, MAX_LINE, INITIAL, loadMachineState, saveMachineState, nextLine });
})(typeof module === 'object' ? module.exports : (globalThis.RV = globalThis.RV || {}));
