import test from 'node:test';
import assert from 'node:assert/strict';
import { offValues, zMapped, outputValue } from '../../src/outputs.js';
import { recordAnswer, loadBoxTime, estimateMs, estimateText, leftText, BOX_KEY } from '../../src/estimate.js';
import { DEFAULTS } from '../../src/settings.js';

test('Stop switches each mapped group off: its off value, or 0 when only its on word is mapped', () => {
  const cases = [
    [{}, []],
    [{ outSpindleOn: '1', outSpindleOff: '2' }, [2]],
    [{ outSpindleOn: '1' }, [0]],
    [{ outSpindleOn: '1', outSpindleOff: '0', outCoolantOn: '2', outCoolantOff: '0' }, [0]],
    [{ outCoolantOff: '2', outZDown: '1', outZUp: '0' }, [2, 0]],
  ];
  for (const [mapping, off] of cases) assert.deepEqual(offValues({ ...DEFAULTS, ...mapping }), off, JSON.stringify(mapping));
  assert.equal(zMapped(DEFAULTS), false);
  assert.equal(zMapped({ ...DEFAULTS, outZUp: '0' }), true);
  assert.equal(outputValue({ ...DEFAULTS, outSpindleOn: '0' }, 'outSpindleOn'), 0);
});

function memoryStorage() {
  const items = {};
  return { getItem: (k) => (k in items ? items[k] : null), setItem: (k, v) => (items[k] = String(v)), items };
}

test('the box round trip is measured from answered requests, weighted by their steps', () => {
  const storage = memoryStorage();
  assert.equal(loadBoxTime(storage), null);
  // 10 steps at p = 5: 55 ms of pauses; 555 ms in all leaves 50 ms per box.
  assert.deepEqual(recordAnswer(storage, { elapsedMs: 555, steps: 10, delayMs: 5 }), { msPerStep: 50, steps: 10 });
  // 30 steps at 10 ms each beyond p = 0: the figure moves to (10 x 50 + 30 x 10) / 40.
  assert.deepEqual(recordAnswer(storage, { elapsedMs: 300, steps: 30, delayMs: 0 }), { msPerStep: 20, steps: 40 });
  // A request with no steps (a dwell, a Z-only move) says nothing about boxes.
  assert.deepEqual(recordAnswer(storage, { elapsedMs: 9000, steps: 0, delayMs: 0 }), { msPerStep: 20, steps: 40 });
  storage.setItem(BOX_KEY, '{broken');
  assert.equal(loadBoxTime(storage), null);
});

test('the estimate: known pauses, plus the boxes at the measured pace once there is one', () => {
  const totals = { steps: 1000, requests: 20, delayMs: 5000, dwellMs: 2000, outputs: 2, pauses: 1 };
  assert.equal(estimateMs(totals, null), 7000);
  assert.equal(estimateMs(totals, { msPerStep: 40, steps: 100 }), 47000);
  assert.match(estimateText(totals, null), /7 s of step delays and dwells, plus the time to close 1,000 "nDebug" boxes \(not measured yet\), plus 1 operator pause$/);
  assert.match(estimateText(totals, { msPerStep: 40, steps: 100 }), /^Run time: about 47 s \(1,000 "nDebug" boxes at 40\.0 ms each/);
});

test('what a run has left never counts unmeasured boxes as no time', () => {
  const pace = { msPerStep: 40, steps: 100 };
  for (const [left, boxTime, expected] of [
    [{ steps: 1200, delayMs: 0, dwellMs: 0 }, null, '1,200 "nDebug" boxes left'],
    [{ steps: 1, delayMs: 2000, dwellMs: 1000 }, null, '3 s of pauses and 1 "nDebug" box left'],
    [{ steps: 0, delayMs: 0, dwellMs: 4000 }, null, 'about 4 s left'],
    [{ steps: 1200, delayMs: 0, dwellMs: 0 }, pace, 'about 48 s left'],
  ]) {
    assert.equal(leftText(left, boxTime), expected, JSON.stringify(left));
  }
});
