// The panel's settings as kept in localStorage: machine scale, travel limits, pacing, stretch
// length. Shared by the panel and the settings page; pure apart from the storage handed in.
(function (exports) {
  'use strict';

  // The program refuses a move whose X or Y delta is 2^31 or more, so no coordinate may reach it.
  const MAX_COORDINATE = 2 ** 31 - 1; // steps
  // The program caps every pause at 10,000 ms; a larger step delay would only mislead.
  const MAX_STEP_DELAY_MS = 10000;
  const SETTINGS_KEY = 'redoVelto.settings';

  const DEFAULTS = Object.freeze({
    stepsPerMm: 100, // steps per millimetre, the same on X, Y and Z
    stepDelayMs: 5, // ms after each step for jogs, go-to, G0 and G1 before any F
    limitX: 20000, // steps; X travels from 0 to limitX
    limitY: 20000, // steps
    limitZ: 10000, // steps
    stretchSteps: 50, // most steps (X + Y) that one motion request carries
  });

  // Each field: its label for messages and its accepted range.
  const FIELDS = {
    stepsPerMm: { label: 'Steps per mm', min: 0.001, max: 100000, integer: false },
    stepDelayMs: { label: 'Step delay', min: 0, max: MAX_STEP_DELAY_MS, integer: true },
    limitX: { label: 'X limit', min: 0, max: MAX_COORDINATE, integer: true },
    limitY: { label: 'Y limit', min: 0, max: MAX_COORDINATE, integer: true },
    limitZ: { label: 'Z limit', min: 0, max: MAX_COORDINATE, integer: true },
    // A diagonal stretch needs at least one X and one Y step.
    stretchSteps: { label: 'Steps per request', min: 2, max: 100000, integer: true },
  };

  // Checks a candidate settings object. Returns { settings, errors }: settings holds every valid
  // field of the candidate and the default for the rest; errors names each refused field.
  function validateSettings(candidate) {
    const settings = { ...DEFAULTS };
    const errors = [];
    for (const [name, rule] of Object.entries(FIELDS)) {
      if (!candidate || candidate[name] === undefined) continue;
      const value = Number(candidate[name]);
      const text = String(candidate[name]).trim();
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
    return { settings, errors };
  }

  // The stored settings; defaults for anything missing or damaged.
  function loadSettings(storage) {
    let stored = null;
    try {
      stored = JSON.parse(storage.getItem(SETTINGS_KEY) || 'null');
    } catch (e) {
      stored = null;
    }
    return validateSettings(stored).settings;
  }

  // Stores the candidate when every field is valid; returns the errors (empty when stored).
  function saveSettings(storage, candidate) {
    const { settings, errors } = validateSettings(candidate);
    if (errors.length === 0) storage.setItem(SETTINGS_KEY, JSON.stringify(settings));
    return errors;
  }

  Object.assign(exports, {
    MAX_COORDINATE,
    MAX_STEP_DELAY_MS,
    SETTINGS_KEY,
    DEFAULTS,
    FIELDS,
    validateSettings,
    loadSettings,
    saveSettings,
  });
})(typeof module === 'object' ? module.exports : (globalThis.RV = globalThis.RV || {}));
