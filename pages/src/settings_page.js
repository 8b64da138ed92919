// @ts-check
// The settings form of the settings and help page: filled with the settings the program holds,
// filled again when a state answer shows another browser changed them (unless the operator is
// editing), and saved to the program, only the settings the operator changed. The page keeps
// the panel's model and asks the state answer as the panel does.

import { $, buttonById, keepClearOfHeader } from './dom.js';
import { createPanelModel } from './panel_model.js';
import { DEFAULTS, SETTING_NAMES, entryValue, validateSettings } from './settings.js';
import { createSetupView } from './setup_view.js';
import { createStatePoll } from './state_poll.js';

const storage = globalThis.localStorage;
// A setting's field: a number input, or a select for a choice.
/** @param {string} name */
const field = (name) => /** @type {HTMLInputElement | HTMLSelectElement} */ (document.getElementById(name));
const names = SETTING_NAMES;

/** @typedef {import('./settings.js').Settings} Settings */
/** @type {Settings} the settings the form was last filled with */
let filled = { ...DEFAULTS };
let editing = false; // the operator changed a field since the form was filled
/** @type {Settings | null} settings the program holds that came while the operator was editing */
let waiting = null;

/** @param {Settings} settings */
function fill(settings) {
  // An optional setting left empty (null) shows as an empty field.
  for (const name of names) field(name).value = String(settings[name] ?? '');
  filled = { ...settings };
  editing = false;
  waiting = null;
}

/** @param {Settings} settings */
function takeSettings(settings) {
  if (!editing) return fill(settings);
  if (names.every((name) => settings[name] === filled[name])) return;
  waiting = settings;
  say('Another browser changed the settings in the program. Save writes only the fields you changed; reload the page to see theirs.', false);
}

/** @param {string} text @param {boolean} good */
function say(text, good) {
  $('settings-message').textContent = text;
  $('settings-message').style.color = good ? 'var(--green)' : 'var(--red)';
}

const model = createPanelModel({ storage, keepsMachine: false });
const setup = createSetupView({ storage, model });
// Every read of the program's setup, even one that changed nothing: the form follows it.
model.subscribe((p, before) => {
  if (p.setup && p.setup !== before.setup) takeSettings(p.setup);
});
// The state answer's setup version tells when another browser changed the settings.
const watch = createStatePoll({ model });

$('settings-form').addEventListener('input', () => {
  editing = true;
});
$('settings-form').addEventListener('submit', async (event) => {
  event.preventDefault();
  /** @type {Record<string, string>} */
  const candidate = {};
  for (const name of names) candidate[name] = field(name).value;
  const { settings, errors } = validateSettings(candidate);
  if (errors.length) return say(errors.join('; '), false);
  /** @type {Partial<Record<import('./settings.js').SettingName, import('./settings.js').SettingValue>>} */
  const changes = {};
  for (const name of names) if (entryValue(settings[name]) !== entryValue(filled[name])) changes[name] = settings[name];
  if (!Object.keys(changes).length) {
    if (!waiting) return say('Nothing changed.', true);
    fill(waiting);
    return say('Nothing of yours changed: filled in with the settings the program holds now.', true);
  }
  buttonById('save').disabled = true;
  const refused = await setup.save(changes);
  buttonById('save').disabled = false;
  if (refused) return say(`Not saved: ${refused}`, false);
  fill(setup.current() || settings);
  say('Saved in the program: every browser on it uses them within a second.', true);
});
$('defaults').addEventListener('click', () => {
  for (const name of names) field(name).value = String(DEFAULTS[name] ?? '');
  editing = true;
  say('Defaults filled in: Save to keep them.', true);
});

keepClearOfHeader();
setup.start().then(watch.start);
