// @ts-check
// The travel limit check: every point the machine is sent to lies in 0..limit on each axis.
// Refusing in the page is the only guard: the program moves wherever it is told, and a coordinate
// of 2^31 or more would reach it as a refused move or a "negative" one.
/** A point in machine steps. @typedef {{ x: number, y: number, z: number }} Point */
/** The travel limits in steps. @typedef {{ limitX: number, limitY: number, limitZ: number }} Limits */

const TWO_POW_31 = 2 ** 31;
const AXES = [
  ['x', 'X', 'limitX'],
  ['y', 'Y', 'limitY'],
  ['z', 'Z', 'limitZ'],
];

// The problems of one point against the limits ({limitX, limitY, limitZ}, steps); empty when it
// may be reached.
/** @param {Point} point @param {Limits} limits @returns {string[]} */
function checkPoint(point, limits) {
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

export { checkPoint, checkMoves };
