import test from 'node:test';
import assert from 'node:assert/strict';
import { splitMove } from '../../src/stretch.js';

// Every stretch stays within maxSteps X + Y steps, heads the same way as the move, keeps within
// one step of the straight line, and the last one ends exactly at the target.
function assertStretches(from, to, maxSteps) {
  const points = splitMove(from, to, maxSteps);
  assert.deepEqual(points[points.length - 1], to);
  const dx = to.x - from.x;
  const dy = to.y - from.y;
  const length = Math.hypot(dx, dy);
  let at = from;
  for (const p of points) {
    const sx = p.x - at.x;
    const sy = p.y - at.y;
    assert.ok(Math.abs(sx) + Math.abs(sy) <= maxSteps, `stretch ${sx},${sy} over ${maxSteps}`);
    assert.ok(sx * Math.sign(dx) >= 0 && sy * Math.sign(dy) >= 0, 'stretch goes backwards');
    if (length > 0) {
      const off = Math.abs((p.x - from.x) * dy - (p.y - from.y) * dx) / length;
      assert.ok(off <= 1, `point ${p.x},${p.y} is ${off} steps off the line`);
    }
    at = p;
  }
  return points;
}

test('stretches of moves in all eight directions and along the axes', () => {
  const from = { x: 5000, y: 5000, z: 0 };
  for (const [dx, dy] of [[1000, 300], [300, 1000], [-1000, 300], [1000, -300], [-7, -1000], [999, 999], [0, 1234], [-1234, 0], [1, 1]]) {
    for (const maxSteps of [2, 3, 50, 101]) {
      assertStretches(from, { x: from.x + dx, y: from.y + dy, z: 0 }, maxSteps);
    }
  }
});

test('stretches of random moves keep their bounds', () => {
  let seed = 12345;
  const random = (n) => {
    seed = (seed * 1103515245 + 12345) % 2 ** 31;
    return seed % n;
  };
  for (let i = 0; i < 300; i += 1) {
    const from = { x: random(20000), y: random(20000), z: random(100) };
    const to = { x: random(20000), y: random(20000), z: random(100) };
    assertStretches(from, to, 2 + random(200));
  }
});

test('a short move is one stretch; a long one is cut into the fewest that fit', () => {
  const from = { x: 0, y: 0, z: 0 };
  assert.deepEqual(splitMove(from, { x: 30, y: 20, z: 4 }, 50), [{ x: 30, y: 20, z: 4 }]);
  assert.deepEqual(splitMove(from, from, 50), [from]);
  assert.equal(splitMove(from, { x: 1000, y: 0, z: 0 }, 50).length, 20);
  // Z is carried along in proportion.
  assert.deepEqual(splitMove(from, { x: 100, y: 0, z: 10 }, 50), [{ x: 50, y: 0, z: 5 }, { x: 100, y: 0, z: 10 }]);
});

test('a stretch length below 2 cannot hold a diagonal step and is refused', () => {
  assert.throws(() => splitMove({ x: 0, y: 0, z: 0 }, { x: 5, y: 5, z: 0 }, 1), RangeError);
  assert.throws(() => splitMove({ x: 0, y: 0, z: 0 }, { x: 5, y: 5, z: 0 }, 2.5), RangeError);
});
