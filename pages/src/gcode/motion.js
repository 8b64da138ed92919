// @ts-check
// Motion and arcs: a line's move in the modes just set. Through the named point to the home
// point (G28, G30), the chords of an arc, the moves of a drill cycle's hole, or a straight move
// (in machine coordinates with G53). Each move is kept in machine steps; moving switches the Z
// output at its height and, in laser mode, the laser (off for every rapid, on for a cut).

import { arcPoints } from '../arcs.js';
import { PLANES } from './modes.js';
import { ignore, samePoint, target, toSteps } from './record.js';
import { output, switchLaser } from './switches.js';
import { AXES } from './words.js';

/** @typedef {import('./words.js').Block} Block */
/** @typedef {import('./words.js').Refusal} Refusal */
/** @typedef {import('./modes.js').LineModes} LineModes */
/** @typedef {import('./record.js').Reader} Reader */
/** @typedef {import('./record.js').Point} Point */
/** @typedef {import('./cycles.js').Hole} Hole */

/** @param {string} letter */
const axisKey = (letter) => /** @type {keyof Point} */ (letter.toLowerCase());

/** @param {Reader} r @param {number} line @param {Point} point @param {boolean} rapid */
function moveTo(r, line, point, rapid) {
  const { setup, laser } = r;
  const { outputs } = setup;
  if (setup.zOutputs && point.z < setup.zBelowMm !== r.zBelow) {
    r.zBelow = !r.zBelow;
    output(r, line, 'z', r.zBelow ? outputs.zDown : outputs.zUp, r.zBelow ? 'Z down' : 'Z up');
    if (r.zBelow && outputs.zDown !== null) r.groupsOn.add('z');
  }
  r.mm = { x: point.x, y: point.y, z: point.z };
  const to = toSteps(r, point);
  if (samePoint(to, r.at)) return;
  if (setup.laserMode) {
    // Off for every rapid and at S0, on for a cut with S above 0: the beam never travels.
    const cutting = !rapid && laser.mode !== null && laser.power > 0;
    switchLaser(r, line, cutting, rapid ? 'laser off for G0' : cutting ? `laser on, S${laser.power}` : 'laser off at S0');
  }
  const delayMs = rapid || r.modal.feedDelayMs === null ? setup.stepDelayMs : r.modal.feedDelayMs;
  r.made.moves.push({ line, from: r.at, to, delayMs, rapid });
  r.at = to;
}

// The work out of an arc, before anything changes, so that a bad one refuses the line. The arc
// is worked out in its own plane (its two axes as x and y, the third as the helix's z) and
// its points turned back into X, Y and Z.
/**
 * @param {Reader} r @param {Block} block @param {LineModes} modes
 * @returns {{ points: Point[], refusal?: undefined } | { refusal: Refusal, points?: undefined }}
 */
function planArc(r, block, modes) {
  const { gs, axes, params } = block;
  const [u, v, w] = PLANES[modes.plane].axes;
  const [cu, cv] = PLANES[modes.plane].centre;
  /** @param {Point} p @returns {Point} */
  const inPlane = (p) => ({ x: p[u], y: p[v], z: p[w] });
  const from = inPlane(r.mm);
  const to = inPlane(target(r, axes, !modes.absolute, modes.units));
  /** @type {Parameters<typeof arcPoints>[2]} */
  const spec = { clockwise: modes.motion === 2 };
  if ('R' in params) spec.radius = params.R * modes.units;
  else {
    const i = (params[cu] || 0) * modes.units;
    const j = (params[cv] || 0) * modes.units;
    spec.centre = r.modal.centresAbsolute || gs.includes(90.1) ? { x: i, y: j } : { x: from.x + i, y: from.y + j };
  }
  if ('P' in params) spec.turns = params.P;
  const arc = arcPoints(from, to, spec, { toleranceMm: r.setup.toleranceMm, chordMm: r.setup.chordMm });
  if (!arc.points) return { refusal: { reason: `bad arc: ${arc.error}`, axes } };
  const points = arc.points.map((p) => {
    const point = { x: 0, y: 0, z: 0 };
    point[u] = p.x;
    point[v] = p.y;
    point[w] = p.z;
    return point;
  });
  return { points };
}

// The points of a path whose X/Y steps change direction (and its end): each one dropped lies
// on the straight line from the point kept before it to the one after it, between the two.
/** @param {Reader} r @param {Point[]} points */
function turningPoints(r, points) {
  const kept = [];
  let last = r.at;
  for (let i = 0; i < points.length; i += 1) {
    const here = toSteps(r, points[i]);
    if (i < points.length - 1) {
      const next = toSteps(r, points[i + 1]);
      const ax = here.x - last.x;
      const ay = here.y - last.y;
      const bx = next.x - here.x;
      const by = next.y - here.y;
      if (ax * by - ay * bx === 0 && ax * bx + ay * by >= 0) continue;
    }
    kept.push(points[i]);
    last = here;
  }
  return kept;
}

// The line's move, in the modes just set: arc holds an arc's chords, cycle a drill cycle's hole.
/**
 * @param {Reader} r @param {number} line @param {Block} block @param {LineModes} modes
 * @param {Point[] | null} arc @param {Hole | null} cycle
 */
function applyMotion(r, line, block, modes, arc, cycle) {
  const { gs, axes } = block;
  const { setup, modal } = r;
  if (modes.homeG !== undefined) {
    // Named axes only; with none named all go home.
    const named = modes.hasAxes ? AXES.filter((a) => a in axes) : AXES;
    if (modes.hasAxes) moveTo(r, line, target(r, axes, !modal.absolute), true);
    const point = { ...r.mm };
    for (const key of named.map(axisKey)) point[key] = (setup.home[key] - setup.offset[key]) / setup.spm[key];
    moveTo(r, line, point, true);
  } else if (arc) {
    // Out of the XY plane with Z held, a run of chords along one straight line of X/Y is one
    // move: the path is the same, in fewer requests.
    const points = setup.zFixed && modes.plane !== 17 ? turningPoints(r, arc) : arc;
    for (const p of points) moveTo(r, line, p, false);
  } else if (cycle) {
    for (const step of cycle.steps) moveTo(r, line, step.point, step.rapid);
    if (cycle.dwellMs > 0) {
      if (setup.laserMode && r.laser.mode === 4) switchLaser(r, line, false, 'laser off for the dwell (M4)');
      r.made.actions.push({ kind: 'dwell', before: r.made.moves.length, line, ms: cycle.dwellMs });
    }
    moveTo(r, line, cycle.back, true);
    modal.cycle = cycle.state;
    const { drilling } = r.made;
    drilling.holes += 1;
    if (drilling.lastLine !== line) drilling.lines += 1;
    drilling.lastLine = line;
  } else if (modes.straightOrArc) {
    let point = target(r, axes, !modal.absolute);
    if (gs.includes(53)) {
      point = { ...r.mm };
      for (const letter of AXES.filter((a) => a in axes)) {
        const key = axisKey(letter);
        point[key] = (Math.round(axes[letter] * modal.mmPerUnit * setup.spm[key]) - setup.offset[key]) / setup.spm[key];
      }
      if (setup.zFixed && !('X' in axes) && !('Y' in axes)) {
        ignore(r, line, 'G53 Z', 'a move of machine Z alone: Z is not stepped and no output is mapped to it, so nothing moves');
      }
    }
    moveTo(r, line, point, modal.motion === 0);
  }
}

export { planArc, applyMotion };
