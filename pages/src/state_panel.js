// @ts-check
// The panel's view of the program's state answer: the Ready light and the machine-state block
// (the written position, the serial link, a move from another client), rendered from the model.
// While the program does not answer, nothing it said before is shown as current.

import { $, progressById } from './dom.js';

/** @param {import('./panel_model.js').PanelModel} model */
export function createStatePanel(model) {
  /** @param {import('./records.js').PanelState} p @param {import('./records.js').PanelState} [before] */
  function render(p, before) {
    if (before && p.answer === before.answer && p.light === before.light) return;
    if (p.light.state === 'unknown') return;
    $('link').className = `light ${p.light.state}`;
    $('link-text').textContent = p.light.text;
    const answer = p.answer;
    if (!answer) {
      if (p.light.state === 'odd') return; // an odd answer changes nothing else
      $('serial-state').textContent = 'unknown (no answer)';
      $('serial-state').classList.add('bad');
      return;
    }
    const s = answer.state;
    const r = s.registers;
    $('written-pos').textContent = `X ${s.written.x}, Y ${s.written.y}`;
    $('written-pos').classList.toggle('bad', answer.lagging);
    $('serial-state').textContent = s.linkOpen ? 'open' : 'closed';
    $('serial-state').classList.toggle('bad', !s.linkOpen);
    $('foreign-move').hidden = !answer.foreign;
    if (answer.foreign) {
      progressById('foreign-progress').value = s.move.planned ? s.move.done / s.move.planned : 0;
      $('foreign-text').textContent =
        `${s.move.running ? `${s.move.done} of ${s.move.planned} steps` : 'starting'}` +
        `${s.held ? `, ${s.held} more waiting` : ''} to X ${r.x}, Y ${r.y}`;
    }
  }
  model.subscribe(render);
}
