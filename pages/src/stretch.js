// @ts-check
// Long moves cut into short stretches along their line, one motion request each, so that pause and
// stop act at the next stretch instead of after thousands of steps.
// The point k/n of the way along one axis, rounded the same way in both directions so that
// every stretch covers at most ceil(|delta| / n) steps of that axis.
/** @param {number} from @param {number} delta @param {number} k @param {number} n */
function along(from, delta, k, n) {
  const part = Math.round((Math.abs(delta) * k) / n);
  return delta < 0 ? from - part : from + part;
}

// How many stretches splitMove makes of the move from `from` to `to`.
/** @param {import('./limits.js').Point} from @param {import('./limits.js').Point} to @param {number} maxSteps @returns {number} */
function stretchCount(from, to, maxSteps) {
  if (!(Number.isInteger(maxSteps) && maxSteps >= 2)) {
    throw new RangeError(`steps per stretch must be a whole number of at least 2, not ${maxSteps}`);
  }
  const ax = Math.abs(to.x - from.x);
  const ay = Math.abs(to.y - from.y);
  let n = Math.max(1, Math.ceil((ax + ay) / maxSteps));
  // Rounding can put one extra step of each axis into a stretch; take more stretches until the
  // worst one fits. Ends by n = max(ax, ay), where every stretch is one step per axis.
  while (Math.ceil(ax / n) + Math.ceil(ay / n) > maxSteps) n += 1;
  return n;
}

// The end points of the stretches from `from` to `to` ({x, y, z} in steps): each stretch makes at
// most maxSteps X and Y steps in all (maxSteps >= 2), the last ends exactly at `to`. Z, never
// stepped, is carried along in proportion.
/** @param {import('./limits.js').Point} from @param {import('./limits.js').Point} to @param {number} maxSteps @returns {import('./limits.js').Point[]} */
function splitMove(from, to, maxSteps) {
  const n = stretchCount(from, to, maxSteps);
  const dx = to.x - from.x;
  const dy = to.y - from.y;
  const dz = to.z - from.z;
  const points = [];
  for (let k = 1; k < n; k += 1) {
    points.push({ x: along(from.x, dx, k, n), y: along(from.y, dy, k, n), z: along(from.z, dz, k, n) });
  }
  points.push({ x: to.x, y: to.y, z: to.z });
  return points;
}

export { splitMove, stretchCount };
