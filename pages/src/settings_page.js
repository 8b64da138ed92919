// The settings form of the settings and help page.

import { DEFAULTS, FIELDS, loadSettings, saveSettings } from './settings.js';

const storage = globalThis.localStorage;
const $ = (id) => document.getElementById(id);
const names = Object.keys(FIELDS);

function fill(settings) {
  for (const name of names) $(name).value = settings[name];
}

function say(text, good) {
  $('settings-message').textContent = text;
  $('settings-message').style.color = good ? 'var(--green)' : 'var(--red)';
}

$('settings-form').addEventListener('submit', (event) => {
  event.preventDefault();
  const candidate = {};
  for (const name of names) candidate[name] = $(name).value;
  const errors = saveSettings(storage, candidate);
  if (errors.length) say(errors.join('; '), false);
  else say('Saved. The panel uses them from its next load.', true);
});
$('defaults').addEventListener('click', () => {
  fill(DEFAULTS);
  say('Defaults filled in: Save to keep them.', true);
});

fill(loadSettings(storage));
