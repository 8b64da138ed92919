// @ts-check
// Streams motion requests one at a time: each waits for the answer of the one before. Pause acts
// between requests; stop sends nothing more, and the request in flight runs to its answer unless
// the program's Stop ends it (then it gets none: the run has stopped, not failed).
// jobs: the requests to make, in order (an array or any iterable, taken one at a time). A job
// of kind 'pause' sends nothing: the run waits there, as if paused, until resume.
// send(job, index) resolves to { ok, error, stopped }: not ok ends the run at once, as stopped
// when the program's Stop ended it or stop() was asked meanwhile. hooks (all
// optional): onState(state, index, job) with state 'running', 'pausing', 'paused', 'stopping';
// onDone(job, index) after each answered request (and each pause resumed); onHold(job) before
// the run waits paused in front of job, onGoOn(job) when it goes on (both awaited: they may
// send requests of their own).
// start() resolves to { outcome: 'done' | 'stopped' | 'failed', next, error }, where next is
// the index of the first job not answered (and job that job, when there is one).
/** @typedef {'running' | 'pausing' | 'paused' | 'stopping'} RunnerState */
/**
 * What the runner tells; 'pausing' and 'stopping' name no job, the others do.
 * @template J
 * @typedef {{ onState?: (state: RunnerState, index?: number, job?: J) => void,
 *   onDone?: (job: J, index: number) => void, onHold?: (job: J) => Promise<void> | void,
 *   onGoOn?: (job: J) => Promise<void> | void }} RunnerHooks
 */
/**
 * @template J
 * @typedef {{ outcome: 'done', next: number }
 *   | { outcome: 'stopped', next: number, job: J, during?: boolean }
 *   | { outcome: 'failed', next: number, job: J, error?: string }} RunOutcome
 */
/**
 * @template {{ kind?: string }} J
 * @param {Iterable<J>} jobs
 * @param {(job: J, index: number) => Promise<{ ok: boolean, error?: string, stopped?: boolean }>} send
 * @param {RunnerHooks<J>} [hooks]
 */
function createRunner(jobs, send, hooks = {}) {
  let pauseWanted = false;
  let stopWanted = false;
  let inFlight = false;
  /** @type {(() => void) | null} */
  let wake = null;
  let started = false;

  /** @param {RunnerState} state @param {number} [index] @param {J} [job] */
  const tell = (state, index, job) => hooks.onState && hooks.onState(state, index, job);

  /** @param {number} index @param {J} job */
  async function waitWhilePaused(index, job) {
    if (!pauseWanted || stopWanted) return;
    if (hooks.onHold) await hooks.onHold(job);
    tell('paused', index, job);
    await new Promise(/** @param {(value?: void) => void} resolve */ (resolve) => {
      wake = () => {
        wake = null;
        resolve();
      };
    });
    if (!stopWanted && hooks.onGoOn) await hooks.onGoOn(job);
  }

  /** @returns {Promise<RunOutcome<J>>} */
  async function start() {
    if (started) throw new Error('a runner runs once');
    started = true;
    let index = 0;
    for (const job of jobs) {
      if (job.kind === 'pause' && !stopWanted) pauseWanted = true;
      await waitWhilePaused(index, job);
      if (stopWanted) return { outcome: 'stopped', next: index, job };
      if (job.kind === 'pause') {
        if (hooks.onDone) hooks.onDone(job, index);
        index += 1;
        continue;
      }
      tell('running', index, job);
      inFlight = true;
      let result;
      try {
        result = await send(job, index);
      } catch (error) {
        result = { ok: false, error: String(error instanceof Error && error.message ? error.message : error) };
      }
      inFlight = false;
      if (!result || !result.ok) {
        // `during`: the job's request was cut short by the Stop, not left unsent.
        if ((result && result.stopped) || stopWanted) return { outcome: 'stopped', next: index, job, during: true };
        return { outcome: 'failed', next: index, job, error: result && result.error };
      }
      if (hooks.onDone) hooks.onDone(job, index);
      index += 1;
    }
    return { outcome: 'done', next: index };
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

export { createRunner };
