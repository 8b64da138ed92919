// @ts-check
// What the panel's views show, as pure functions of its model: which controls may be used and
// what the lines above them say, what the alert asks for, and how a state answer changes the
// machine as the panel knows it (what the program keeps across a restart: kept_position.js). No DOM, no storage: each is tested in node.

import { confirmedByProgram, keptOffer, keptPositionText } from './kept_position.js';
import { agrees, lagText, moveBlocker } from './state_watch.js';
import { motionGuard } from './window_link.js';

/** @typedef {import('./records.js').PanelState} PanelState */
/** @typedef {import('./records.js').MachineState} MachineState */
/** @typedef {import('./records.js').Point} Point */
/** @typedef {import('./records.js').State} State */
/** @typedef {import('./records.js').Alert} Alert */

/**
 * What the controls show. guard: the line that says why motion is off, with the one tap that
 * mends it (null: none); warning: why moves wait ('' when they need not), shown unless the
 * alert or the foreign move's line says it already; disabled and hidden: each control's state.
 * @typedef {{
 *   guard: { text: string, fixLabel: string, fixAction: string } | null,
 *   warning: string, warningHidden: boolean, canMove: boolean,
 *   disabled: { jog: boolean, goto: boolean, gotoZero: boolean, setPosition: boolean, check: boolean,
 *     run: boolean, zero: boolean, programFile: boolean, pause: boolean, stop: boolean },
 *   hidden: { pause: boolean, resume: boolean },
 *   dryRun: string,
 * }} ControlsView
 */

/**
 * Motion controls are usable only when nothing is running, the program answers, its link is
 * open, the position is trusted and the program's state answer agrees. The link and the answer
 * come first, with the one tap that mends them.
 * @param {PanelState} p
 * @returns {ControlsView}
 */
export function controlsView(p) {
  const active = p.run;
  const idle = !active;
  const state = p.answer ? p.answer.state : null;
  const { machine } = p;
  const found = motionGuard(state, (p.choices.portName ?? '').trim());
  const guard = found && {
    text: `Jog, go-to and Run are off. ${found.reason}`,
    fixLabel: found.fix.label,
    fixAction: found.fix.action,
  };
  const blocker = idle && machine.confirmed && !found ? moveBlocker(state, machine, machine.startId) : '';
  const said = Boolean(p.alert.text) || Boolean(p.answer && p.answer.foreign);
  const canMove = idle && machine.confirmed && !found && !blocker;
  return {
    guard,
    warning: blocker ? `Moves wait: ${blocker}` : '',
    warningHidden: !blocker || said,
    canMove,
    disabled: {
      jog: !canMove,
      goto: !canMove,
      gotoZero: !canMove,
      setPosition: !idle,
      check: !idle || p.program.checking,
      run: !(canMove && p.program.runnable && !p.program.checking),
      zero: !idle,
      programFile: !idle,
      pause: !active || active.stopping,
      // Stop ends any browser's move in the program (and the moves held behind it), so it is
      // offered whenever one runs or waits, not only for this page's own run.
      stop: active ? active.stopping : !(state && (state.move.running || state.held > 0)),
    },
    hidden: { pause: Boolean(active && active.paused), resume: !(active && active.paused) },
    dryRun: dryRunText(state),
  };
}

/**
 * The plain line while a move runs with the link closed: its boxes come, no motor moves. '' else.
 * @param {State | null} state
 */
export function dryRunText(state) {
  return state && state.move.running && !state.linkOpen ? 'dry run: the link is closed, no byte is written' : '';
}

/**
 * What the alert shows: its text (hidden when empty) and whether it carries the button to Set
 * position.
 * @param {Alert} alert
 */
export function alertView(alert) {
  return { text: alert.text, hidden: !alert.text, setPositionHidden: !alert.setPosition };
}

/**
 * The alert a page load starts with: none once the position is confirmed (or while a run goes on).
 * @param {MachineState} machine @param {boolean} running
 * @returns {Alert | null}
 */
