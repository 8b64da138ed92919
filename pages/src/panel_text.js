// @ts-check
// The motion line in the header, which says what the run is doing, and how long a run took.

import { $ } from './dom.js';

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
