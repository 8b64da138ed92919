// @ts-check
// The travel limit check: every point the machine is sent to lies in 0..limit on each axis.
// Refusing in the page is the only guard: the program moves wherever it is told, and a coordinate
// of 2^31 or more would reach it as a refused move or a "negative" one.
/** A point in machine steps. @typedef {{ x: number, y: number, z: number }} Point */
/** The travel limits in steps. @typedef {{ limitX: number, limitY: number, limitZ: number }} Limits */

const TWO_POW_31 = 2 ** 31;
/** Each axis: its key in a point, its name, its limit's key in the limits. @type {['x' | 'y' | 'z', string, keyof Limits][]} */
const AXES = [
  ['x', 'X', 'limitX'],
  ['y', 'Y', 'limitY'],
  ['z', 'Z', 'limitZ'],
];

// The problems of one point against the limits ({limitX, limitY, limitZ}, steps); empty when it
// may be reached.
/** @param {Point} point @param {Limits} limits @returns {string[]} */
function checkPoint(point, limits) {
  /** @type {string[]} */
  const problems = [];
  for (const [key, name, limitKey] of AXES) {
    const value = point[key];
    if (!Number.isInteger(value)) {
      problems.push(`${name} ${value} is not a whole number of steps`);
    } else if (value < 0) {
      problems.push(`${name} ${value} is below 0`);
    } else if (value >= TWO_POW_31) {
      problems.push(`${name} ${value} reaches 2^31`);
    } else if (value > limits[limitKey]) {
      problems.push(`${name} ${value} is past the ${name} limit ${limits[limitKey]}`);
    }
  }
  return problems;
}

// Every move's end point; the start of the first is where the machine stands. Straight lines
// between points inside the box stay inside it, so the end points are enough. Returns one entry
// per bad point: { line, problems } (line 0 for the starting point).
/**
 * @param {Point} start
 * @param {{ line: number, to: Point }[]} moves
 * @param {Limits} limits
 * @returns {{ line: number, problems: string[] }[]}
 */
function checkMoves(start, moves, limits) {
  const found = [];
  const atStart = checkPoint(start, limits);
  if (atStart.length) found.push({ line: 0, problems: atStart });
  for (const move of moves) {
    const problems = checkPoint(move.to, limits);
    if (problems.length) found.push({ line: move.line, problems });
  }
  return found;
}

/** @param {number} steps @param {number} perMm */
const mmText = (steps, perMm) => Number((steps / perMm).toFixed(3)).toString();
/** @param {string} text */
const signed = (text) => (text.startsWith('-') ? text : `+${text}`);

/**
 * The travel-limit check of a program's points, grouped per line: add(line, point) for each
 * point a move goes to (machine steps), then result(). Each line that leaves the limits is one
 * entry, { line, problems }, one problem per axis: its worst point in steps and mm and how far
 * past. hint: the shift of the work zero that brings every point inside, per axis, or why none
 * can ('' when every point is inside). scale: steps per mm of each axis.
 * @param {Limits} limits
 * @param {{ x: number, y: number, z: number }} scale
 */
function limitTally(limits, scale) {
  /** @type {Map<number, Record<string, { low: number, high: number }>>} */
  const byLine = new Map();
  /** @type {Record<string, { low: number, high: number }>} the lowest and highest point of each axis */
  const extent = Object.fromEntries(AXES.map(([key]) => [key, { low: Infinity, high: -Infinity }]));
  return {
    /** @param {number} line @param {Point} point */
    add(line, point) {
      for (const [key, , limitKey] of AXES) {
        const value = point[key];
        extent[key].low = Math.min(extent[key].low, value);
        extent[key].high = Math.max(extent[key].high, value);
        if (value >= 0 && value <= limits[limitKey]) continue;
        let axes = byLine.get(line);
        if (!axes) byLine.set(line, (axes = {}));
        const worst = axes[key] || { low: Infinity, high: -Infinity };
        axes[key] = { low: Math.min(worst.low, value), high: Math.max(worst.high, value) };
      }
    },
    result() {
      const violations = [];
      for (const [line, axes] of byLine) {
        const problems = [];
        for (const [key, name, limitKey] of AXES) {
          const worst = axes[key];
          if (!worst) continue;
          const limit = limits[limitKey];
          /** @param {number} steps */
          const at = (steps) => `${name} ${steps} steps (${mmText(steps, scale[key])} mm)`;
          /** @param {number} steps */
          const by = (steps) => `${steps} steps (${mmText(steps, scale[key])} mm)`;
          if (worst.low < 0) problems.push(`${at(worst.low)} is ${by(-worst.low)} below 0`);
          if (worst.high > limit) {
            problems.push(`${at(worst.high)} is ${by(worst.high - limit)} past the ${name} limit ${limit} (${mmText(limit, scale[key])} mm)`);
          }
        }
        violations.push({ line, problems });
      }
      const shifts = [];
      for (const [key, name, limitKey] of AXES) {
        const { low, high } = extent[key];
        const limit = limits[limitKey];
        if (!(low < 0 || high > limit)) continue;
        if (high - low > limit) {
          shifts.push(
            `${name} cannot fit: the program spans ${mmText(high - low, scale[key])} mm (${high - low} steps), ` +
              `the ${name} travel ${mmText(limit, scale[key])} mm`,
          );
        } else {
          const shift = low < 0 ? -low : limit - high;
          shifts.push(`${name} by ${signed(mmText(shift, scale[key]))} mm (${signed(String(shift))} steps)`);
        }
      }
      const hint = shifts.length ? `Move the work zero: ${shifts.join('; ')}.` : '';
      return { violations, hint };
    },
  };
}

export { checkPoint, checkMoves, limitTally };
