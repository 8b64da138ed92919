// @ts-check
// What the panel says about a checked program: its size, whether it may run and why not, the
// refused lines, the points outside the travel limits, the ignored words and the run-time
// estimate. DOM only; the facts come from plan.checkProgram.

import { estimateText } from './estimate.js';
import { zMapped } from './outputs.js';

const LINES_SHOWN = 200; // per list; the rest are counted

/** @param {HTMLElement} parent @param {string} text @param {string} [cls] */
function paragraph(parent, text, cls) {
  const p = document.createElement('p');
  p.textContent = text;
  if (cls) p.className = cls;
  parent.appendChild(p);
  return p;
}

/**
 * @template T
 * @param {HTMLElement} list @param {T[]} items @param {(item: T) => string} text
 */
function fillList(list, items, text) {
  list.textContent = '';
  for (const item of items.slice(0, LINES_SHOWN)) {
    const li = document.createElement('li');
    li.textContent = text(item);
    list.appendChild(li);
  }
  if (items.length > LINES_SHOWN) {
    const li = document.createElement('li');
    li.textContent = `… and ${items.length - LINES_SHOWN} more`;
    list.appendChild(li);
  }
}

// el: { summary, refusedBox, refusedTitle, refusedList, ignoredBox, ignoredTitle, ignoredList,
// estimate }. settings for the Z note.
/**
 * @param {{ summary: HTMLElement, refusedBox: HTMLDetailsElement, refusedTitle: HTMLElement,
 *   refusedList: HTMLElement, ignoredBox: HTMLDetailsElement, ignoredTitle: HTMLElement,
 *   ignoredList: HTMLElement, estimate: HTMLElement }} el
 * @param {import('./records.js').Program} program
 * @param {import('./settings.js').Settings} settings
 * @param {import('./estimate.js').BoxTime | null} boxTime
 */
function renderProgramSummary(el, program, settings, boxTime) {
  el.summary.textContent = '';
  const controls = program.actions.length
    ? `, ${program.totals.pauses} pauses, ${program.totals.outputs} outputs, ` +
      `${program.actions.filter((a) => a.kind === 'dwell').length} dwells`
    : '';
  paragraph(
    el.summary,
    `${program.totalLines} lines, ${program.moves.length} moves, ${program.steps} steps ` +
      `(${program.steps} "nDebug" boxes), ${program.totals.requests} requests${controls}.`,
  );
  if (program.endLine !== null) paragraph(el.summary, `The program ends at line ${program.endLine}.`);
  for (const warning of program.warnings) paragraph(el.summary, warning.text, 'warn');
  if (!zMapped(settings)) {
    paragraph(el.summary, 'Z is never stepped and no output is mapped to it: its values are not sent or limited.', 'hint');
  }
  const { holes, lines } = program.drilling;
  if (holes) {
    const where = `${holes} hole${holes > 1 ? 's' : ''} of drill cycles (${lines} line${lines > 1 ? 's' : ''})`;
    paragraph(
      el.summary,
      zMapped(settings)
        ? `${where}: their Z moves are sent and switch the Z output; Z itself is never stepped.`
        : `${where}: Z is not stepped, so their plunges are not made: only the X/Y positioning and the dwells run.`,
      'hint',
    );
  }
  if (program.laser.mode) {
    const output = settings.outSpindleOn === 'none' ? 'no output is mapped to M3/M4, so nothing switches' : `output ${settings.outSpindleOn}`;
    paragraph(
      el.summary,
      `Laser mode: the M3/M4 output (${output}) is off during G0 and whenever S is 0, and on again before ` +
        `each cut with S above 0 (${program.laser.switchedOn} time${program.laser.switchedOn === 1 ? '' : 's'}).`,
      'hint',
    );
  }
  if (program.messages.length) {
    paragraph(el.summary, `${program.messages.length} operator message${program.messages.length > 1 ? 's' : ''} (MSG): shown at the next pause and in the log.`, 'hint');
  }
  for (const v of program.violations.slice(0, 20)) {
    paragraph(el.summary, `${v.line ? `Line ${v.line}` : 'Where the machine stands'}: ${v.problems.join('; ')}`, 'bad');
  }
  if (program.violations.length > 20) paragraph(el.summary, `… and ${program.violations.length - 20} more lines`, 'bad');
  if (program.refused.length) {
    paragraph(
      el.summary,
      `Refused: ${program.refused.length} line${program.refused.length > 1 ? 's' : ''} cannot run as written ` +
        '(listed below, red in the preview). Run stays off: nothing was sent.',
      'bad',
    );
  }
  if (program.violations.length) {
    const n = program.violations.length;
    paragraph(el.summary, `Refused: ${n} line${n > 1 ? 's' : ''} outside the travel limits. Nothing was sent.`, 'bad');
    if (program.limitHint) paragraph(el.summary, program.limitHint, 'bad');
  }
  if (!program.moves.length && !program.actions.length) paragraph(el.summary, 'Nothing to run: the program has no move.', 'bad');
  if (program.runnable) {
    const warned = program.warnings.length ? ', with the warnings above' : '';
    paragraph(el.summary, `Every line runs as written, inside the travel limits: ready to run${warned}.`, 'good');
  }

  fillList(el.refusedList, program.refused, (r) => `Line ${r.line}: ${r.reason} — ${r.text.trim()}`);
  el.refusedTitle.textContent = `Refused lines (${program.refused.length})`;
  el.refusedBox.hidden = program.refused.length === 0;
  el.refusedBox.open = true;

  fillList(el.ignoredList, program.ignored, (i) => {
    const lines = i.lines.join(', ') + (i.count > i.lines.length ? ', …' : '');
    return `${i.code}: ${i.reason} (${i.count} line${i.count > 1 ? 's' : ''}: ${lines})`;
  });
  const ignoredLines = program.ignored.reduce((n, i) => n + i.count, 0);
  el.ignoredTitle.textContent = `Ignored words: change no path (${ignoredLines})`;
  el.ignoredBox.hidden = program.ignored.length === 0;

  el.estimate.textContent = program.runnable ? estimateText(program.totals, boxTime) : '';
}

export { renderProgramSummary };
