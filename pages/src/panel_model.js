// @ts-check
// The panel's model: the one record every page view renders from, and the only functions that
// change it. It holds the machine as the panel knows it (the latest state answer, the position
// and whether the operator confirmed it, what Set position offers, the run in progress), the
// setup as read from the program and the settings the panel works with, the checked program as
// far as the controls go, the operator's choices, and the alert. The machine record is kept in
// localStorage on every change, so the next page load starts from it.

import { saveMachineState, loadMachineState } from './machine_state.js';
import { DEFAULTS } from './settings.js';
import { machineAfterAnswer } from './panel_rules.js';
import { createStore } from './store.js';

/** @typedef {import('./records.js').PanelState} PanelState */
/** @typedef {import('./records.js').RunView} RunView */
/** @typedef {import('./records.js').Settings} Settings */
/** @typedef {import('./records.js').State} State */
/** @typedef {import('./records.js').Point} Point */

/**
 * storage: where the machine record is kept; keepsMachine: whether this page keeps it there (the
 * panel does; a page that moves nothing only reads it); log(kind, text) adds to the page's log.
 * @param {{ storage: Storage, keepsMachine?: boolean, log?: import('./log_view.js').AddLog }} parts
 */
export function createPanelModel({ storage, keepsMachine = true, log = () => {} }) {
  const machine = loadMachineState(storage);
  /** @type {PanelState} */
  const initial = {
    answer: null,
    light: { state: 'unknown', text: '' },
    machine,
    offer: null,
    keptOffered: false,
    run: null,
    setup: null,
    settings: { ...DEFAULTS },
    settingsWaiting: null,
    program: { checking: false, runnable: false, units: null },
    choices: { portName: null, jogSize: 10, keyboardJog: false },
    holding: false,
    alert: { text: '', setPosition: false },
  };
  const store = createStore(initial);
  const get = store.get;

  /** @param {Partial<PanelState>} patch */
  function set(patch) {
    if (patch.machine && keepsMachine) saveMachineState(storage, patch.machine);
    store.set(patch);
  }

  /** @param {Partial<import('./records.js').MachineState>} patch */
  const changeMachine = (patch) => set({ machine: { ...get().machine, ...patch } });

  // The change that makes `fresh` the settings the panel works with; the same settings again keep
  // the record the views hold.
  /** @param {Settings} fresh @returns {Partial<PanelState>} */
  function settingsApplied(fresh) {
    const held = get().settings;
    const same = /** @type {(keyof Settings)[]} */ (Object.keys(fresh)).every((name) => fresh[name] === held[name]);
    return same ? { settingsWaiting: null } : { settings: { ...held, ...fresh }, settingsWaiting: null };
  }

  return {
    get,
    subscribe: store.subscribe,

    // The state answer.
    /**
     * An answer, with what changed since the one before. While no run goes on, the position
     * every browser shows is the program's; a restart or a lag undoes the confirmation, and the
     * program's own Set position, from any browser, confirms it (see machineAfterAnswer).
     * @param {import('./state_watch.js').Seen} seen
     * @param {{ kind: string, text: string }[]} events
     */
    takeAnswer(seen, events) {
      const p = get();
      const now = { machine: p.machine, offer: p.offer, keptOffered: p.keptOffered, running: Boolean(p.run) };
      const after = machineAfterAnswer(now, seen.state, events);
      if (after.note) log('-', after.note);
      const answer = { state: seen.state, foreign: seen.foreign, lagging: seen.lagging };
      set({ answer, machine: after.machine, offer: after.offer, keptOffered: after.keptOffered, ...(after.alert ? { alert: after.alert } : {}) });
    },
    // The program did not answer: nothing it said before is current.
    noAnswer: () => set({ answer: null }),
    /** @param {import('./records.js').Light} light */
    setLight: (light) => set({ light }),

    // The machine.
    /** The machine stands at `point` (an answered move's target). @param {Point} point */
    moveMachine: (point) => changeMachine({ x: point.x, y: point.y, z: point.z }),
    /** @param {number} line the G-code line of the request being sent */
    setLine: (line) => changeMachine({ line }),
    // The machine may not be where the panel thinks: moves wait for Set position.
    unconfirm: () => changeMachine({ confirmed: false }),
    /**
     * The operator told the program where the machine stands, under the program's start id now:
     * a later restart undoes it. Nothing is offered any more.
     * @param {Point} point @param {string} startId
     */
    confirmPosition: (point, startId) =>
      set({ machine: { ...get().machine, x: point.x, y: point.y, z: point.z, confirmed: true, startId }, offer: null }),
    /** Set position offers the written position: where the motor steps took the machine. @param {State} state */
    offerWritten: (state) => set({ offer: { x: state.written.x, y: state.written.y, z: state.registers.z } }),

    // The run.
    /** @param {RunView} run */
    startRun: (run) => set({ run }),
    /** @param {Partial<RunView>} patch */
    updateRun(patch) {
      const run = get().run;
      if (run) set({ run: { ...run, ...patch } });
    },
    endRun: () => set({ run: null }),

    // The setup.
    /**
     * The settings the program holds, as just read. A run keeps the settings it was planned
     * with: a change made meanwhile (by another browser) applies once it has ended.
     * @param {Settings} fresh
     */
    takeSetup(fresh) {
      set({ setup: fresh, ...(get().run ? { settingsWaiting: fresh } : settingsApplied(fresh)) });
    },
    // After a run: the settings that came while it ran.
    applyWaitingSettings() {
      const waiting = get().settingsWaiting;
      if (waiting) set(settingsApplied(waiting));
    },

    // The checked program, as far as the controls go.
    /** @param {Partial<import('./records.js').ProgramView>} patch */
    setProgram: (patch) => set({ program: { ...get().program, ...patch } }),

    // The operator's choices and the hold.
    /** @param {Partial<import('./records.js').Choices>} patch */
    choose: (patch) => set({ choices: { ...get().choices, ...patch } }),
    /** @param {boolean} holding */
    setHolding: (holding) => set({ holding }),

    /**
     * The alert, or none for ''. setPosition: the alert asks for Set position, so it carries the
     * button that brings the form into view (on a phone it is screens further down).
     * @param {string} text
     * @param {{ setPosition?: boolean }} [options]
     */
    showAlert: (text, { setPosition = false } = {}) => set({ alert: { text, setPosition } }),
  };
}

/** @typedef {ReturnType<typeof createPanelModel>} PanelModel */
