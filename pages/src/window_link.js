// @ts-check
// What the program's window means for the panel, judged without the page: the words for the box
// that is up, what the window card shows, and why jog, go-to and Run may not be used now with the
// one tap that mends it.

/** @typedef {import('./state_watch.js').State} State */
/** @typedef {import('./state_watch.js').Box} Box */

// What each trace number of a step's box stands for: the step it is about to make.
/** @type {Record<string, string>} */
const STEPS = { 0: 'X one step up (B)', 1: 'X one step down (A)', 2: 'Y one step up (D)', 3: 'Y one step down (C)' };

/**
 * The box as the panel shows it: its caption and text as the window shows them, and a line that
 * says what it is.
 * @param {Box} box
 * @param {State['move']} move
 * @returns {{ caption: string, text: string, detail: string }}
 */
export function boxLines(box, move) {
  if (box.kind === 'step') {
    const of = move.planned ? ` of ${move.planned}` : '';
    const what = STEPS[box.text] || 'a step';
    return { caption: box.caption, text: box.text, detail: `Step ${box.step}${of}: ${what}, once this box is closed` };
  }
  if (box.kind === 'link') return { caption: box.caption, text: box.text, detail: 'The serial link, after ">"' };
  return { caption: box.caption, text: box.text, detail: 'About the program' };
}

/**
 * What the window card shows. box: the box up in the panel's words (null: none); pinned: the
 * card stays on screen under the header while a box is up, wherever the page is scrolled (the
 * stylesheet pins it on a phone), since the program waits for that box and the operator answers
 * it with OK or Hold to run; noBox: what the card says with none up. `state` is the latest state
 * answer (null while the program does not answer); `closing` the serial number of the box whose
 * OK is on its way (0: none), whose OK is off meanwhile.
 * @param {State | null} state
 * @param {number} closing
 */
export function windowView(state, closing) {
  const up = state && state.box;
  return {
    box: up && { ...boxLines(up, state.move), kind: up.kind, serial: up.serial },
    pinned: Boolean(up),
    noBox: state ? 'No box is up in the window.' : 'No answer from the program: the box up is not known.',
    okDisabled: !up || closing === up.serial,
    holdDisabled: !state,
    link: !state ? 'unknown (no answer)' : state.linkOpen ? `open (${state.window.inputCom})` : 'closed',
    linkBad: !state || !state.linkOpen,
    openDisabled: !state || !state.window.setCom,
    closeDisabled: !state || !state.window.stopCom,
  };
}

/**
 * Why no jog, go-to or Run may be sent now, and the one tap that mends it; null when they may.
 * `state` is the latest state answer, null while the program does not answer; `portName` the
 * name the operator typed for the link (the window's own when empty).
 * @param {State | null} state
 * @param {string} portName
 * @returns {{ reason: string, fix: { label: string, action: 'retry' | 'open-link' } } | null}
 */
export function motionGuard(state, portName) {
  if (!state) {
    return {
      reason: 'The program does not answer (Offline): nothing is known of its link or position.',
      fix: { label: 'Ask again', action: 'retry' },
    };
  }
  if (!state.linkOpen) {
    const name = portName || state.window.inputCom || 'COM1';
    return {
      reason: 'The serial link is closed: steps would be shown in "nDebug" boxes, but no byte would reach the machine.',
      fix: { label: `Open the link: ${name}`, action: 'open-link' },
    };
  }
  return null;
}
