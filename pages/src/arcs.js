// @ts-check
// Arcs in the XY plane turned into the straight chords the machine can run. All lengths in mm.
// Every chord's points lie on the arc (on the spiral between the start and end radius when the
// two differ within the tolerance), so a chord strays from the true arc by its sagitta
// r (1 - cos(θ / 2)) at most; the count of chords keeps that within the chord tolerance. The last
// point is the end point exactly as given.
/** A point in mm. @typedef {{ x: number, y: number }} XY */
/** @typedef {{ x: number, y: number, z: number }} XYZ */

const TAU = 2 * Math.PI;
const SAME_POINT_MM = 1e-9;
const MAX_CHORDS = 1000000; // per arc; past this the arc is refused rather than freeze the page

/** @param {XY} a @param {XY} b */
const distance = (a, b) => Math.hypot(b.x - a.x, b.y - a.y);
/** @param {number} v */
const fmt = (v) => Number(v.toFixed(4)).toString();

// The centre of an arc given by its radius R: positive R is the arc of at most half a turn,
// negative R the longer one. Returns { centre } or { error }.
/**
 * @param {XY} start
 * @param {XY} end
 * @param {number} radius
 * @param {boolean} clockwise
 * @param {number} toleranceMm
 * @returns {{ centre: XY, error?: undefined } | { error: string, centre?: undefined }}
 */
function centreFromRadius(start, end, radius, clockwise, toleranceMm) {
  const d = distance(start, end);
  const r = Math.abs(radius);
  if (d < SAME_POINT_MM) return { error: 'an R arc needs an end point other than its start' };
  if (!(r > 0)) return { error: 'R must not be 0' };
  if (d / 2 > r + toleranceMm) {
    return { error: `R ${fmt(r)} is too small: the end point is ${fmt(d)} mm away (more than 2 R)` };
  }
  const h = Math.sqrt(Math.max(0, r * r - (d / 2) * (d / 2)));
  // The centre lies to the right of the way from start to end for a clockwise short arc (and a
  // counter-clockwise long one), to the left otherwise.
  const right = clockwise === radius > 0;
  const ux = (end.x - start.x) / d;
  const uy = (end.y - start.y) / d;
  const sign = right ? 1 : -1;
  return {
    centre: { x: (start.x + end.x) / 2 + sign * h * uy, y: (start.y + end.y) / 2 - sign * h * ux },
  };
}

// The chords of one arc. start and end: {x, y, z}; spec: { clockwise, centre } or { clockwise,
// radius }, with turns (whole turns, 1 unless a P word says more). options: toleranceMm (how
// far the start and end radius may differ, how much too short R may be), chordMm (how far a
// chord may stray from the arc). Returns { points } (the end points of the chords, the last
// one `end`; z moves in proportion to the angle: a helix) or { error }.
/**
 * @param {XYZ} start
 * @param {XYZ} end
 * @param {{ clockwise: boolean, centre?: XY, radius?: number, turns?: number }} spec
 * @param {{ toleranceMm: number, chordMm: number }} options
 * @returns {{ points: XYZ[], centre: XY, sweep: number, error?: undefined }
 *   | { error: string, points?: undefined, centre?: undefined, sweep?: undefined }}
 */
function arcPoints(start, end, spec, options) {
  const { toleranceMm, chordMm } = options;
  const turns = spec.turns === undefined ? 1 : spec.turns;
  if (!(Number.isInteger(turns) && turns >= 1)) return { error: `P ${spec.turns}: turns must be a whole number from 1` };
  let centre = spec.centre;
  if (!centre) {
    // Without a centre the arc is given by its radius.
    const found = centreFromRadius(start, end, /** @type {number} */ (spec.radius), spec.clockwise, toleranceMm);
    if (!found.centre) return found;
    centre = found.centre;
  }
  const r0 = distance(centre, start);
  const r1 = distance(centre, end);
  if (r0 < SAME_POINT_MM) return { error: 'the centre is on the start point: radius 0' };
  if (Math.abs(r1 - r0) > toleranceMm) {
    return {
      error:
        `not an arc: the radius is ${fmt(r0)} mm at the start and ${fmt(r1)} mm at the end ` +
        `(more than ${fmt(toleranceMm)} mm apart)`,
    };
  }
  const a0 = Math.atan2(start.y - centre.y, start.x - centre.x);
  let sweep;
  if (distance(start, end) < SAME_POINT_MM) {
    sweep = spec.clockwise ? -TAU : TAU; // a full circle
  } else {
    sweep = Math.atan2(end.y - centre.y, end.x - centre.x) - a0;
    if (spec.clockwise && sweep >= 0) sweep -= TAU;
    if (!spec.clockwise && sweep <= 0) sweep += TAU;
  }
  sweep += (spec.clockwise ? -TAU : TAU) * (turns - 1);

  const r = Math.max(r0, r1);
  // Largest angle whose chord keeps within chordMm; a quarter turn at most, so that even a coarse
  // tolerance on a tiny circle keeps its shape.
  const maxAngle = chordMm < r ? Math.min(Math.PI / 2, 2 * Math.acos(1 - chordMm / r)) : Math.PI / 2;
  const count = Math.max(1, Math.ceil(Math.abs(sweep) / maxAngle - 1e-9));
  if (count > MAX_CHORDS) {
    return { error: `the arc needs ${count} chords: radius ${fmt(r)} mm is too large for the tolerance` };
  }
  const points = [];
  for (let k = 1; k < count; k += 1) {
    const f = k / count;
    const angle = a0 + sweep * f;
    const radius = r0 + (r1 - r0) * f;
    points.push({
      x: centre.x + radius * Math.cos(angle),
      y: centre.y + radius * Math.sin(angle),
      z: start.z + (end.z - start.z) * f,
    });
  }
  points.push({ x: end.x, y: end.y, z: end.z });
  return { points, centre, sweep };
}

export { arcPoints, centreFromRadius };
