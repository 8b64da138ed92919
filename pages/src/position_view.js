// @ts-check
// Where the machine stands, as the panel shows it: the position in work coordinates (mm or
// inch) with the machine's beside them (the same unit, and steps), the line counter, the machine
// setup in words, and the point Set position offers. It renders from the model, so every browser
// shows the same position and line as the program's state answer: during a move the point the
// written bytes have reached (readoutPoint), not the move's target.

import { $, inputById } from './dom.js';
import { zMapped } from './outputs.js';
import { readoutPoint } from './panel_rules.js';
import { axisScale } from './settings.js';
import { stepsToUnit, unitLabel, unitText, workText, workUnit } from './work_units.js';

/** @typedef {import('./records.js').Point} Point */
/** @typedef {import('./records.js').Axis} Axis */
/** @typedef {import('./records.js').PanelState} PanelState */
/** @typedef {import('./records.js').Settings} Settings */

/** @param {Axis} axis */
export const workKey = (axis) => /** @type {'workX' | 'workY' | 'workZ'} */ (`work${axis.toUpperCase()}`);

/** The unit work coordinates are shown and typed in now. @param {PanelState} p */
export const unitOf = (p) => workUnit(p.settings.workUnits, p.program.units);

/**
 * A distance in steps in the work unit, as the readout shows it.
 * @param {PanelState} p @param {number} steps @param {Axis} [axis]
 */
export const unitDistance = (p, steps, axis = 'x') => unitText(stepsToUnit(steps, axisScale(p.settings)[axis], unitOf(p)), unitOf(p));

// What the Set position fields show, as one text: they are filled again only when it changes,
// since they may hold what the operator is typing.
/** @param {PanelState} p */
const shownKey = (p) => {
  const { x, y, z, line } = p.machine;
  return [x, y, z, line, p.offer && Object.values(p.offer), Boolean(p.run)].join();
};

// The point the readout shows, as one text: it follows the written position during a move.
/** @param {PanelState} p */
const readoutKey = (p) => Object.values(readoutPoint(p)).join();

/** @param {import('./panel_model.js').PanelModel} model */
export function createPositionView(model) {
  // The position table and every label that names the work unit.
  /** @param {PanelState} p */
  function renderReadout(p) {
    const u = unitOf(p);
    const scale = axisScale(p.settings);
    const at = readoutPoint(p);
    for (const axis of /** @type {Axis[]} */ (['x', 'y', 'z'])) {
      $(`pos-${axis}-work`).textContent = workText(at[axis], p.settings[workKey(axis)], scale[axis], u);
      $(`pos-${axis}-machine`).textContent = unitDistance(p, at[axis], axis);
      $(`pos-${axis}-steps`).textContent = String(at[axis]);
    }
    document.querySelectorAll('.work-unit').forEach((label) => (label.textContent = unitLabel(u)));
    $('goto-unit-work').textContent = `work ${unitLabel(u)}`;
  }

  // The position and line, and (but while a run goes on) the point Set position offers.
  /** @param {PanelState} p */
  function renderPosition(p) {
    renderReadout(p);
    $('line-counter').textContent = String(p.machine.line);
    if (!p.run) {
      const point = p.offer || p.machine;
      inputById('set-x').value = String(point.x);
      inputById('set-y').value = String(point.y);
      inputById('set-z').value = String(point.z);
    }
  }

  /** @param {Settings} settings */
  function renderSettings(settings) {
    const axes = axisScale(settings);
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

  /** @param {PanelState} p @param {PanelState} [before] */
  function render(p, before) {
    if (!before || p.settings !== before.settings) renderSettings(p.settings);
    if (!before || p.settings !== before.settings || shownKey(p) !== shownKey(before)) renderPosition(p);
    else if (p.program.units !== before.program.units || readoutKey(p) !== readoutKey(before)) renderReadout(p);
  }

  // Set position's fields show the position again: after the position was set.
  const renderSetPosition = () => renderPosition(model.get());

  render(model.get());
  model.subscribe(render);
  return { renderSetPosition };
}
