// @ts-check
// The control panel: its records (the settings, kept by the program for every browser, and the
// machine, kept in localStorage), its parts (the log, the state watch, the setup view, the
// position view, the run controller, the program view and the machine controls), which of its
// controls may be used now, and the wiring of the rest.

import { $, buttonById, buttonsBy, inputById, keepClearOfHeader } from './dom.js';
import { createLogView } from './log_view.js';
import { createMachineControls } from './machine_controls.js';
import { loadMachineState } from './machine_state.js';
import { showAlert } from './panel_text.js';
import { createPositionView } from './position_view.js';
import { createProgramView } from './program_view.js';
import { noteLineReached } from './resume.js';
import { createRunController } from './run_controller.js';
import { DEFAULTS } from './settings.js';
import { createSetupView } from './setup_view.js';
import { createStatePanel } from './state_panel.js';
import { moveBlocker } from './state_watch.js';
import { createWindowCard } from './window_card.js';
import { motionGuard } from './window_link.js';

const storage = globalThis.localStorage;
// The program's settings, shared by every part; replaced in place whenever the program's change.
const settings = { ...DEFAULTS };
/** @type {any} settings the program holds that wait for the run to end before they apply */
let settingsWaiting = null;
const machine = loadMachineState(storage);

const logView = createLogView();
const log = logView.add;
const watch = createStatePanel({
  ownMove: () => runs.isRunning(),
  holding: () => windowCard.isHolding(),
  onState(state, events, before) {
    noteLineReached(storage, state);
    setup.takeState(state);
    position.takeState(state, events, before);
    windowCard.render(state);
    renderControls();
  },
  onNoAnswer() {
    windowCard.render(null);
    renderControls();
  },
  log,
});
const windowCard = createWindowCard({ watch, log });
const setup = createSetupView({ storage, onChange: takeSettings, log });
const position = createPositionView({
  settings,
  machine,
  storage,
  isRunning: () => runs.isRunning(),
  programUnit: () => programView.units(),
  log,
});
const runs = createRunController({
  settings,
  machine,
  storage,
  watch,
  position,
  log,
  hooks: {
    onChange: renderControls,
    onJobDone: () => programView.renderPreviewSoon(),
    onTick: () => programView.renderProgress(),
    onEnd() {
      if (settingsWaiting) applySettings(settingsWaiting);
      renderControls();
      programView.renderProgress();
      programView.renderPreview();
    },
  },
});
const programView = createProgramView({ settings, machine, storage, runs, renderControls, renderUnits, log });
const controls = createMachineControls({ settings, machine, setup, watch, position, programView, runs, renderControls, log });

// The settings the program holds now. A run keeps the settings it was planned with: a change
// made meanwhile (by another browser) applies once it has ended.
function takeSettings(fresh) {
  if (runs && runs.isRunning()) {
    settingsWaiting = fresh;
    return;
  }
  applySettings(fresh);
}

function applySettings(fresh) {
  settingsWaiting = null;
  if (Object.keys(fresh).every((name) => fresh[name] === settings[name])) return;
  Object.assign(settings, fresh);
  programView.invalidate();
  position.renderSettings();
  controls.renderJogSize();
  position.render();
  renderControls();
  programView.renderPreview();
}

function renderConfirmation() {
  if (!machine.confirmed && !runs.isRunning()) {
    showAlert(
      'Moves are blocked until the panel knows where the machine stands. Check the machine, ' +
        'enter its position under "Set position" and send it.',
      { setPosition: true },
    );
  }
}

// The checked program's G20/G21 may have changed the unit work coordinates are shown in.
function renderUnits() {
  position.renderReadout();
  controls.renderJogSize();
}

// Motion controls are usable only when nothing is running, the program answers, its link is
// open, the position is trusted and the program's state answer agrees. The link and the answer
// come first, with the one tap that mends them.
function renderControls() {
  const active = runs.current();
  const idle = !active;
  const guard = motionGuard(watch.latest(), inputById('port-name').value.trim());
  $('motion-guard').hidden = !guard;
  if (guard) {
    $('motion-guard-text').textContent = `Jog, go-to and Run are off. ${guard.reason}`;
    buttonById('motion-guard-fix').textContent = guard.fix.label;
    buttonById('motion-guard-fix').dataset.action = guard.fix.action;
  }
  const blocker = idle && machine.confirmed && !guard ? moveBlocker(watch.latest(), machine, machine.startId) : '';
  // Said here only when neither the alert nor the foreign move's line says it already.
  const said = !$('alert').hidden || !$('foreign-move').hidden;
  $('state-warning').textContent = blocker ? `Moves wait: ${blocker}` : '';
  $('state-warning').hidden = !blocker || said;
  const canMove = idle && machine.confirmed && !guard && !blocker;
  buttonsBy('.jog').forEach((b) => (b.disabled = !canMove));
  buttonById('goto').disabled = !canMove;
  buttonById('goto-zero').disabled = !canMove;
  buttonById('set-position').disabled = !idle;
  buttonById('check').disabled = !idle || programView.isChecking();
  buttonById('run').disabled = !(canMove && programView.runnable());
  programView.renderResume(watch.latest(), canMove);
  buttonsBy('.zero').forEach((b) => (b.disabled = !idle));
  inputById('program-file').disabled = !idle;
  buttonById('pause').disabled = !active || active.stopping;
  buttonById('pause').hidden = Boolean(active && active.paused);
  buttonById('resume').hidden = !(active && active.paused);
  buttonById('stop').disabled = !active || active.stopping;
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
  if (runs.isRunning()) event.preventDefault();
});

keepClearOfHeader();
position.renderSettings();
controls.renderJogSize();
position.render();
renderConfirmation();
renderControls();
programView.renderProgress();
programView.renderPreview();
log('-', 'panel loaded');
// The state watch starts once the setup is read (or could not be), so that Ready means the
// panel works from the program's settings; the program this browser kept is checked with them.
setup.start().finally(() => {
  watch.start();
  programView.restore();
});
