// @ts-check
// The machine's settings: machine scale, travel limits, pacing, stretch length, arcs, dwell units,
// the outputs programs switch, laser mode, the home point, the work zero and the unit work
// coordinates are shown in; checked, and turned into and out of the entries of the program's
// setup store, which keeps them for every browser.
// Shared by the panel and the settings page; pure apart from the storage handed in.

import { MAX_COORDINATE, MAX_STEP_DELAY_MS } from './constants.js';

// Where the pages kept the settings before the program did; read once, to offer moving them.
const SETTINGS_KEY = 'redoVelto.settings';
const OUTPUT_CHOICES = ['none', '1', '2', '0'];

/**
 * The settings, as DEFAULTS lists them.
 * @typedef {{ stepsPerMm: number, stepsPerMmY: number | null, stepsPerMmZ: number | null,
 *   stepDelayMs: number, limitX: number, limitY: number, limitZ: number, stretchSteps: number,
 *   arcToleranceMm: number, dwellUnit: string, outSpindleOn: string, outSpindleOff: string,
 *   outCoolantOn: string, outCoolantOff: string, outZDown: string, outZUp: string,
 *   zOutputBelowMm: number, laserMode: string, homeX: number, homeY: number, homeZ: number, workX: number,
 *   workY: number, workZ: number, workUnits: string }} Settings
 */
/** @type {Readonly<Settings>} */
const DEFAULTS = Object.freeze({
  stepsPerMm: 100, // steps per millimetre on X
  stepsPerMmY: null, // on Y and Z; null: the same as X
  stepsPerMmZ: null,
  stepDelayMs: 5, // ms after each step for jogs, go-to, G0 and G1 before any F
  limitX: 20000, // steps; X travels from 0 to limitX
  limitY: 20000, // steps
  limitZ: 10000, // steps
  stretchSteps: 50, // most steps (X + Y) that one motion request carries
  arcToleranceMm: 0.01, // how far an arc's chords may stray from it (never more than half a step)
  dwellUnit: 's', // what G4 P counts: seconds, or milliseconds as some posts write it
  // The parallel-port value ('1', '2' or '0', see the "?a" routes) each program word writes, or
  // 'none'. zDown and zUp: a laser or pen switched by Z going below zOutputBelowMm (work mm).
  outSpindleOn: 'none', // M3, M4
  outSpindleOff: 'none', // M5
  outCoolantOn: 'none', // M7, M8
  outCoolantOff: 'none', // M9
  outZDown: 'none',
  outZUp: 'none',
  zOutputBelowMm: 0,
  laserMode: 'off', // 'on': the output M3/M4 switches is treated as a laser's, as grbl does
  homeX: 0, // machine steps: where G28 and G30 end
  homeY: 0,
  homeZ: 0,
  workX: 0, // machine steps of the work zero: programs run from here
  workY: 0,
  workZ: 0,
  // The unit of the work coordinates the panel shows and Go to takes: 'mm', 'inch', or
  // 'program' for the one the checked program's G20/G21 leaves in force.
  workUnits: 'program',
});

/** @typedef {keyof Settings} SettingName */
/** A setting's value as a record of any setting holds it. @typedef {string | number | null} SettingValue */
/**
 * A field's rule: its label for messages and its accepted range, or its choices.
 * @typedef {{ label: string, choices: string[] }
 *   | { label: string, min: number, max: number, integer: boolean, optional?: boolean }} FieldRule
 */

// Each field: its label for messages and its accepted range.
/** @type {Readonly<Record<SettingName, FieldRule>>} */
const FIELDS = {
  stepsPerMm: { label: 'Steps per mm', min: 0.001, max: 100000, integer: false },
  stepsPerMmY: { label: 'Y steps per mm', min: 0.001, max: 100000, integer: false, optional: true },
  stepsPerMmZ: { label: 'Z steps per mm', min: 0.001, max: 100000, integer: false, optional: true },
  stepDelayMs: { label: 'Step delay', min: 0, max: MAX_STEP_DELAY_MS, integer: true },
  limitX: { label: 'X limit', min: 0, max: MAX_COORDINATE, integer: true },
  limitY: { label: 'Y limit', min: 0, max: MAX_COORDINATE, integer: true },
  limitZ: { label: 'Z limit', min: 0, max: MAX_COORDINATE, integer: true },
  // A diagonal stretch needs at least one X and one Y step.
  stretchSteps: { label: 'Steps per request', min: 2, max: 100000, integer: true },
  arcToleranceMm: { label: 'Arc tolerance', min: 0.0001, max: 1, integer: false },
  dwellUnit: { label: 'G4 P unit', choices: ['s', 'ms'] },
  outSpindleOn: { label: 'M3/M4 output', choices: OUTPUT_CHOICES },
  outSpindleOff: { label: 'M5 output', choices: OUTPUT_CHOICES },
  outCoolantOn: { label: 'M7/M8 output', choices: OUTPUT_CHOICES },
  outCoolantOff: { label: 'M9 output', choices: OUTPUT_CHOICES },
  outZDown: { label: 'Z below output', choices: OUTPUT_CHOICES },
  outZUp: { label: 'Z above output', choices: OUTPUT_CHOICES },
  zOutputBelowMm: { label: 'Z output height', min: -100000, max: 100000, integer: false },
  laserMode: { label: 'Laser mode', choices: ['off', 'on'] },
  homeX: { label: 'Home X', min: 0, max: MAX_COORDINATE, integer: true },
  homeY: { label: 'Home Y', min: 0, max: MAX_COORDINATE, integer: true },
  homeZ: { label: 'Home Z', min: 0, max: MAX_COORDINATE, integer: true },
  workX: { label: 'Work zero X', min: 0, max: MAX_COORDINATE, integer: true },
  workY: { label: 'Work zero Y', min: 0, max: MAX_COORDINATE, integer: true },
  workZ: { label: 'Work zero Z', min: 0, max: MAX_COORDINATE, integer: true },
  workUnits: { label: 'Work units', choices: ['program', 'mm', 'inch'] },
};

