// @ts-check
// The controls that move the machine or say where it stands, outside a program: the jog pad and
// its arrow keys, go-to (in work coordinates or machine steps) and go to work zero, Set position
// (and the alert's way to it), Zero X/Y/Z here and the step delay of jogs and go-to.

import { $, buttonsBy, buttonById, inputById, selectById } from './dom.js';
import { checkPoint } from './limits.js';
import { moveJobs } from './plan.js';
import { unitDistance, unitOf, workKey } from './position_view.js';
import { AnswerError, request } from './request.js';
import { setPositionPath } from './routes.js';
import { axisScale } from './settings.js';
import { moveBlocker } from './state_watch.js';
import { unitLabel, workToSteps } from './work_units.js';

/** @typedef {import('./records.js').Axis} Axis */
/** @typedef {import('./records.js').Point} Point */
/** @typedef {import('./records.js').PanelState} PanelState */

// The program took a Set position request but its state answer does not show the point set.
class NotShown extends Error {}

// Arrow keys on the jog pad: the axis and direction of each.
/** @type {Record<string, [Axis, number]>} */
const KEYS = { ArrowLeft: ['x', -1], ArrowRight: ['x', 1], ArrowUp: ['y', 1], ArrowDown: ['y', -1] };

/**
 * model: the panel's model (the machine is confirmed through it, the work zero and step delay
 * written through setup); watch: the state poll; position, programView, runs: the other parts;
 * log(kind, text) adds to the log.
 * @param {{ model: import('./panel_model.js').PanelModel,
 *   setup: ReturnType<typeof import('./setup_view.js').createSetupView>,
 *   watch: import('./state_poll.js').StatePoll,
 *   position: ReturnType<typeof import('./position_view.js').createPositionView>,
 *   programView: ReturnType<typeof import('./program_view.js').createProgramView>,
 *   runs: ReturnType<typeof import('./run_controller.js').createRunController>,
 *   log: import('./log_view.js').AddLog }} parts
 */
