// @ts-check
// What the program's state answer ("/q") tells the panel, judged without the page: the answer
// read and checked, the changes between two answers, why the registers and the written position
// differ, and whether a move may be planned from what the panel believes.
const U32 = 2 ** 32;

/**
 * The state answer as the program sends it (every number an unsigned 32-bit one).
 * @typedef {{
 *   startId: string,
 *   registers: { x: number, previousX: number, y: number, previousY: number, z: number,
 *     line: number, stepDelay: number },
 *   written: { x: number, y: number },
 *   linkOpen: boolean,
 *   move: { running: boolean, done: number, planned: number, stopped?: boolean },
 *   held: number,
 *   setupVersion?: number,
 *   box: Box | null,
 *   holding: boolean,
 *   window: { inputCom: string, setCom: boolean, stopCom: boolean },
 *   confirmed?: boolean,
 *   program?: string,
 *   lastRun?: import('./kept_position.js').LastRun | null,
 * }} State
 */

/**
 * The box up in the program's window: a step's "nDebug" box, the link's result ("SUCCES!" or
 * "Nasol :("), or About; its serial number grows with every box the program shows, and a step's
 * box has its step's number within its move.
 * @typedef {{ serial: number, kind: 'step' | 'link' | 'about', caption: string, text: string,
 *   step: number }} Box
 */

/** @param {any} b a value of the parsed answer, not checked yet: any shape at all */
function isBox(b) {
  return (
    b === null ||
    (typeof b === 'object' &&
      Number.isSafeInteger(b.serial) &&
      b.serial > 0 &&
      ['step', 'link', 'about'].includes(b.kind) &&
      typeof b.caption === 'string' &&
      typeof b.text === 'string' &&
      isU32(b.step))
  );
}

/** @param {unknown} value @returns {value is number} */
function isU32(value) {
  return typeof value === 'number' && Number.isInteger(value) && value >= 0 && value < U32;
}

// The state answer's JSON as an object, or null when it is not one: every register, the written
// position and the move's figures are unsigned 32-bit numbers, the start id 16 hex digits, the
// box up null or a box, the window's port name text and its buttons' states flags.
/** @param {string} text @returns {State | null} */
function parseState(text) {
  let s;
  try {
    s = JSON.parse(text);
  } catch (error) {
    return null;
  }
  const r = s && s.registers;
  const ok =
    s &&
    typeof s.startId === 'string' &&
    /^[0-9a-f]{16}$/.test(s.startId) &&
    r &&
    ['x', 'previousX', 'y', 'previousY', 'z', 'line', 'stepDelay'].every((k) => isU32(r[k])) &&
    s.written &&
    isU32(s.written.x) &&
    isU32(s.written.y) &&
    typeof s.linkOpen === 'boolean' &&
    s.move &&
    typeof s.move.running === 'boolean' &&
    isU32(s.move.done) &&
    isU32(s.move.planned) &&
    isU32(s.held) &&
    (s.setupVersion === undefined || isU32(s.setupVersion)) &&
    isBox(s.box) &&
    typeof s.holding === 'boolean' &&
    s.window &&
    typeof s.window.inputCom === 'string' &&
    typeof s.window.setCom === 'boolean' &&
    typeof s.window.stopCom === 'boolean';
  return ok ? s : null;
}

// Signed difference a - b of two unsigned 32-bit coordinates (they wrap as the program's do).
/** @param {number} a @param {number} b */
function stepsApart(a, b) {
  const d = (a - b + U32) % U32;
  return d >= U32 / 2 ? d - U32 : d;
}

// Whether the registers and the written position name the same X and Y.
/** @param {State} s */
function agrees(s) {
  return s.registers.x === s.written.x && s.registers.y === s.written.y;
}

// Why the registers and the written position differ, for the operator; '' when they agree.
/** @param {State} s @returns {string} */
function lagText(s) {
  if (agrees(s)) return '';
  const parts = [];
  for (const axis of /** @type {const} */ (['x', 'y'])) {
    const d = stepsApart(s.registers[axis], s.written[axis]);
    if (d) parts.push(`${axis.toUpperCase()} ${Math.abs(d)} steps`);
  }
  const cause = s.linkOpen
    ? 'steps were shown while the serial link was closed, or the device did not take their bytes'
    : 'the serial link is closed: its steps were shown in "nDebug" boxes but no byte was written';
  return (
    `The program's registers (X ${s.registers.x}, Y ${s.registers.y}) and the position its ` +
    `written steps reached (X ${s.written.x}, Y ${s.written.y}) differ by ${parts.join(', ')}: ` +
    `${cause}.`
  );
}