/** Every setting's name, in the order the settings are listed. */
const SETTING_NAMES = /** @type {SettingName[]} */ (Object.keys(FIELDS));

/** @param {string} name @returns {name is SettingName} */
const isSettingName = (name) => Object.hasOwn(FIELDS, name);

// A setting's label, or the key as it is for one the pages do not know.
/** @param {string} name */
const labelOf = (name) => (isSettingName(name) ? FIELDS[name].label : name);

// Checks a candidate settings object. Returns { settings, errors }: settings holds every valid
// field of the candidate and the default for the rest; errors names each refused field.
/**
 * @param {Record<string, unknown> | null | undefined} candidate a value or its text by name
 * @returns {{ settings: Settings, errors: string[] }}
 */
function validateSettings(candidate) {
  /** @type {Record<SettingName, SettingValue>} */
  const settings = { ...DEFAULTS };
  const errors = [];
  for (const name of SETTING_NAMES) {
    const rule = FIELDS[name];
    if (!candidate || candidate[name] === undefined) continue;
    if ('choices' in rule) {
      const choice = String(candidate[name]);
      if (rule.choices.includes(choice)) settings[name] = choice;
      else errors.push(`${rule.label}: "${choice}" is not one of ${rule.choices.join(', ')}`);
      continue;
    }
    const text = String(candidate[name]).trim();
    if (rule.optional && (candidate[name] === null || text === '')) {
      settings[name] = null;
      continue;
    }
    const value = Number(candidate[name]);
    if (text === '' || !Number.isFinite(value)) {
      errors.push(`${rule.label}: "${candidate[name]}" is not a number`);
    } else if (rule.integer && !Number.isInteger(value)) {
      errors.push(`${rule.label}: ${value} is not a whole number`);
    } else if (value < rule.min || value > rule.max) {
      errors.push(`${rule.label}: ${value} is outside ${rule.min} to ${rule.max}`);
    } else {
      settings[name] = value;
    }
  }
  // Each value was taken by its field's rule: a choice's text or a number (null where optional),
  // as Settings has it.
  return { settings: /** @type {Settings} */ (settings), errors };
}

// Steps per mm of each axis: { x, y, z }.
/** @param {Settings} settings @returns {{ x: number, y: number, z: number }} */
function axisScale(settings) {
  const x = settings.stepsPerMm;
  /** @param {number | null} value */
  const own = (value) => (value === null ? x : value);
  return { x, y: own(settings.stepsPerMmY), z: own(settings.stepsPerMmZ) };
}

// A setting as the program's store holds it: its text; '' (no key) for an optional one left
// empty.
/** @param {SettingValue} value */
const entryValue = (value) => (value === null ? '' : String(value));

// The settings the program's entries give, as validateSettings: { settings, errors }. A key the
// store does not hold is the default.
/** @param {Record<string, string>} entries */
function settingsFromEntries(entries) {
  /** @type {Record<string, string>} */
  const candidate = {};
  for (const name of SETTING_NAMES) {
    if (Object.hasOwn(entries, name)) candidate[name] = entries[name];
  }
  return validateSettings(candidate);
}

// The writes that make the program's entries hold `settings`: [key, value] for each setting
// whose text differs from what the store holds for it (the default's, for a key it does not
// hold). Defaults never written stay unwritten; '' removes a key.
/**
 * @param {Record<string, string>} entries
 * @param {Record<SettingName, SettingValue>} settings
 * @returns {[string, string][]}
 */
function changedEntries(entries, settings) {
  /** @type {[string, string][]} */
  const writes = [];
  for (const name of SETTING_NAMES) {
    const held = Object.hasOwn(entries, name) ? entries[name] : entryValue(DEFAULTS[name]);
    const wanted = entryValue(settings[name]);
    if (wanted !== held) writes.push([name, wanted]);
  }
  return writes;
}

// The settings the pages kept in this browser before the program kept them: each one kept and
// valid, by name (nothing else: a setting it never kept is not taken for a default), or null
// when it kept none or its copy is damaged.
/** @param {Pick<Storage, 'getItem'>} storage @returns {Partial<Settings> | null} */
function loadSettings(storage) {
  let stored;
  try {
    stored = JSON.parse(storage.getItem(SETTINGS_KEY) || 'null');
  } catch {
    return null; // damaged: as if none
  }
  if (!stored || typeof stored !== 'object') return null;
  /** @type {Partial<Record<SettingName, SettingValue>>} */
  const kept = {};
  for (const name of SETTING_NAMES) {
    if (!Object.hasOwn(stored, name)) continue;
    const { settings, errors } = validateSettings({ [name]: stored[name] });
    if (!errors.length) kept[name] = settings[name];
  }
  // Each one checked by its field's rule, as Settings has it.
  return Object.keys(kept).length ? /** @type {Partial<Settings>} */ (kept) : null;
}

export {
  SETTINGS_KEY,
  OUTPUT_CHOICES,
  DEFAULTS,
  FIELDS,
  SETTING_NAMES,
  isSettingName,
  labelOf,
  validateSettings,
  axisScale,
  entryValue,
  settingsFromEntries,
  changedEntries,
  loadSettings,
};
