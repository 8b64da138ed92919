import test from 'node:test';
import assert from 'node:assert/strict';
import { checkPoint, checkMoves } from '../../src/limits.js';

const LIMITS = { limitX: 1000, limitY: 500, limitZ: 100 };

test('checkPoint: inside the box from 0 to each limit, whole steps, below 2^31', () => {
  const cases = [
    [{ x: 0, y: 0, z: 0 }, []],
    [{ x: 1000, y: 500, z: 100 }, []],
    [{ x: -1, y: 0, z: 0 }, [/X -1 is below 0/]],
    [{ x: 1001, y: 501, z: 0 }, [/X 1001 is past the X limit 1000/, /Y 501 is past the Y limit 500/]],
    [{ x: 0, y: 0, z: 101 }, [/Z 101 is past/]],
    [{ x: 2 ** 31, y: 0, z: 0 }, [/X 2147483648 reaches 2\^31/]],
    [{ x: 0.5, y: NaN, z: 0 }, [/X 0.5 is not a whole number/, /Y NaN is not a whole number/]],
  ];
  for (const [point, expected] of cases) {
    const problems = checkPoint(point, LIMITS);
    assert.equal(problems.length, expected.length, `${JSON.stringify(point)}: ${problems}`);
    expected.forEach((pattern, i) => assert.match(problems[i], pattern));
  }
});

test('checkPoint refuses 2^31 even when the limits are set past it', () => {
  const wide = { limitX: 2 ** 32, limitY: 2 ** 32, limitZ: 2 ** 32 };
  assert.deepEqual(checkPoint({ x: 2 ** 31 - 1, y: 0, z: 0 }, wide), []);
  assert.equal(checkPoint({ x: 0, y: 2 ** 31, z: 0 }, wide).length, 1);
});

test('checkMoves names each bad end point by its line, the starting point as line 0', () => {
  const moves = [
    { line: 2, to: { x: 10, y: 10, z: 0 } },
    { line: 5, to: { x: 1200, y: 10, z: 0 } },
    { line: 6, to: { x: 10, y: -3, z: 0 } },
  ];
  assert.deepEqual(checkMoves({ x: 0, y: 0, z: 0 }, moves, LIMITS).map((v) => v.line), [5, 6]);
  assert.deepEqual(checkMoves({ x: 0, y: 0, z: 200 }, moves.slice(0, 1), LIMITS).map((v) => v.line), [0]);
  assert.deepEqual(checkMoves({ x: 0, y: 0, z: 0 }, moves.slice(0, 1), LIMITS), []);
});
