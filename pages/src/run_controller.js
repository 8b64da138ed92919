// @ts-check
// All motion goes through one run at a time: a jog, a go-to or a program, its jobs streamed one
// request each through the runner, with pause, resume and stop between requests. The controller
// owns the run in progress and sends each job's request: motion requests only while the
// program's state answer shows the registers where the run planned from, dwells as requests
// that move nothing, outputs through the "?a" routes. Every request of a G-code line carries
// that line as its line number ("e="), so the window, the state answer and every browser show
// the line being cut.

import { recordAnswer } from './estimate.js';
import { jogLine } from './machine_state.js';
import { offValues, outputValue } from './outputs.js';
import { elapsedText, setMotionText } from './panel_text.js';
import { AnswerError, request } from './request.js';
import { STOP_PATH, motionPath, portOutputPath } from './routes.js';
import { lineReached } from './resume.js';
import { createRunner } from './runner.js';
import { agrees, lagText, moveBlocker } from './state_watch.js';

/** @typedef {import('./records.js').Job} Job */
/** @typedef {Extract<Job, { kind: 'move' }>} MoveJob */
/** @typedef {Extract<Job, { kind: 'dwell' }>} DwellJob */
/** @typedef {import('./records.js').Totals} Totals */
/** @typedef {import('./records.js').RunView} RunView */
/**
 * What a request came to. refusal: the state answer stopped it (or showed its steps not
 * written), with why in error; the run says so instead of "no answer".
 * stopped: the program's Stop ended it where the state answer says.
 * @typedef {{ ok: boolean, error?: string, refusal?: boolean, stopped?: boolean }} SendResult
 */

// What a run's estimate has left once `job` is done.
/** @param {Totals} left @param {Job} job @returns {Totals} */
export function leftAfter(left, job) {
  if (job.kind === 'move') return { ...left, steps: left.steps - job.steps, delayMs: left.delayMs - job.delayMs * (job.steps + 1) };
  if (job.kind === 'dwell') return { ...left, dwellMs: left.dwellMs - job.ms };
  return left;
}

/**
 * model: the panel's model, which holds the run in progress and the machine (whose line,
 * position and confirmation a run changes through it); watch: the state poll.
 * @param {{ model: import('./panel_model.js').PanelModel, storage: Storage,
 *   watch: import('./state_poll.js').StatePoll, log: import('./log_view.js').AddLog }} parts
 */
