// @ts-check
// The control panel: its records (the settings and the machine, both kept in localStorage), its
// parts (the log, the state watch, the position view, the run controller, the program view and
// the machine controls), which of its controls may be used now, and the wiring of the rest.

import { $, buttonById, buttonsBy, inputById } from './dom.js';
import { createLogView } from './log_view.js';
import { createMachineControls } from './machine_controls.js';
import { loadMachineState } from './machine_state.js';
import { showAlert } from './panel_text.js';
import { createPositionView } from './position_view.js';
import { createProgramView } from './program_view.js';
import { createRunController } from './run_controller.js';
import { loadSettings } from './settings.js';
import { createStatePanel } from './state_panel.js';
import { moveBlocker } from './state_watch.js';

const storage = globalThis.localStorage;
const settings = loadSettings(storage);
const machine = loadMachineState(storage);

const logView = createLogView();
const log = logView.add;
const watch = createStatePanel({
  ownMove: () => runs.isRunning(),
  onState(state, events, before) {
    position.takeState(state, events, before);
    renderControls();
  },
  log,
});
const position = createPositionView({ settings, machine, storage, isRunning: () => runs.isRunning(), log });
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
      renderControls();
      programView.renderProgress();
      programView.renderPreview();
    },
  },
});
const programView = createProgramView({ settings, machine, storage, runs, renderControls, log });
const controls = createMachineControls({ settings, machine, storage, watch, position, programView, runs, renderControls, log });

function renderConfirmation() {
  if (!machine.confirmed && !runs.isRunning()) {
    showAlert(
      'Moves are blocked until the panel knows where the machine stands. Check the machine, ' +
        'enter its position under "Set position" and send it.',
    );
  }
}

// Motion controls are usable only when nothing is running, the position is trusted and the
// program's state answer agrees.
function renderControls() {
  const active = runs.current();
  const idle = !active;
  const blocker = idle && machine.confirmed ? moveBlocker(watch.latest(), machine, machine.startId) : '';
  // Said here only when neither the alert nor the foreign move's line says it already.
  const said = !$('alert').hidden || !$('foreign-move').hidden;
  $('state-warning').textContent = blocker ? `Moves wait: ${blocker}` : '';
  $('state-warning').hidden = !blocker || said;
  const canMove = idle && machine.confirmed && !blocker;
  buttonsBy('.jog').forEach((b) => (b.disabled = !canMove));
  buttonById('goto').disabled = !canMove;
  buttonById('set-position').disabled = !idle;
  buttonById('check').disabled = !idle || programView.isChecking();
  buttonById('run').disabled = !(canMove && programView.runnable());
  buttonsBy('.zero').forEach((b) => (b.disabled = !idle));
  inputById('program-file').disabled = !idle;
  buttonById('pause').disabled = !active || active.stopping;
  buttonById('pause').hidden = Boolean(active && active.paused);
  buttonById('resume').hidden = !(active && active.paused);
  buttonById('stop').disabled = !active || active.stopping;
}

controls.wire();
programView.wire();
buttonById('pause').addEventListener('click', () => runs.pause());
buttonById('resume').addEventListener('click', () => runs.resume());
buttonById('stop').addEventListener('click', () => runs.stop());
buttonById('log-download').addEventListener('click', logView.download);
globalThis.addEventListener('resize', programView.renderPreview);
globalThis.addEventListener('beforeunload', (event) => {
  if (runs.isRunning()) event.preventDefault();
});

position.renderSettings();
controls.renderJogSize();
position.render();
renderConfirmation();
renderControls();
programView.renderProgress();
programView.renderPreview();
log('-', 'panel loaded');
watch.start();