export function confirmationAlert(machine, running) {
  if (machine.confirmed || running) return null;
  return {
    text:
      'Moves are blocked until the panel knows where the machine stands. Check the machine, ' +
      'enter its position under "Set position" and send it.',
    setPosition: true,
  };
}

/**
 * Where the readout says the machine stands: X and Y where the bytes written have put it, Z
 * (never stepped) and the line as the panel knows them. While a move runs, this browser's or
 * another client's, the registers already name its target and the written position follows its
 * steps; once none runs they agree, unless steps were shown with no byte written (the link
 * closed, or the device did not take them): the machine stands where the written ones put it.
 * Otherwise the panel's own position, which an answered request of its run moves at once, before
 * the next answer; and with no answer, the last one known.
 * @param {PanelState} p
 * @returns {Point}
 */
export function readoutPoint(p) {
  const { x, y, z } = p.machine;
  const state = p.answer && p.answer.state;
  if (!state) return { x, y, z };
  const moving = state.move.running || state.held > 0;
  return moving || !agrees(state) ? { x: state.written.x, y: state.written.y, z } : { x, y, z };
}

/**
 * A state answer taken into the machine as the panel knows it. While no run goes on, the
 * position and line are the program's, so every browser shows the same. A new start id undoes
 * the confirmation, once per restart, and offers the point the program saved of its last run
 * (keptOffer: the same in every browser, never this browser's own copy); so does the first
 * answer of a page load that knows no confirmation under any start (`keptOffered` false). A Set
 * position the program has taken since its start, from any browser, confirms the position here
 * too (confirmedByProgram). A lag between registers and written position offers the written
 * one. note: for the log, alert: the alert to show (null: the alert stays).
 * @param {{ machine: MachineState, offer: Point | null, keptOffered: boolean, running: boolean }} now
 * @param {State} state
 * @param {{ kind: string, text: string }[]} events
 * @returns {{ machine: MachineState, offer: Point | null, keptOffered: boolean, alert: Alert | null, note: string | null }}
 */
export function machineAfterAnswer({ machine, offer, keptOffered, running }, state, events) {
  const r = state.registers;
  const next = {
    ...machine,
    ...(running ? {} : { x: r.x, y: r.y, z: r.z, line: r.line }),
    seen: { startId: state.startId, x: state.written.x, y: state.written.y, z: r.z },
  };
  /** @type {ReturnType<typeof machineAfterAnswer>} */
  let after = { machine: next, offer, keptOffered, alert: null, note: null };
  if (machine.startId !== null && machine.startId !== state.startId) {
    after = {
      machine: { ...next, confirmed: false, startId: null },
      offer: keptOffer(state),
      keptOffered: true,
      alert: { text: `The program was restarted: its registers are back at 0. ${keptPositionText(state)}`, setPosition: true },
      note: events.some((e) => e.kind === 'restart') ? null : 'program restarted since the position was confirmed',
    };
  } else if (!running && !agrees(state) && events.some((e) => e.kind === 'lag')) {
    after = {
      ...after,
      offer: { x: state.written.x, y: state.written.y, z: r.z },
      alert: {
        text: `${lagText(state)} Moves are blocked until you confirm where the machine stands: Set position holds the written position.`,
        setPosition: true,
      },
    };
  }
  if (running) return after;
  if (confirmedByProgram(state, after.machine)) {
    // Set position from another browser: the program's confirmation serves this one too.
    const note = 'position confirmed: the program has taken a Set position since it started';
    return {
      machine: { ...after.machine, confirmed: true, startId: state.startId },
      offer: null,
      keptOffered: true,
      alert: { text: '', setPosition: false },
      note: after.note ? `${after.note}; ${note}` : note,
    };
  }
  if (!after.keptOffered && !after.machine.confirmed && after.machine.startId === null) {
    return { ...after, keptOffered: true, offer: keptOffer(state), alert: { text: keptPositionText(state), setPosition: true } };
  }
  return after;
}
