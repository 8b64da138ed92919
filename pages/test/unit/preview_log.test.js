'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { sampleIndices } = require('../../src/preview.js');
const { createLog, timestamp } = require('../../src/log.js');

test('sampleIndices: all moves when few, about max when many, always the last', () => {
  assert.deepEqual(sampleIndices(5, 10), [0, 1, 2, 3, 4]);
  assert.deepEqual(sampleIndices(0, 10), []);
  const many = sampleIndices(100001, 4000);
  assert.ok(many.length <= 4001 && many.length >= 3500, `${many.length}`);
  assert.equal(many[many.length - 1], 100000);
  assert.ok(many.every((v, i) => i === 0 || v > many[i - 1]));
});

test('the log stamps each entry with local time to the millisecond and keeps them all', () => {
  assert.equal(timestamp(new Date(2024, 4, 1, 9, 3, 7, 25)), '2024-05-01 09:03:07.025');
  let ms = 0;
  const log = createLog(() => new Date(2024, 0, 2, 3, 4, 5, ms++));
  log.add('>', 'GET /s?e=1&X1&');
  log.add('!', 'empty reply');
  assert.equal(log.toText(), '2024-01-02 03:04:05.000 > GET /s?e=1&X1&\n2024-01-02 03:04:05.001 ! empty reply\n');
});
