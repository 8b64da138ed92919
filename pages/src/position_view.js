// @ts-check
// Where the machine stands, as the panel shows it: the position in work coordinates (mm or
// inch) with the machine's beside them (the same unit, and steps), the line counter, the machine
// setup in words, and the point Set position offers. It takes in each state answer, so every
// browser shows the same position and line; a new start id or a lag between the registers and
// the written position undoes the confirmation and offers the written position instead.

import { $, inputById } from './dom.js';
import { saveMachineState } from './machine_state.js';
import { zMapped } from './outputs.js';
import { showAlert } from './panel_text.js';
import { axisScale } from './settings.js';
import { agrees, lagText } from './state_watch.js';
import { stepsToUnit, unitLabel, unitText, workText, workUnit } from './work_units.js';

/** @typedef {import('./limits.js').Point} Point */
/** @typedef {'x' | 'y' | 'z'} Axis */

/** @param {Axis} axis */
export const workKey = (axis) => /** @type {'workX' | 'workY' | 'workZ'} */ (`work${axis.toUpperCase()}`);

/**
 * settings and machine: the panel's records, which this view reads and (machine) writes;
 * isRunning() tells whether a run is going on; programUnit() the checked program's units (null
 * before any); log(kind, text) adds to the log.
 * @param {{ settings: any, machine: any, storage: Storage, isRunning: () => boolean,
 *   programUnit: () => import('./work_units.js').Unit | null,
 *   log: import('./log_view.js').AddLog }} parts
 */
export function createPositionView({ settings, machine, storage, isRunning, programUnit, log }) {
  /** @type {Point | null} what Set position offers after a restart or a lag, until it is sent */
  let offer = null;
  const storedSeen = machine.seen; // the last answer of an earlier page load

  const scale = () => axisScale(settings);
  // The unit work coordinates are shown and typed in now.
  const unit = () => workUnit(settings.workUnits, programUnit());
  /** A distance in steps in the work unit, as the readout shows it. @param {number} steps @param {Axis} [axis] */
  const unitDistance = (steps, axis = 'x') => unitText(stepsToUnit(steps, scale()[axis], unit()), unit());

  // The position table and every label that names the work unit.
  function renderReadout() {
    const u = unit();
    for (const axis of /** @type {Axis[]} */ (['x', 'y', 'z'])) {
      $(`pos-${axis}-work`).textContent = workText(machine[axis], settings[workKey(axis)], scale()[axis], u);
      $(`pos-${axis}-machine`).textContent = unitDistance(machine[axis], axis);
      $(`pos-${axis}-steps`).textContent = String(machine[axis]);
    }
    document.querySelectorAll('.work-unit').forEach((label) => (label.textContent = unitLabel(u)));
    $('goto-unit-work').textContent = `work ${unitLabel(u)}`;
  }

  function render() {
    renderReadout();
    $('line-counter').textContent = String(machine.line);
    if (!isRunning()) {
      const point = offer || machine;
      inputById('set-x').value = String(point.x);
      inputById('set-y').value = String(point.y);
      inputById('set-z').value = String(point.z);
    }
  }

  function renderSettings() {
    const axes = scale();
    $('steps-per-mm').textContent =
      axes.x === axes.y && axes.y === axes.z ? String(axes.x) : `X ${axes.x}, Y ${axes.y}, Z ${axes.z}`;
    const z = zMapped(settings) ? `Z 0–${settings.limitZ}` : 'Z not limited (never stepped, no output mapped)';
    $('limits-text').textContent =
      `X 0–${settings.limitX}, Y 0–${settings.limitY} steps, ${z}; ${settings.stretchSteps} steps per request`;
    $('work-text').textContent =
      `Work zero at X ${settings.workX}, Y ${settings.workY}, Z ${settings.workZ} steps: programs run from ` +
      'there. Z is never stepped by this machine.';
    inputById('step-delay').value = String(settings.stepDelayMs);
  }

  // Keeps the machine record and shows it.
  function save() {
    saveMachineState(storage, machine);
    render();
  }

  // Set position offers the written position: where the motor steps really took the machine.
  /** @param {import('./state_watch.js').State} state */
  function offerWritten(state) {
    offer = { x: state.written.x, y: state.written.y, z: state.registers.z };
    render();
  }

  // The position was set: nothing is offered any more.
  function clearOffer() {
    offer = null;
  }

  /**
   * Each state answer: the position and line every browser shows alike. A new start id undoes
   * the confirmation; a lag between registers and written position asks for one.
   * @param {import('./state_watch.js').State} state
   * @param {{ kind: string, text: string }[]} events
   * @param {import('./state_watch.js').State | null} before
   */
  function takeState(state, events, before) {
    const r = state.registers;
    const shown = () => [machine.x, machine.y, machine.z, machine.line, offer && Object.values(offer)].join();
    const shownBefore = shown();
    if (!isRunning()) Object.assign(machine, { x: r.x, y: r.y, z: r.z, line: r.line });
    // The last written position of the run before this one, seen by this page or an earlier one.
    const previous = before ? { startId: before.startId, ...before.written, z: before.registers.z } : storedSeen;
    machine.seen = { startId: state.startId, x: state.written.x, y: state.written.y, z: r.z };
    if (machine.startId !== null && machine.startId !== state.startId) {
      // Once per restart: the position is confirmed under no run until Set position.
      machine.confirmed = false;
      machine.startId = null;
      const last = previous && previous.startId !== state.startId ? previous : null;
      offer = last && { x: last.x, y: last.y, z: last.z };
      if (!events.some((e) => e.kind === 'restart')) log('-', 'program restarted since the position was confirmed');
      showAlert(
        'The program was restarted: its registers are back at 0. Moves are blocked until you confirm ' +
          'where the machine stands.' +
          (offer ? ` Set position holds the last written position (X ${offer.x}, Y ${offer.y}, Z ${offer.z}): check the machine, then send it.` : ''),
        { setPosition: true },
      );
    } else if (!isRunning() && !agrees(state) && events.some((e) => e.kind === 'lag')) {
      offerWritten(state);
      showAlert(`${lagText(state)} Moves are blocked until you confirm where the machine stands: Set position holds the written position.`, {
        setPosition: true,
      });
    }
    // Shown again only on a change: Set position's fields may hold what the operator is typing.
    if (shown() !== shownBefore) save();
    else saveMachineState(storage, machine);
  }

  return { render, renderReadout, renderSettings, save, offerWritten, clearOffer, takeState, unit, unitDistance };
}
