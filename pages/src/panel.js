// @ts-check
// The control panel: its model (panel_model.js) and the parts that render from it (the log, the
// state block, the setup view, the position view, the window card, the program view, the
// machine controls), the controls and the alert rendered from what panel_rules.js makes of the
// model, and the wiring of the rest. Each part is made after the parts it calls; the model
// tells every part of every change.

import { $, buttonById, buttonsBy, inputById, keepClearOfHeader } from './dom.js';
import { createLogView } from './log_view.js';
import { createMachineControls } from './machine_controls.js';
import { createPanelModel } from './panel_model.js';
import { alertView, confirmationAlert, controlsView } from './panel_rules.js';
import { createPositionView } from './position_view.js';
import { createProgramView } from './program_view.js';
import { noteLineReached } from './resume.js';
import { createRunController } from './run_controller.js';
import { createSetupView } from './setup_view.js';
import { createStatePanel } from './state_panel.js';
import { createStatePoll } from './state_poll.js';
import { createWindowCard } from './window_card.js';

/** @typedef {import('./records.js').PanelState} PanelState */

const storage = globalThis.localStorage;
const logView = createLogView();
const log = logView.add;
const model = createPanelModel({ storage, log });
const watch = createStatePoll({ model, fast: true, log, onAnswer: (state) => noteLineReached(storage, state) });
createStatePanel(model);
const setup = createSetupView({ storage, model, log });
const windowCard = createWindowCard({ model, watch, log });
const position = createPositionView(model);
const runs = createRunController({ model, storage, watch, log });
const programView = createProgramView({ model, storage, runs, log });
const controls = createMachineControls({ model, setup, watch, position, programView, runs, log });

/** @param {PanelState} p */
function renderAlert(p) {
  const shown = alertView(p.alert);
  $('alert').textContent = shown.text;
  $('alert').hidden = shown.hidden;
  $('alert-set-position').hidden = shown.setPositionHidden;
  $('alert-box').hidden = shown.hidden;
}

/** @param {PanelState} p */
function renderControls(p) {
  const view = controlsView(p);
  $('motion-guard').hidden = !view.guard;
  if (view.guard) {
    $('motion-guard-text').textContent = view.guard.text;
    buttonById('motion-guard-fix').textContent = view.guard.fixLabel;
    buttonById('motion-guard-fix').dataset.action = view.guard.fixAction;
  }
  $('state-warning').textContent = view.warning;
  $('state-warning').hidden = view.warningHidden;
  const { disabled, hidden } = view;
  buttonsBy('.jog').forEach((b) => (b.disabled = disabled.jog));
  buttonById('goto').disabled = disabled.goto;
  buttonById('goto-zero').disabled = disabled.gotoZero;
  buttonById('set-position').disabled = disabled.setPosition;
  buttonById('check').disabled = disabled.check;
  buttonById('run').disabled = disabled.run;
  programView.renderResume(p.answer && p.answer.state, view.canMove);
  buttonsBy('.zero').forEach((b) => (b.disabled = disabled.zero));
  inputById('program-file').disabled = disabled.programFile;
  buttonById('pause').disabled = disabled.pause;
  buttonById('pause').hidden = hidden.pause;
  buttonById('resume').hidden = hidden.resume;
  buttonById('stop').disabled = disabled.stop;
  $('dry-run').textContent = view.dryRun;
  $('dry-run').hidden = !view.dryRun;
}

/** @param {PanelState} p @param {PanelState} before */
function render(p, before) {
  if (p.alert !== before.alert) renderAlert(p);
  renderControls(p);
}

controls.wire();
programView.wire();
windowCard.wire();
buttonById('motion-guard-fix').addEventListener('click', (event) => {
  const action = /** @type {HTMLElement} */ (event.currentTarget).dataset.action;
  if (action === 'open-link') windowCard.openLink();
  else watch.refresh();
});
buttonById('pause').addEventListener('click', () => runs.pause());
buttonById('resume').addEventListener('click', () => runs.resume());
buttonById('stop').addEventListener('click', () => runs.stop());
buttonById('log-download').addEventListener('click', logView.download);
globalThis.addEventListener('resize', programView.renderPreview);
globalThis.addEventListener('beforeunload', (event) => {
  if (model.get().run) event.preventDefault();
});

keepClearOfHeader();
model.subscribe(render);
const first = confirmationAlert(model.get().machine, false);
if (first) model.showAlert(first.text, { setPosition: first.setPosition });
else renderControls(model.get());
programView.renderProgress();
programView.renderPreview();
log('-', 'panel loaded');
// The state watch starts once the setup is read (or could not be), so that Ready means the
// panel works from the program's settings; the program this browser kept is checked with them.
setup.start().finally(() => {
  watch.start();
  programView.restore();
});
