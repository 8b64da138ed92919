// @ts-check
// Work coordinates as the operator reads and types them: millimetres or inches from the work
// zero, which is held in machine steps. The unit is the setting's, or, when the setting follows
// the program, the one the checked program's G20/G21 leaves in force (mm before any program, as
// G21 is the default).

const MM_PER_INCH = 25.4;

/** @typedef {'mm' | 'inch'} Unit */

/**
 * The unit work coordinates are shown and typed in. setting: 'program', 'mm' or 'inch';
 * programUnit: the checked program's, or null when none was checked.
 * @param {string} setting
 * @param {Unit | null} programUnit
 * @returns {Unit}
 */
function workUnit(setting, programUnit) {
  if (setting === 'mm' || setting === 'inch') return setting;
  return programUnit || 'mm';
}

/** How a unit is written after a number. @param {Unit} unit */
const unitLabel = (unit) => (unit === 'inch' ? 'in' : 'mm');

/**
 * A distance in steps as a number of the unit.
 * @param {number} steps @param {number} stepsPerMm @param {Unit} unit
 */
function stepsToUnit(steps, stepsPerMm, unit) {
  const mm = steps / stepsPerMm;
  return unit === 'inch' ? mm / MM_PER_INCH : mm;
}

/**
 * A number of the unit as the readout shows it: 3 decimals of a mm, 4 of an inch, trailing
 * zeros dropped, never "-0".
 * @param {number} value @param {Unit} unit
 */
function unitText(value, unit) {
  const text = value.toFixed(unit === 'inch' ? 4 : 3).replace(/\.?0+$/, '');
  return text === '-0' ? '0' : text;
}

/**
 * The work coordinate of a machine position, as the readout shows it.
 * @param {number} steps machine steps @param {number} zeroSteps the work zero's machine steps
 * @param {number} stepsPerMm @param {Unit} unit
 */
function workText(steps, zeroSteps, stepsPerMm, unit) {
  return unitText(stepsToUnit(steps - zeroSteps, stepsPerMm, unit), unit);
}

/**
 * The machine step a work coordinate names: the work zero plus the distance, to the nearest
 * step.
 * @param {number} value work coordinate in the unit @param {number} zeroSteps
 * @param {number} stepsPerMm @param {Unit} unit
 */
function workToSteps(value, zeroSteps, stepsPerMm, unit) {
  const mm = unit === 'inch' ? value * MM_PER_INCH : value;
  return zeroSteps + Math.round(mm * stepsPerMm) + 0;
}

export { MM_PER_INCH, workUnit, unitLabel, stepsToUnit, unitText, workText, workToSteps };
