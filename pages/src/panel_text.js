// @ts-check
// The panel's two lines of words to the operator: the alert above everything (hidden when empty)
// and the motion line that says what the run is doing.

import { $ } from './dom.js';

/** @param {string} text */
export function showAlert(text) {
  const box = $('alert');
  box.textContent = text;
  box.hidden = !text;
}

/** @param {string} text */
export function setMotionText(text) {
  $('motion-text').textContent = text;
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
