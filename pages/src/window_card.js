// @ts-check
// The program's window in the panel: the box that is up, large, with its OK (also Enter) and Hold
// to run (held down, or the H key); the serial link with the port name field and ">" and "!".
// The boxes stay in the window as they are; closing one here is the operator closing it there.

import { $, buttonById, inputById } from './dom.js';
import { createHoldToRun } from './hold_to_run.js';
import { request } from './request.js';
import { CLOSE_LINK_PATH, closeBoxPath, openLinkPath, portNameProblem } from './routes.js';
import { windowView } from './window_link.js';

/** @typedef {import('./state_watch.js').State} State */

/**
 * model: the panel's model (the state answer in, the hold and the port name typed out); watch:
 * the state poll (refresh() asks again at once); log(kind, text) adds to the log.
 * @param {{ model: import('./panel_model.js').PanelModel, watch: { refresh: () => Promise<unknown> },
 *   log: import('./log_view.js').AddLog }} parts
 */
export function createWindowCard({ model, watch, log }) {
  /** @type {State | null} */
  let shown = null; // the state last rendered, null while the program does not answer
  let closing = 0; // the serial number of the box whose OK is on its way

  const hold = createHoldToRun({
    send: request,
    onChange(holding, why) {
      model.setHolding(holding);
      buttonById('hold').classList.toggle('holding', holding);
      buttonById('hold').setAttribute('aria-pressed', String(holding));
      $('hold-text').textContent = holding ? 'Holding…' : 'Hold to run';
      if (!holding && why !== 'let go') say(`Hold to run ended: ${why}`);
      log('-', holding ? 'hold to run: held' : `hold to run: released (${why})`);
      watch.refresh();
    },
  });

  /** @param {string} text */
  function say(text) {
    $('window-message').textContent = text;
  }

  /** @param {State | null} state */
  function render(state) {
    shown = state;
    const view = windowView(state, closing);
    const card = $('window-card');
    $('box').hidden = !view.box;
    $('no-box').hidden = Boolean(view.box);
    card.classList.toggle('no-box-up', !view.box);
    card.classList.toggle('pinned', view.pinned);
    $('no-box').textContent = view.noBox;
    if (view.box) {
      $('box-caption').textContent = view.box.caption;
      $('box-text').textContent = view.box.text;
      $('box-detail').textContent = view.box.detail;
      $('box').dataset.kind = view.box.kind;
      $('box').dataset.serial = String(view.box.serial);
    }
    buttonById('box-ok').disabled = view.okDisabled;
    buttonById('hold').disabled = view.holdDisabled;
    const link = $('window-link');
    link.textContent = view.link;
    link.classList.toggle('bad', view.linkBad);
    if (state && model.get().choices.portName === null && document.activeElement !== inputById('port-name')) {
      inputById('port-name').value = state.window.inputCom;
    }
    buttonById('link-open').disabled = view.openDisabled;
    buttonById('link-close').disabled = view.closeDisabled;
    if (!state && hold.isHolding()) hold.stop('the program does not answer');
  }

  async function closeBox() {
    const box = shown && shown.box;
    if (!box || closing === box.serial) return;
    closing = box.serial;
    render(shown);
    try {
      await request(closeBoxPath(box.serial));
      say('');
    } catch (error) {
      say(`OK not taken: ${error instanceof Error ? error.message : error}`);
    } finally {
      closing = 0;
      await watch.refresh();
    }
  }

  // ">" with the port name typed here: the program answers once its result box is closed.
  function openLink() {
    const name = (model.get().choices.portName ?? '').trim() || (shown ? shown.window.inputCom : '');
    const problem = portNameProblem(name);
    if (problem) return say(problem);
    say(`Opening the link on ${name}: close its result box.`);
    log('-', `open the link: ${name}`);
    request(openLinkPath(name))
      .then(
        () => say(''),
        (error) => say(`The link was not opened: ${error instanceof Error ? error.message : error}`),
      )
      .finally(() => watch.refresh());
    setTimeout(() => watch.refresh(), 150);
  }

  async function closeLink() {
    log('-', 'close the link');
    try {
      await request(CLOSE_LINK_PATH);
      say('');
    } catch (error) {
      say(`The link was not closed: ${error instanceof Error ? error.message : error}`);
    }
    await watch.refresh();
  }

  /** @param {EventTarget | null} target */
  const typing = (target) => target instanceof HTMLElement && target.matches('input, textarea, select, [contenteditable]');

  function wire() {
    const holdButton = buttonById('hold');
    holdButton.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      holdButton.setPointerCapture(event.pointerId);
      hold.start();
    });
    for (const end of ['pointerup', 'pointercancel', 'lostpointercapture']) {
      holdButton.addEventListener(end, () => hold.stop());
    }
    holdButton.addEventListener('contextmenu', (event) => event.preventDefault());
    holdButton.addEventListener('keydown', (event) => {
      if ((event.key === ' ' || event.key === 'Enter') && !event.repeat) {
        event.preventDefault();
        hold.start();
      }
    });
    holdButton.addEventListener('keyup', (event) => {
      if (event.key === ' ' || event.key === 'Enter') hold.stop();
    });
    document.addEventListener('keydown', (event) => {
      if (typing(event.target) || event.ctrlKey || event.altKey || event.metaKey) return;
      if ((event.key === 'h' || event.key === 'H') && !event.repeat) hold.start();
      if (event.key === 'Enter' && event.target === document.body && shown && shown.box) {
        event.preventDefault();
        closeBox();
      }
    });
    document.addEventListener('keyup', (event) => {
      if (event.key === 'h' || event.key === 'H') hold.stop();
    });
    document.addEventListener('visibilitychange', () => {
      if (document.visibilityState === 'hidden') hold.stop('the page was hidden');
    });
    globalThis.addEventListener('blur', () => hold.stop('the panel lost the focus'));
    globalThis.addEventListener('pagehide', () => hold.stop('the page was left'));
    buttonById('box-ok').addEventListener('click', closeBox);
    buttonById('link-open').addEventListener('click', openLink);
    buttonById('link-close').addEventListener('click', closeLink);
    const port = inputById('port-name');
    port.addEventListener('input', () => model.choose({ portName: port.value }));
  }

  model.subscribe((p, before) => {
    // Each answer, and each ask that had none (a hold cannot go on without the program).
    if (p.answer !== before.answer || (!p.answer && p.light !== before.light)) render(p.answer && p.answer.state);
  });

  return { wire, openLink };
}
