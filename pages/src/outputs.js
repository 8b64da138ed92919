// @ts-check
// Which parallel-port value each program word writes, from the settings. The port takes one
// value at a time (the "?a" routes write 1, 2 or 0), so an output is a value, and "off" is the
// value mapped to the group's off word, or 0 (all off) when only its on word is mapped.
/**
 * The settings that map a program word to an output.
 * @typedef {'outSpindleOn' | 'outSpindleOff' | 'outCoolantOn' | 'outCoolantOff' | 'outZDown' | 'outZUp'} OutputName
 */
/** @type {Readonly<Record<'spindle' | 'coolant' | 'z', { on: OutputName, off: OutputName, words: string }>>} */
const GROUPS = Object.freeze({
  spindle: { on: 'outSpindleOn', off: 'outSpindleOff', words: 'M3/M4 and M5' },
  coolant: { on: 'outCoolantOn', off: 'outCoolantOff', words: 'M7/M8 and M9' },
  z: { on: 'outZDown', off: 'outZUp', words: 'Z below / above the set height' },
});

// The port value of a setting ('1', '2', '0' or 'none'), or null for none.
/** @param {import('./settings.js').Settings} settings @param {OutputName} key @returns {number | null} */
function outputValue(settings, key) {
  const choice = settings[key];
  return choice === 'none' ? null : Number(choice);
}

// Z only means something to this machine when it switches an output: it is never stepped.
/** @param {import('./settings.js').Settings} settings */
function zMapped(settings) {
  return outputValue(settings, 'outZDown') !== null || outputValue(settings, 'outZUp') !== null;
}

// The values that switch every mapped group off, each once, as Stop and the program end send
// them.
/** @param {import('./settings.js').Settings} settings @returns {number[]} */
function offValues(settings) {
  /** @type {number[]} */
  const values = [];
  for (const group of Object.values(GROUPS)) {
    const on = outputValue(settings, group.on);
    const off = outputValue(settings, group.off);
    const value = off !== null ? off : on !== null ? 0 : null;
    if (value !== null && !values.includes(value)) values.push(value);
  }
  return values;
}

export { GROUPS as OUTPUT_GROUPS, outputValue, zMapped, offValues };