export function createRunController({ model, storage, watch, log }) {
  /** @type {ReturnType<typeof createRunner> | null} the run in progress's runner */
  let runner = null;
  const machine = () => model.get().machine;
  const showAlert = model.showAlert;

  /**
   * Planned from the panel's position: a request that names a line sent only while the
   * program's registers stand there. Resolves to why not, or null.
   * @param {Job} job
   * @returns {Promise<SendResult | null>}
   */
  async function refusedByState(job) {
    const before = await watch.refresh();
    const blocker = moveBlocker(before, machine(), machine().startId);
    if (!blocker) return null;
    log('!', `not sent${job.describe ? ` (${job.describe})` : ''}: ${blocker}`);
    return { ok: false, error: blocker, refusal: true };
  }

  /**
   * One motion request, of the job's G-code line (a jog or a go-to keeps the line reached). A fetch that
   * rejects means the connection closed with no answer: the program refused the request or cut
   * it short, or is not running. Either way the machine may not be where the panel thinks, so
   * moves stay blocked until the position is set again.
   * @param {MoveJob} job
   * @returns {Promise<SendResult>}
   */
  async function sendMotion(job) {
    const refused = await refusedByState(job);
    if (refused) return refused;
    const latest = model.get().answer;
    const line = job.line >= 1 ? job.line : jogLine(lineReached(storage, latest && latest.state) || machine().line);
    const { x, y, z } = job.target;
    const path = motionPath({ line, delayMs: job.delayMs, x, y, z });
    model.setLine(line);
    const what = job.describe ? ` (${job.describe})` : '';
    log('>', `GET ${path}${what}`);
    const sentAt = performance.now();
    const seconds = () => ((performance.now() - sentAt) / 1000).toFixed(1);
    watch.noteOwnRequest();
    try {
      const answer = await request(path);
      log('<', `${answer.status}, ${answer.body.length} bytes after ${seconds()} s`);
      recordAnswer(storage, { elapsedMs: performance.now() - sentAt, steps: job.steps, delayMs: job.delayMs });
      model.moveMachine(job.target);
      // Answered is not done: the steps shown with the link closed reached no motor.
      const after = await watch.refresh();
      if (after && !agrees(after)) {
        const error =
          `line ${line} was answered, but not all its steps were written. ${lagText(after)} ` +
          'Check the machine and confirm where it stands: Set position holds the written position.';
        model.unconfirm();
        model.offerWritten(after);
        return { ok: false, error, refusal: true };
      }
      return { ok: true };
    } catch (error) {
      const reason = error instanceof AnswerError ? error.message : 'empty reply or connection lost';
      log('!', `line ${line}: ${reason} after ${seconds()} s`);
      // A refused request touched nothing: the machine is where it was, and the reason (what
      // to do) is the run's message.
      if (error instanceof AnswerError && error.refused) return { ok: false, error: reason, refusal: true };
      // Asked while the run is still the panel's own, so that a lag between the registers and the
      // written steps is seen as part of this stop: the run's message stays the one that says why,
      // and Set position holds the written position.
      const after = await watch.refresh();
      // Stop (from any browser) ended it: the program stands where its last byte went, and its
      // registers say so; the position stays confirmed when the two agree.
      if (after && after.move.stopped && !after.move.running) {
        log('-', `line ${line}: Stop ended it at step ${after.move.done + 1} of ${after.move.planned}`);
        if (agrees(after)) return { ok: false, error: 'stopped', stopped: true };
      }
      model.unconfirm();
      if (after && !agrees(after)) model.offerWritten(after);
      return { ok: false, error: reason };
    }
  }

  /**
   * A dwell: a request of the dwell's line whose "p=" the program pauses for, naming the point
   * where the machine stands, so that the move after the pause goes from there to there and makes
   * no step. (Without X and Y the program would move from its previous X and Y, which a line-0
   * request such as Set position leaves apart from X and Y.) Guarded like a move, since a move
   * it is.
   * @param {DwellJob} job
   * @returns {Promise<SendResult>}
   */
  async function sendDwell(job) {
    const refused = await refusedByState(job);
    if (refused) return refused;
    const { x, y, z } = job.target;
    const path = motionPath({ line: job.line, delayMs: job.ms, x, y, z });
    model.setLine(job.line);
    log('>', `GET ${path} (${job.describe})`);
    watch.noteOwnRequest();
    const sentAt = performance.now();
    try {
      const answer = await request(path);
      log('<', `${answer.status}: dwelt ${((performance.now() - sentAt) / 1000).toFixed(1)} s`);
      return { ok: true };
    } catch (error) {
      const reason = error instanceof AnswerError ? error.message : 'no answer';
      log('!', `dwell: ${reason}`);
      return { ok: false, error: reason };
    }
  }

  /**
   * One parallel-port output through its "?a" route.
   * @param {number} value
   * @returns {Promise<SendResult>}
   */
  async function portOutput(value, what = `parallel port ${value}`) {
    const path = portOutputPath(value);
    log('>', `GET ${path} (${what})`);
    try {
      const answer = await request(path);
      log('<', `${answer.status}: output ${value} sent`);
      return { ok: true };
    } catch (error) {
      const refused = error instanceof AnswerError && error.refused;
      log('!', `parallel port ${value}: ${refused ? error.message : 'no answer'}`);
      return refused ? { ok: false, error: error.message, refusal: true } : { ok: false, error: 'no answer to the output' };
    }
  }

  /** @param {Job} job @returns {Promise<SendResult>} */
  function sendJob(job) {
    if (job.kind === 'dwell') return sendDwell(job);
    if (job.kind === 'output') return portOutput(job.value, job.describe);
    if (job.kind === 'move') return sendMotion(job);
    return Promise.resolve({ ok: true }); // a pause: the runner waits there and sends nothing
  }

  // After a program run that did not reach its end: the mapped outputs off, each once.
  async function switchOutputsOff() {
    for (const value of offValues(model.get().settings)) await portOutput(value, 'outputs off after the stop');
  }

  /**
   * Runs jobs through the one-at-a-time runner. kind 'program' or 'move'; jobs an array or, for
   * a program, the plan's job generator with its count and totals. onDone(job) after each
   * answered job of the run; onEnd(ms) with its length once it has ended, before the outputs go
   * off after a program that did not reach its end.
   * @param {RunView['kind']} kind
   * @param {Iterable<Job>} jobs
   * @param {string} label
   * @param {{ count?: number, totals?: Totals | null, onDone?: (job: Job) => void, onEnd?: (ms: number) => void }} [more]
   */
  async function runJobs(kind, jobs, label, { count = /** @type {Job[]} */ (jobs).length, totals = null, onDone, onEnd } = {}) {
    /** @param {Job} job */
    const describe = (job) => {
      const part = job.parts > 1 ? `, ${job.kind === 'dwell' ? 'part' : 'stretch'} ${job.part} of ${job.parts}` : '';
      const again = job.leadIn ? ', set again' : '';
      const what =
        job.kind === 'dwell' ? 'dwell on '
        : job.kind === 'output' ? `output ${job.value} (${job.word}${again}) of `
        : job.kind === 'pause' ? 'pause on '
        : '';
      if (kind === 'program') return `${what || (job.leadIn ? 'to the start of ' : '')}line ${job.line}${part}`;
      return `${label}${part}`;
    };
    // The "(MSG, ...)" comments a job reaches, logged once.
    /** @param {Job} job */
    const showMessages = (job) => {
      if (!job.messages || job.messagesShown) return;
      job.messagesShown = true;
      for (const m of job.messages) log('-', `message, line ${m.line}: ${m.text}`);
    };
    let refusal = ''; // why the state answer stopped the last request
    /** @param {Job} job */
    const send = async (job) => {
      showMessages(job);
      const result = await sendJob({ ...job, describe: describe(job) });
      refusal = (result.refusal && result.error) || '';
      return result;
    };
    const settings = model.get().settings; // a run keeps the settings it was planned with
    /** @type {import('./runner.js').RunnerHooks<Job>} */
    const runnerHooks = {
      onState(state, index, job) {
        if (state === 'running' && job) {
          const boxes = job.kind === 'move' ? ' · close each "nDebug" box (OK), or hold Hold to run' : '';
          setMotionText(`${job.kind === 'dwell' ? 'Dwelling' : 'Moving'}: ${describe(job)}${boxes}`);
        } else if (state === 'pausing') {
          setMotionText('Pausing after this request…');
        } else if (state === 'paused' && job && job.kind === 'pause') {
          showMessages(job);
          setMotionText(job.text);
          showAlert(job.text);
          log('-', `paused: ${job.text}`);
        } else if (state === 'paused' && job) {
          setMotionText(`Paused before ${describe(job)}`);
          log('-', 'paused');
        } else if (state === 'stopping') {
          setMotionText('Stopping: the move ends at the box that is up…');
        }
        model.updateRun({ paused: state === 'paused' });
      },
      onDone(job) {
        const run = model.get().run;
        if (job.kind === 'pause') showAlert('');
        if (run) model.updateRun({ answered: run.answered + 1, left: run.left && leftAfter(run.left, job) });
        if (onDone) onDone(job);
      },
    };
    // A laser left on while the run waits would burn where it stands: in laser mode the output
    // goes off while paused and on again before the next cut, unless that job sets it itself.
    const laserOn = settings.laserMode === 'on' ? outputValue(settings, 'outSpindleOn') : null;
    const laser = { lit: false, held: false };
    if (kind === 'program' && laserOn !== null) {
      const laserOff = outputValue(settings, 'outSpindleOff') ?? 0;
      runnerHooks.onHold = async () => {
        if (!laser.lit) return;
        laser.held = (await portOutput(laserOff, 'laser off while paused')).ok;
      };
      runnerHooks.onGoOn = async (job) => {
        if (!laser.held) return;
        laser.held = false;
        if (!(job.kind === 'output' && (job.group === 'spindle' || job.group === 'all'))) await portOutput(laserOn, 'laser on again');
      };
      const done = runnerHooks.onDone;
      runnerHooks.onDone = (job, index) => {
        if (job.kind === 'output' && (job.group === 'spindle' || job.group === 'all')) laser.lit = job.value === laserOn && job.group === 'spindle';
        if (done) done(job, index);
      };
    }
    const startedAt = Date.now();
    const own = createRunner(jobs, send, runnerHooks);
    runner = own;
    showAlert('');
    model.startRun({
      kind, count, label, startedAt, answered: 0, paused: false, stopping: false,
      left: totals ? { ...totals } : null, tick: 0,
    });
    const ticker = setInterval(() => {
      const run = model.get().run;
      if (run) model.updateRun({ tick: run.tick + 1 });
    }, 1000);
    const result = await own.start();
    clearInterval(ticker);
    runner = null;
    model.endRun(); // Set position offers the last commanded point again
    const took = elapsedText(Date.now() - startedAt);
    if (result.outcome === 'done') {
      setMotionText(`Idle · ${label} done in ${took}`);
      log('-', `${label} done, ${result.next} requests in ${took}`);
    } else if (result.outcome === 'stopped') {
      const where = result.job ? ` ${result.during ? 'in' : 'before'} ${describe(result.job)}` : '';
      setMotionText(`Stopped${where}`);
      log('-', `${label} stopped${where}`);
      showAlert('');
    } else if (refusal) {
      setMotionText('Stopped: see the message above');
      const where = result.job && count > 1 ? ` at ${describe(result.job)}` : '';
      // A refusal that undid the confirmation (steps not written) asks for Set position.
      showAlert(`${label} stopped${where}: ${refusal}`, { setPosition: !machine().confirmed });
      log('-', `${label} stopped: ${refusal}`);
    } else {
      const text =
        `${label} stopped: ${describe(result.job)} got no answer (${result.error}). The program ` +
        'refused or cut short the request, or is not running. The machine may be anywhere on that ' +
        'stretch: check it, then use "Set position".';
      setMotionText('Failed: see the message above');
      showAlert(text, { setPosition: true });
    }
    if (onEnd) onEnd(Date.now() - startedAt);
    if (kind === 'program' && result.outcome !== 'done') await switchOutputsOff();
    model.applyWaitingSettings();
    return result;
  }

  return {
    runJobs,
    portOutput,
    pause() {
      if (runner) runner.pause();
    },
    resume() {
      if (!runner) return;
      log('-', 'resumed');
      runner.resume();
    },
    // Ends this page's run (no further request) and, in the program, the move that runs now,
    // whoever sent it, with the moves held behind it.
    async stop() {
      log('-', 'stop asked');
      if (runner) {
        runner.stop();
        model.updateRun({ stopping: true });
      }
      try {
        await request(STOP_PATH);
        log('<', 'Stop taken: the move ends at the box that is up');
      } catch (error) {
        log('!', `Stop: ${error instanceof AnswerError ? error.message : 'no answer'}`);
      }
      watch.refresh();
    },
  };
}
