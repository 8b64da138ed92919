// Streams motion requests one at a time: each waits for the answer of the one before. Pause and
// stop act between requests; the request in flight always runs to its answer, since the program
// cannot be interrupted from here.
(function (exports) {
  'use strict';

  // jobs: the requests to make, in order. send(job, index) resolves to { ok, error }: not ok
  // ends the run at once. hooks (all optional): onState(state, index) with state 'running',
  // 'pausing', 'paused', 'stopping'; onDone(job, index) after each answered request.
  // start() resolves to { outcome: 'done' | 'stopped' | 'failed', next, error }, where next is
  // the index of the first job not answered.
  function createRunner(jobs, send, hooks = {}) {
    let pauseWanted = false;
    let stopWanted = false;
    let inFlight = false;
    let wake = null;
    let started = false;

    const tell = (state, index) => hooks.onState && hooks.onState(state, index);

    function waitWhilePaused(index) {
      if (!pauseWanted || stopWanted) return Promise.resolve();
      tell('paused', index);
      return new Promise((resolve) => {
        wake = () => {
          wake = null;
          resolve();
        };
      });
    }

    async function start() {
      if (started) throw new Error('a runner runs once');
      started = true;
      for (let index = 0; index < jobs.length; index += 1) {
        await waitWhilePaused(index);
        if (stopWanted) return { outcome: 'stopped', next: index };
        tell('running', index);
        inFlight = true;
        let result;
        try {
          result = await send(jobs[index], index);
        } catch (error) {
          result = { ok: false, error: String(error && error.message ? error.message : error) };
        }
        inFlight = false;
        if (!result || !result.ok) {
          return { outcome: 'failed', next: index, error: result && result.error };
        }
        if (hooks.onDone) hooks.onDone(jobs[index], index);
      }
      return { outcome: 'done', next: jobs.length };
    }

    return {
      start,
      pause() {
        if (stopWanted || pauseWanted) return;
        pauseWanted = true;
        if (inFlight) tell('pausing');
      },
      resume() {
        pauseWanted = false;
        if (wake) wake();
      },
      stop() {
        stopWanted = true;
        if (inFlight) tell('stopping');
        if (wake) wake();
      },
    };
  }

  Object.assign(exports, { createRunner });
})(typeof module === 'object' ? module.exports : (globalThis.RV = globalThis.RV || {}));
