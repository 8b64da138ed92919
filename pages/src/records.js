// @ts-check
// The pages' records by name, for JSDoc types: the state answer, the setup, the checked
// program, its plan and the run, and the panel model's record. Types only: nothing runs here.

/** @typedef {import('./state_watch.js').State} State */
/** @typedef {import('./state_watch.js').Seen} Seen */
/** @typedef {import('./program_setup.js').Setup} Setup */
/** @typedef {import('./settings.js').Settings} Settings */
/** @typedef {import('./machine_state.js').MachineState} MachineState */
/** @typedef {import('./limits.js').Point} Point */
/** @typedef {import('./work_units.js').Unit} Unit */
/** @typedef {'x' | 'y' | 'z'} Axis */

/** The G-code reader's records, as it declares them. */
/** @typedef {import('./gcode.js').Move} Move */
/** @typedef {import('./gcode.js').Action} Action */
/** @typedef {import('./gcode.js').Program} ParsedProgram */
/** @typedef {import('./gcode/record.js').RefusedLine} RefusedLine */
/** @typedef {import('./gcode/record.js').Ignored} IgnoredWord */
/** @typedef {import('./gcode/record.js').Message} Message */
/**
 * The estimate's totals of a program or of what a run has left: steps, step delays and dwells
 * (ms), requests, outputs and pauses.
 * @typedef {{ steps: number, delayMs: number, dwellMs: number, requests: number, outputs: number,
 *   pauses: number }} Totals
 */
/**
 * A checked program: what the reader made, checked against the travel limits from the point it
 * was checked at (anchor); runnable when nothing is refused or outside and something runs;
 * lastRunMs how long its last run took.
 * @typedef {ParsedProgram & { violations: { line: number, problems: string[] }[], limitHint: string, steps: number, totals: Totals,
 *   runnable: boolean, anchor: Point, lastRunMs?: number }} Program
 */
/**
 * What every request of a run carries: line its G-code line (0 for a jog or a go-to); target
 * where the machine stands once it is done; part of parts, when one move or dwell takes several
 * requests; leadIn for the requests that bring a run from a line to where that line starts;
 * linesDone and movesDone how far the program has come once it is done; messages the
 * "(MSG, ...)" comments it reaches; describe the words that name it in the log.
 * @typedef {{ line: number, target: Point, part: number, parts: number, leadIn: boolean,
 *   linesDone: number, movesDone: number, messages?: Message[], messagesShown?: boolean,
 *   describe?: string }} JobFields
 */
/**
 * One request of a run, as plan.js makes it: a move's stretch (steps, delayMs after each), a
 * dwell (ms), an output (value, group, word) or a pause (text), which sends nothing.
 * @typedef {(JobFields & { kind: 'move', steps: number, delayMs: number })
 *   | (JobFields & { kind: 'dwell', ms: number })
 *   | (JobFields & { kind: 'output', value: number, group: string, word: string })
 *   | (JobFields & { kind: 'pause', text: string })} Job
 */
/** The requests of a program run from a line: the jobs, how many, their totals. @typedef {{ jobs: Generator<Job, void>, count: number, totals: Totals }} Plan */
/**
 * The run in progress, as the views see it. kind 'program' or 'move'; count the requests it
 * makes, answered how many are; left the totals of its estimate still ahead (programs only);
 * tick counts its seconds.
 * @typedef {{ kind: 'program' | 'move', count: number, label: string, startedAt: number,
 *   answered: number, paused: boolean, stopping: boolean, left: Totals | null, tick: number }} RunView
 */

/** The Ready light: 'unknown' before the first ask. @typedef {{ state: 'unknown' | 'ready' | 'odd' | 'offline' | 'busy', text: string }} Light */
/** @typedef {{ text: string, setPosition: boolean }} Alert */
/** The checked program as the controls see it. @typedef {{ checking: boolean, runnable: boolean, units: Unit | null }} ProgramView */
/**
 * The operator's choices: the port name typed (null: never typed, the window's is used), the
 * jog's step size, whether the arrow keys jog.
 * @typedef {{ portName: string | null, jogSize: number, keyboardJog: boolean }} Choices
 */
/**
 * The panel model's record. answer: the latest state answer while the program answers (null
 * when it does not), with whether a move from another client runs and whether the registers lag;
 * setup: the settings as last read from the program; settings: those the panel works with (a
 * run keeps its own: settingsWaiting came meanwhile); offer: what Set position offers;
 * keptOffered: the point the program saved of its last run has been offered in this page load.
 * @typedef {{
 *   answer: { state: State, foreign: boolean, lagging: boolean } | null,
 *   light: Light,
 *   machine: MachineState,
 *   offer: Point | null,
 *   keptOffered: boolean,
 *   run: RunView | null,
 *   setup: Settings | null,
 *   settings: Settings,
 *   settingsWaiting: Settings | null,
 *   program: ProgramView,
 *   choices: Choices,
 *   holding: boolean,
 *   alert: Alert,
 * }} PanelState
 */

export {};