export function createMachineControls({ model, setup, watch, position, programView, runs, log }) {
  const showAlert = model.showAlert;

  // The jog's step size in the work unit.
  /** @param {PanelState} p @param {PanelState} [before] */
  function renderJogSize(p, before) {
    const size = p.choices.jogSize;
    if (before && size === before.choices.jogSize && p.settings === before.settings && unitOf(p) === unitOf(before)) return;
    $('jog-size-mm').textContent = `${size} steps = ${unitDistance(p, size)} ${unitLabel(unitOf(p))}`;
  }

  /** @param {string} text */
  function refuse(text) {
    $('jog-message').textContent = text;
    log('-', `refused: ${text}`);
  }

  /** @param {Point} target @param {string} label */
  function moveTo(target, label) {
    const { run, machine, answer, settings } = model.get();
    if (run || !machine.confirmed) return;
    const blocker = moveBlocker(answer && answer.state, machine, machine.startId);
    if (blocker) return refuse(`${label}: ${blocker}`);
    const here = { x: machine.x, y: machine.y, z: machine.z };
    const planned = moveJobs(here, target, settings);
    if ('error' in planned) return refuse(`${label}: ${planned.error}`);
    if (!planned.jobs.length) return refuse(`${label}: already there`);
    $('jog-message').textContent = '';
    return runs.runJobs('move', planned.jobs, label);
  }

  /** @param {Axis} axis @param {number} direction */
  function jog(axis, direction) {
    const { choices, machine } = model.get();
    const size = choices.jogSize;
    const target = { x: machine.x, y: machine.y, z: machine.z };
    target[axis] += direction * size;
    return moveTo(target, `jog ${axis.toUpperCase()}${direction > 0 ? '+' : '−'}${size}`);
  }

  /**
   * The go-to form's point in machine steps: work coordinates from the work zero in the work
   * unit, or machine steps; an axis left empty stays where it is. label names it as typed.
   * @returns {{ target: Point, label: string } | { error: string }}
   */
  function readGoto() {
    const p = model.get();
    const { machine, settings } = p;
    const inWork = selectById('goto-unit').value === 'work';
    const unit = unitOf(p);
    const target = { x: machine.x, y: machine.y, z: machine.z };
    const named = [];
    for (const axis of /** @type {Axis[]} */ (['x', 'y', 'z'])) {
      const input = inputById(`goto-${axis}`);
      if (input.validity.badInput) return { error: `${axis.toUpperCase()} is not a number` };
      const text = input.value.trim();
      if (text === '') continue;
      const value = Number(text);
      if (!Number.isFinite(value)) return { error: `${axis.toUpperCase()} "${text}" is not a number` };
      target[axis] = inWork ? workToSteps(value, settings[workKey(axis)], axisScale(settings)[axis], unit) : value;
      named.push(`${axis.toUpperCase()}${value}`);
    }
    if (!named.length) return { error: 'enter X, Y or Z' };
    const label = inWork
      ? `go to work ${named.join(' ')} ${unitLabel(unit)}`
      : `go to X${target.x} Y${target.y} Z${target.z}`;
    return { target, label };
  }

  // X and Y to the work zero; Z, never stepped, stays.
  function goToWorkZero() {
    const { settings, machine } = model.get();
    moveTo({ x: settings.workX, y: settings.workY, z: machine.z }, 'go to work zero');
  }

  // Brings the Set position form into view for an alert that asks for it.
  function showSetPosition() {
    $('set-position-form').scrollIntoView({ block: 'start' });
    $('set-position-title').focus({ preventScroll: true });
  }

  /** @param {Event} event */
  async function setPosition(event) {
    event.preventDefault();
    if (model.get().run) return;
    const point = { x: 0, y: 0, z: 0 };
    for (const axis of /** @type {Axis[]} */ (['x', 'y', 'z'])) {
      const input = inputById(`set-${axis}`);
      const text = input.value.trim();
      if (text === '' || input.validity.badInput) {
        return showAlert(`Set position refused: enter ${axis.toUpperCase()} in steps`, { setPosition: true });
      }
      point[axis] = Number(text);
    }
    const problems = checkPoint(point, model.get().settings);
    if (problems.length) return showAlert(`Set position refused: ${problems.join('; ')}`, { setPosition: true });
    const path = setPositionPath(point);
    log('>', `GET ${path} (set position)`);
    buttonById('set-position').disabled = true;
    watch.noteOwnRequest();
    try {
      const answer = await request(path);
      log('<', `${answer.status}: position set`);
      // Confirmed under the start id the program has now: a later restart undoes it.
      const now = await watch.refresh();
      const r = now && now.registers;
      if (!r || r.x !== point.x || r.y !== point.y || r.z !== point.z) {
        throw new NotShown('the state answer does not show the position set');
      }
      model.confirmPosition(point, now.startId);
      position.renderSetPosition();
      showAlert('');
      programView.invalidate();
    } catch (error) {
      const answered = error instanceof AnswerError || error instanceof NotShown;
      log('!', `set position: ${answered ? error.message : 'no answer'}`);
      // A refusal's message is the program's reason, which says what to do.
      showAlert(answered ? `Set position: ${error.message}` : 'Set position got no answer: is the program running?', {
        setPosition: true,
      });
    }
    // The button comes back as the controls say, which may not have changed.
    buttonById('set-position').disabled = Boolean(model.get().run);
    programView.renderPreview();
  }

  // Writes the work zero to the program; the settings change (and everything that shows them)
  // once its answer is taken.
  /** @param {Axis} axis */
  async function zeroHere(axis) {
    if (model.get().run) return;
    const at = model.get().machine[axis];
    const refused = await setup.save({ [workKey(axis)]: at });
    if (refused) return refuse(refused);
    log('-', `work zero ${axis.toUpperCase()} set at ${at} steps`);
  }

  async function saveStepDelay() {
    const field = inputById('step-delay');
    const refused = await setup.save({ stepDelayMs: field.value });
    if (refused) {
      refuse(refused);
      field.value = String(model.get().settings.stepDelayMs);
    }
  }

  /** @param {KeyboardEvent} event */
  function onKey(event) {
    if (!model.get().choices.keyboardJog || !(event.key in KEYS)) return;
    // Arrows keep their meaning in text fields; on the switch and the step sizes they jog.
    const target = event.target instanceof HTMLElement ? event.target : null;
    const typing = target !== null && ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName);
    const type = target instanceof HTMLInputElement ? target.type : '';
    if (typing && type !== 'checkbox' && type !== 'radio') return;
    event.preventDefault();
    if (event.repeat) return; // a held key jogs once
    const [axis, direction] = KEYS[event.key];
    jog(axis, direction);
  }

  function wire() {
    buttonsBy('.jog').forEach((button) =>
      button.addEventListener('click', () => jog(/** @type {Axis} */ (button.dataset.axis), Number(button.dataset.dir))),
    );
    /** @type {NodeListOf<HTMLInputElement>} */
    const sizes = document.querySelectorAll('input[name="jog-size"]');
    const chooseSize = () => {
      const checked = [...sizes].find((r) => r.checked);
      model.choose({ jogSize: Number(checked ? checked.value : 1) });
    };
    sizes.forEach((r) => r.addEventListener('change', chooseSize));
    const keyboard = inputById('keyboard-jog');
    const chooseKeyboard = () => model.choose({ keyboardJog: keyboard.checked });
    keyboard.addEventListener('change', chooseKeyboard);
    // The form as the page loads it (a reload may keep what the operator chose before).
    chooseSize();
    chooseKeyboard();
    buttonsBy('.port').forEach((button) =>
      button.addEventListener('click', async () => {
        const result = await runs.portOutput(Number(button.dataset.value));
        if (!result.ok && result.refusal) showAlert(`Output ${button.dataset.value}: ${result.error}`);
      }),
    );
    buttonsBy('.zero').forEach((button) =>
      button.addEventListener('click', () => zeroHere(/** @type {Axis} */ (button.dataset.axis))),
    );
    $('set-position-form').addEventListener('submit', setPosition);
    $('goto-form').addEventListener('submit', (event) => {
      event.preventDefault();
      const read = readGoto();
      if ('error' in read) return refuse(`go to: ${read.error}`);
      moveTo(read.target, read.label);
    });
    buttonById('goto-zero').addEventListener('click', goToWorkZero);
    buttonById('alert-set-position').addEventListener('click', showSetPosition);
    inputById('step-delay').addEventListener('change', saveStepDelay);
    document.addEventListener('keydown', onKey);
  }

  renderJogSize(model.get());
  model.subscribe(renderJogSize);
  return { wire };
}
