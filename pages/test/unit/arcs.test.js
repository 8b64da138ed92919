import test from 'node:test';
import assert from 'node:assert/strict';
import { arcPoints } from '../../src/arcs.js';

const TOL = { toleranceMm: 0.01, chordMm: 0.005 };
const P = (x, y, z = 0) => ({ x, y, z });

// The largest distance from the true arc (centre c, radius r, angles a0 .. a0 + sweep) to the
// chords through the points, sampled along the arc.
function chordError(start, points, c, r, a0, sweep) {
  const all = [start, ...points];
  let worst = 0;
  const samples = Math.max(2000, all.length * 20);
  for (let k = 0; k <= samples; k += 1) {
    const a = a0 + (sweep * k) / samples;
    const q = { x: c.x + r * Math.cos(a), y: c.y + r * Math.sin(a) };
    // Distance to the nearest chord.
    let best = Infinity;
    const near = Math.min(all.length - 2, Math.floor((k / samples) * (all.length - 1)));
    for (let i = Math.max(0, near - 1); i <= Math.min(all.length - 2, near + 1); i += 1) {
      const p1 = all[i];
      const p2 = all[i + 1];
      const dx = p2.x - p1.x;
      const dy = p2.y - p1.y;
      const t = Math.max(0, Math.min(1, ((q.x - p1.x) * dx + (q.y - p1.y) * dy) / (dx * dx + dy * dy)));
      best = Math.min(best, Math.hypot(p1.x + t * dx - q.x, p1.y + t * dy - q.y));
    }
    worst = Math.max(worst, best);
  }
  return worst;
}

test('arcs in every quadrant and both directions end exactly and keep within the chord tolerance', async (t) => {
  // [name, start, end, spec, centre, radius, sweep in turns]
  const cases = [
    ['CCW quarter, I/J, first quadrant', P(10, 0), P(0, 10), { clockwise: false, centre: P(0, 0) }, 0.25],
    ['CCW quarter, I/J, fourth quadrant', P(0, -10), P(10, 0), { clockwise: false, centre: P(0, 0) }, 0.25],
    ['CW three quarters', P(10, 0), P(0, 10), { clockwise: true, centre: P(0, 0) }, 0.75],
    ['CW half through the top, R', P(0, 0), P(10, 0), { clockwise: true, radius: 5 }, 0.5],
    ['CCW half through the bottom, R', P(0, 0), P(10, 0), { clockwise: false, radius: 5 }, 0.5],
    ['CW short arc, R > 0', P(0, 0), P(10, 10), { clockwise: true, radius: 10 }, 0.25],
    ['CW long arc, R < 0', P(0, 0), P(10, 10), { clockwise: true, radius: -10 }, 0.75],
    ['CCW short arc, R > 0, second quadrant', P(-3, 4), P(-5, 0), { clockwise: false, radius: 5 }, null],
    ['full circle CW, I/J', P(5, 0), P(5, 0), { clockwise: true, centre: P(0, 0) }, 1],
    ['full circle CCW, two turns (P2)', P(5, 0), P(5, 0), { clockwise: false, centre: P(0, 0), turns: 2 }, 2],
    ['tiny radius 0.02 mm', P(0.02, 0), P(-0.02, 0), { clockwise: false, centre: P(0, 0) }, 0.5],
    ['huge radius 5 m', P(5000, 0), P(0, 5000), { clockwise: false, centre: P(0, 0) }, 0.25],
  ];
  for (const [name, start, end, spec, turns] of cases) {
    await t.test(name, () => {
      const arc = arcPoints(start, end, spec, TOL);
      assert.equal(arc.error, undefined);
      const last = arc.points[arc.points.length - 1];
      assert.deepEqual(last, end, 'ends exactly on the end point');
      const r = Math.hypot(start.x - arc.centre.x, start.y - arc.centre.y);
      if (spec.radius) assert.ok(Math.abs(r - Math.abs(spec.radius)) < 1e-9);
      if (turns !== null) assert.ok(Math.abs(Math.abs(arc.sweep) - turns * 2 * Math.PI) < 1e-9, `sweep ${arc.sweep}`);
      assert.equal(arc.sweep < 0, spec.clockwise, 'direction');
      for (const p of arc.points) assert.ok(Math.abs(Math.hypot(p.x - arc.centre.x, p.y - arc.centre.y) - r) < 1e-6);
      const a0 = Math.atan2(start.y - arc.centre.y, start.x - arc.centre.x);
      const error = chordError(start, arc.points, arc.centre, r, a0, arc.sweep);
      assert.ok(error <= TOL.chordMm + 1e-9, `chord error ${error}`);
      // Not needlessly fine: twice the chord count would have been enough to halve the error.
      assert.ok(error > TOL.chordMm / 8 || arc.points.length <= 4, `chords too fine: ${error}`);
    });
  }
});

test('a helix moves Z in proportion to the angle', () => {
  const arc = arcPoints(P(10, 0, 0), P(10, 0, -4), { clockwise: false, centre: P(0, 0), turns: 2 }, TOL);
  const n = arc.points.length;
  arc.points.forEach((p, k) => {
    assert.ok(Math.abs(p.z - (-4 * (k + 1)) / n) < 1e-9);
  });
  assert.deepEqual(arc.points[n - 1], P(10, 0, -4));
});

test('invalid arcs are errors that say why', async (t) => {
  const cases = [
    ['end radius differs', P(10, 0), P(0, 10.5), { clockwise: false, centre: P(0, 0) }, /radius is 10 mm at the start and 10.5 mm at the end/],
    ['R too small', P(0, 0), P(30, 0), { clockwise: true, radius: 10 }, /R 10 is too small: the end point is 30 mm away/],
    ['R with the end on the start', P(1, 1), P(1, 1), { clockwise: true, radius: 5 }, /end point other than its start/],
    ['centre on the start', P(0, 0), P(0, 0), { clockwise: true, centre: P(0, 0) }, /radius 0/],
    ['turns not whole', P(5, 0), P(5, 0), { clockwise: true, centre: P(0, 0), turns: 1.5 }, /whole number/],
  ];
  for (const [name, start, end, spec, message] of cases) {
    await t.test(name, () => assert.match(arcPoints(start, end, spec, TOL).error, message));
  }
  // Within the tolerance a mismatch is no error, and the end is still exact.
  const close = arcPoints(P(10, 0), P(0, 10.008), { clockwise: false, centre: P(0, 0) }, TOL);
  assert.deepEqual(close.points[close.points.length - 1], P(0, 10.008));
  // R a little short (by less than the tolerance) is a half circle.
  const half = arcPoints(P(0, 0), P(20.01, 0), { clockwise: true, radius: 10 }, TOL);
  assert.equal(half.error, undefined);
});
