// @ts-check
// The settings form of the settings and help page.

import { $ } from './dom.js';
import { DEFAULTS, FIELDS, loadSettings, saveSettings } from './settings.js';

const storage = globalThis.localStorage;
// A setting's field: a number input, or a select for a choice.
/** @param {string} name */
const field = (name) => /** @type {HTMLInputElement | HTMLSelectElement} */ (document.getElementById(name));
const names = Object.keys(FIELDS);

function fill(settings) {
  // An optional setting left empty (null) shows as an empty field.
  for (const name of names) field(name).value = String(settings[name] ?? '');
}

function say(text, good) {
  $('settings-message').textContent = text;
  $('settings-message').style.color = good ? 'var(--green)' : 'var(--red)';
}

$('settings-form').addEventListener('submit', (event) => {
  event.preventDefault();
  const candidate = {};
  for (const name of names) candidate[name] = field(name).value;
  const errors = saveSettings(storage, candidate);
  if (errors.length) say(errors.join('; '), false);
  else say('Saved. The panel uses them from its next load.', true);
});
$('defaults').addEventListener('click', () => {
  fill(DEFAULTS);
  say('Defaults filled in: Save to keep them.', true);
});

fill(loadSettings(storage));