// Takes in a new answer. previous: what the last call returned as seen (null at first); ownMove:
// the panel itself had motion requests out, or sent some, since it asked the last time. Returns
// { seen, events }: seen to hand in next time, events ({ kind, text }) for the log, kind one of
// 'restart', 'link-closed', 'link-opened', 'foreign-move', 'lag'.
/**
 * @typedef {{ state: State, ownMove: boolean, foreign: boolean, lagging: boolean }} Seen
 * @param {Seen | null} previous
 * @param {State} state
 * @param {boolean} ownMove
 * @returns {{ seen: Seen, events: { kind: string, text: string }[] }}
 */
function observe(previous, state, ownMove) {
  const foreign = !ownMove && (state.move.running || state.held > 0);
  // During a move the registers name its target while the written position follows the steps:
  // they lag only once no move runs.
  const lagging = !state.move.running && state.held === 0 && !agrees(state);
  const seen = { state, ownMove, foreign, lagging };
  /** @type {{ kind: string, text: string }[]} */
  const events = [];
  /** @param {string} kind @param {string} text */
  const add = (kind, text) => events.push({ kind, text });
  const before = previous && previous.state;
  const restarted = before !== null && before.startId !== state.startId;
  if (restarted) {
    add('restart', `program restarted (start id ${before.startId} → ${state.startId}): its registers are back at 0`);
  }
  if ((!before || restarted) && !state.linkOpen) add('link-closed', 'serial link closed');
  if (before && !restarted && before.linkOpen !== state.linkOpen) {
    add(state.linkOpen ? 'link-opened' : 'link-closed', `serial link ${state.linkOpen ? 'opened' : 'closed'}`);
  }
  if (foreign && !(previous && previous.foreign)) {
    add('foreign-move', `a move from another client is running: ${state.move.done} of ${state.move.planned} steps`);
  } else if (before && !restarted && !foreign && !previous.ownMove && !ownMove && registersMoved(before, state)) {
    const r = state.registers;
    add('foreign-move', `another client set the registers to X ${r.x}, Y ${r.y}, Z ${r.z}, line ${r.line}`);
  }
  if (lagging && (!previous || restarted || !previous.lagging)) add('lag', lagText(state));
  return { seen, events };
}

/** @param {State} a @param {State} b */
function registersMoved(a, b) {
  const r = a.registers;
  const t = b.registers;
  return r.x !== t.x || r.y !== t.y || r.z !== t.z || r.line !== t.line;
}

// Why no move may be planned now from `expected` ({ x, y, z }, the panel's position), with the
// start id the operator confirmed the position under; '' when one may. `s` is a fresh answer.
/**
 * @param {State | null} s
 * @param {{ x: number, y: number, z: number }} expected
 * @param {string | null} confirmedStartId
 * @returns {string}
 */
function moveBlocker(s, expected, confirmedStartId) {
  if (!s) return 'the program gave no state answer';
  if (s.startId !== confirmedStartId) {
    return 'the program was restarted since the position was confirmed: confirm where the machine stands with "Set position"';
  }
  if (!s.linkOpen) {
    return 'the serial link is closed: its steps would be shown in "nDebug" boxes but reach no motor. Open the link first';
  }
  if (s.move.running || s.held > 0) {
    return `a move is running (${s.move.done} of ${s.move.planned} steps${s.held ? `, ${s.held} more waiting` : ''}): wait for it`;
  }
  if (!agrees(s)) return `${lagText(s)} Confirm where the machine stands with "Set position".`;
  const r = s.registers;
  if (r.x !== expected.x || r.y !== expected.y || r.z !== expected.z) {
    return (
      `the program's registers are at X ${r.x}, Y ${r.y}, Z ${r.z}, not at X ${expected.x}, ` +
      `Y ${expected.y}, Z ${expected.z} as the panel expected: another client moved the machine, ` +
      'or a request ended after its tab was closed. Nothing was sent.'
    );
  }
  return '';
}

export { isU32, parseState, stepsApart, agrees, lagText, observe, moveBlocker };
