import test from 'node:test';
import assert from 'node:assert/strict';
import { previewExtent } from '../../src/preview.js';
import { createLog, timestamp } from '../../src/log.js';

test('the preview frames the program, or the whole travel area when asked or empty', () => {
  const limits = { limitX: 20000, limitY: 10000 };
  const position = { x: 0, y: 0 };
  // A 5 x 10 mm part at 100 steps per mm, far from the machine's point.
  const moves = [
    { from: { x: 9000, y: 4000 }, to: { x: 9500, y: 4000 } },
    { from: { x: 9500, y: 4000 }, to: { x: 9500, y: 5000 } },
  ];
  const part = previewExtent({ moves, refused: [], position, limits });
  assert.ok(part.minX < 9000 && part.minX > 8900 && part.maxX > 9500 && part.maxX < 9600, JSON.stringify(part));
  assert.ok(part.minY < 4000 && part.maxY > 5000 && part.maxY - part.minY < 1100);
  // A refused line's end point is part of the frame.
  const withRefused = previewExtent({ moves, refused: [{ from: { x: 9500, y: 5000 }, to: { x: 12000, y: 5000 } }], position, limits });
  assert.ok(withRefused.maxX > 12000);
  assert.deepEqual(previewExtent({ moves, refused: [], position, limits, whole: true }), { minX: 0, minY: 0, maxX: 20000, maxY: 10000 });
  assert.deepEqual(previewExtent({ moves: [], refused: [], position, limits }), { minX: 0, minY: 0, maxX: 20000, maxY: 10000 });
});

test('the log stamps each entry with local time to the millisecond and keeps them all', () => {
  assert.equal(timestamp(new Date(2024, 4, 1, 9, 3, 7, 25)), '2024-05-01 09:03:07.025');
  let ms = 0;
  const log = createLog(() => new Date(2024, 0, 2, 3, 4, 5, ms++));
  log.add('>', 'GET /s?e=1&X1&');
  log.add('!', 'empty reply');
  assert.equal(log.toText(), '2024-01-02 03:04:05.000 > GET /s?e=1&X1&\n2024-01-02 03:04:05.001 ! empty reply\n');
});
