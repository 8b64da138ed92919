// @ts-check
// The panel's two lines of words to the operator: the alert above everything (hidden when empty)
// and the motion line that says what the run is doing.

import { $ } from './dom.js';

/**
 * The alert, or none for ''. setPosition: the alert asks for Set position, so it carries the
 * button that brings the form into view (on a phone it is screens further down).
 * @param {string} text
 * @param {{ setPosition?: boolean }} [options]
 */
export function showAlert(text, { setPosition = false } = {}) {
  $('alert').textContent = text;
  $('alert').hidden = !text;
  $('alert-set-position').hidden = !setPosition;
  $('alert-box').hidden = !text;
}

// The header gives the motion line a fixed room (Pause and Stop must not move as it changes),
// which may cut a long line short: its title holds it whole.
/** @param {string} text */
export function setMotionText(text) {
  $('motion-text').textContent = text;
  $('motion-text').title = text;
}

// Minutes and seconds (hours when there are any) of a run so far: "3:07", "1:02:09".
/** @param {number} ms */
export function elapsedText(ms) {
  const s = Math.floor(ms / 1000);
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  /** @param {number} n */
  const pad = (n) => String(n).padStart(2, '0');
  return h ? `${h}:${pad(m)}:${pad(s % 60)}` : `${m}:${pad(s % 60)}`;
}
