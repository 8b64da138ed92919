import test from 'node:test';
import assert from 'node:assert/strict';
import { createRunner } from '../../src/runner.js';

// A send whose answers the test gives by hand, counting how many requests are open at once.
function manualSend() {
  const pending = [];
  const sent = [];
  let open = 0;
  let maxOpen = 0;
  const send = (job) => {
    sent.push(job);
    open += 1;
    maxOpen = Math.max(maxOpen, open);
    return new Promise((resolve) => pending.push((result) => { open -= 1; resolve(result); }));
  };
  const answer = async (result = { ok: true }) => {
    while (!pending.length) await new Promise((r) => setImmediate(r));
    pending.shift()(result);
    await new Promise((r) => setImmediate(r));
  };
  return { send, sent, answer, maxOpen: () => maxOpen };
}

const settle = () => new Promise((r) => setTimeout(r, 20));

test('requests go one at a time, in order, each after the answer before it', async () => {
  const m = manualSend();
  const done = [];
  const runner = createRunner(['a', 'b', 'c'], m.send, { onDone: (job) => done.push(job) });
  const finished = runner.start();
  await settle();
  assert.deepEqual(m.sent, ['a']);
  await m.answer();
  await m.answer();
  await m.answer();
  assert.deepEqual(await finished, { outcome: 'done', next: 3 });
  assert.deepEqual(m.sent, ['a', 'b', 'c']);
  assert.deepEqual(done, ['a', 'b', 'c']);
  assert.equal(m.maxOpen(), 1);
});

test('stop lets the request in flight finish and sends nothing after it', async () => {
  const m = manualSend();
  const states = [];
  const runner = createRunner([1, 2, 3, 4], m.send, { onState: (s) => states.push(s) });
  const finished = runner.start();
  await m.answer();
  await settle();
  runner.stop();
  assert.ok(states.includes('stopping'));
  await m.answer();
  assert.deepEqual(await finished, { outcome: 'stopped', next: 2, job: 3 });
  await settle();
  assert.deepEqual(m.sent, [1, 2]);
});

test('pause holds the next request until resume; stop while paused ends the run', async () => {
  const m = manualSend();
  const states = [];
  const runner = createRunner([1, 2, 3], m.send, { onState: (s) => states.push(s) });
  const finished = runner.start();
  await settle();
  runner.pause();
  await m.answer();
  await settle();
  assert.deepEqual(m.sent, [1]);
  assert.deepEqual(states.slice(-2), ['pausing', 'paused']);
  runner.resume();
  await m.answer();
  await m.answer();
  assert.equal((await finished).outcome, 'done');

  const m2 = manualSend();
  const second = createRunner([1, 2], m2.send);
  const finished2 = second.start();
  second.pause();
  await m2.answer();
  await settle();
  second.stop();
  assert.deepEqual(await finished2, { outcome: 'stopped', next: 1, job: 2 });
  assert.deepEqual(m2.sent, [1]);
});

test('a failed request ends the run at once and names it', async () => {
  const m = manualSend();
  const runner = createRunner(['a', 'b', 'c'], m.send);
  const finished = runner.start();
  await m.answer();
  await m.answer({ ok: false, error: 'empty reply' });
  assert.deepEqual(await finished, { outcome: 'failed', next: 1, job: 'b', error: 'empty reply' });
  assert.deepEqual(m.sent, ['a', 'b']);

  const throwing = createRunner(['a'], async () => {
    throw new Error('boom');
  });
  assert.deepEqual(await throwing.start(), { outcome: 'failed', next: 0, job: 'a', error: 'boom' });
});

test('a pause job sends nothing and holds the run until resume; jobs may come from a generator', async () => {
  const m = manualSend();
  const states = [];
  const done = [];
  const change = { kind: 'pause', text: 'Change to tool 2, then Resume' };
  function* jobs() {
    yield 'a';
    yield change;
    yield 'b';
  }
  const runner = createRunner(jobs(), m.send, {
    onState: (s, index, job) => states.push([s, index, job]),
    onDone: (job) => done.push(job),
  });
  const finished = runner.start();
  await m.answer();
  await settle();
  assert.deepEqual(m.sent, ['a']);
  assert.deepEqual(states[states.length - 1], ['paused', 1, change]);
  runner.resume();
  await m.answer();
  assert.deepEqual(await finished, { outcome: 'done', next: 3 });
  assert.deepEqual(m.sent, ['a', 'b']);
  assert.deepEqual(done, ['a', change, 'b']);

  // Stop at a pause ends the run there.
  const m2 = manualSend();
  const second = createRunner([change, 'c'], m2.send);
  const finished2 = second.start();
  await settle();
  second.stop();
  assert.deepEqual(await finished2, { outcome: 'stopped', next: 0, job: change });
  assert.deepEqual(m2.sent, []);
});

test('a request the program\'s Stop cut short ends the run as stopped in it, not failed', async () => {
  for (const [name, result, askStop] of [
    ['Stop from another page', { ok: false, error: 'stopped', stopped: true }, false],
    ['stop asked here, the request then unanswered', { ok: false, error: 'no answer' }, true],
  ]) {
    const m = manualSend();
    const runner = createRunner([1, 2, 3], m.send);
    const finished = runner.start();
    await m.answer();
    if (askStop) runner.stop();
    await m.answer(result);
    assert.deepEqual(await finished, { outcome: 'stopped', next: 1, job: 2, during: true }, name);
    await settle();
    assert.deepEqual(m.sent, [1, 2], name);
  }
  const m = manualSend();
  const runner = createRunner([1, 2], m.send);
  const finished = runner.start();
  await m.answer({ ok: false, error: 'no answer' });
  assert.equal((await finished).outcome, 'failed', 'with no Stop an unanswered request fails the run');
});
