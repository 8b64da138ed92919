// @ts-check
// The program: its text (typed, pasted or opened from a file), the check that reads it a slice
// at a time, what the panel says about it, the toolpath preview, the progress of a run and Run
// itself. The view owns the checked program and how far a run of it has come.

import { $, buttonById, canvasById, detailsById, inputById, progressById, textAreaById } from './dom.js';
import { durationText, estimateMs, loadBoxTime } from './estimate.js';
import { splitLines } from './gcode.js';
import { elapsedText, showAlert } from './panel_text.js';
import { checkProgramSliced, programJobs } from './plan.js';
import { drawPreview } from './preview.js';
import { renderProgramSummary } from './program_summary.js';

// A file longer than this is not put into the text box whole: laying out a megabyte of text
// there blocks the page for half a second. The box shows its start, read-only.
const TEXT_BOX_MAX_CHARS = 100000;
const EXCERPT_LINES = 500;

/**
 * settings and machine: the panel's records (read only here); runs: the run controller;
 * renderControls() after the program or its check changed; log(kind, text) adds to the log.
 * @param {{ settings: any, machine: any, storage: Storage,
 *   runs: ReturnType<typeof import('./run_controller.js').createRunController>,
 *   renderControls: () => void, log: import('./log_view.js').AddLog }} parts
 */
export function createProgramView({ settings, machine, storage, runs, renderControls, log }) {
  /** @type {any} the checked program (plan.checkProgram), null until checked */
  let program = null;
  /** @type {object | null} the check under way (a token), null when none */
  let checking = null;
  let doneMoves = 0; // for the preview
  let doneLines = 0;
  /** @type {{ name: string, text: string, lines: number } | null} a long file; null when the text box holds the program */
  let fileProgram = null;
  /** @type {ReturnType<typeof setTimeout> | null} */
  let previewTimer = null;

  const programText = () => (fileProgram ? fileProgram.text : textAreaById('program-text').value);

  function renderProgress() {
    if (!program) {
      progressById('progress').value = 0;
      $('progress-text').textContent = 'No program checked';
      return;
    }
    const total = program.totalLines;
    progressById('progress').value = total ? doneLines / total : 0;
    let text = `${doneLines} of ${total} lines done`;
    const active = runs.current();
    if (active && active.kind === 'program') {
      text += ` · request ${Math.min(active.answered + 1, active.count)} of ${active.count}`;
      text += ` · ${elapsedText(Date.now() - active.startedAt)}`;
      if (active.left) {
        const left = estimateMs(active.left, loadBoxTime(storage));
        text += ` · about ${durationText(left)} left`;
      }
    } else if (program.lastRunMs !== undefined) {
      text += ` · took ${elapsedText(program.lastRunMs)}`;
    }
    $('progress-text').textContent = text;
  }

  function renderPreview() {
    drawPreview(canvasById('preview'), {
      moves: program ? program.moves : [],
      refused: program ? program.refused : [],
      done: doneMoves,
      position: machine,
      limits: settings,
      whole: inputById('preview-whole').checked,
    });
    $('preview').title = 'Toolpath preview: cutting moves solid, rapids dashed, done part green, refused lines red';
  }

  // While a run goes on the preview is drawn at most twice a second: a long program takes tens
  // of milliseconds to draw.
  function renderPreviewSoon() {
    if (previewTimer) return;
    previewTimer = setTimeout(() => {
      previewTimer = null;
      renderPreview();
    }, 500);
  }

  function invalidate() {
    if (!program && !checking) return;
    program = null;
    checking = null;
    $('read-row').hidden = true;
    doneLines = 0;
    doneMoves = 0;
    $('summary').textContent = 'Program changed: check it again before running.';
    $('estimate').textContent = '';
    $('refused-box').hidden = true;
    $('ignored-box').hidden = true;
    renderProgress();
    renderControls();
    renderPreview();
  }

  const summaryElements = () => ({
    summary: $('summary'),
    refusedBox: detailsById('refused-box'),
    refusedTitle: $('refused-title'),
    refusedList: $('refused-list'),
    ignoredBox: detailsById('ignored-box'),
    ignoredTitle: $('ignored-title'),
    ignoredList: $('ignored-list'),
    estimate: $('estimate'),
  });

  // Reads and checks the program a slice at a time, with a progress bar; a change of the program
  // meanwhile drops the check.
  async function check() {
    if (runs.isRunning()) return;
    const here = { x: machine.x, y: machine.y, z: machine.z };
    const token = {};
    program = null;
    checking = token;
    $('read-row').hidden = false;
    progressById('read-progress').value = 0;
    $('read-text').textContent = 'Reading…';
    renderControls();
    const startedAt = performance.now();
    const checked = await checkProgramSliced(programText(), settings, here, {
      isCancelled: () => checking !== token,
      onProgress(read, total) {
        progressById('read-progress').value = total ? read / total : 1;
        $('read-text').textContent = `Reading line ${read} of ${total}`;
      },
    });
    if (checking !== token || !checked) return;
    checking = null;
    $('read-row').hidden = true;
    program = checked;
    doneLines = 0;
    doneMoves = 0;
    renderProgramSummary(summaryElements(), program, settings, loadBoxTime(storage));
    const took = Math.round(performance.now() - startedAt);
    log(
      '-',
      `checked program in ${took} ms: ${program.moves.length} moves, ${program.refused.length} refused lines, ` +
        `${program.violations.length} outside the limits`,
    );
    renderProgress();
    renderControls();
    // In a task of its own: a long program takes tens of milliseconds to draw.
    setTimeout(renderPreview, 0);
  }

  async function run() {
    if (runs.isRunning() || !program || !machine.confirmed) return;
    const startLine = Math.max(1, Math.floor(Number(inputById('start-line').value) || 1));
    const here = { x: machine.x, y: machine.y, z: machine.z };
    const planned = programJobs(program, startLine, here, settings);
    if ('error' in planned) {
      showAlert(`Run refused: ${planned.error}`);
      return;
    }
    doneLines = startLine - 1;
    const firstMove = program.moves.findIndex((m) => m.line >= startLine);
    doneMoves = firstMove < 0 ? program.moves.length : firstMove;
    log('-', `run from line ${startLine}: ${planned.count} requests`);
    const label = `program from line ${startLine}`;
    const ran = program; // the program may be changed (and dropped) while it runs
    const result = await runs.runJobs('program', planned.jobs, label, {
      count: planned.count,
      totals: planned.totals,
      onDone(job) {
        doneLines = job.linesDone;
        doneMoves = job.movesDone;
        renderProgress();
      },
      onEnd(ms) {
        ran.lastRunMs = ms;
      },
    });
    if (result.outcome === 'done') {
      // Re-anchor incremental moves at the new point so that Run again is a fresh run.
      const doneIn = ran.lastRunMs;
      await check();
      if (!program) return;
      program.lastRunMs = doneIn;
      doneLines = program.totalLines;
      doneMoves = program.moves.length;
      renderProgress();
      renderPreview();
    }
  }

  function showSource() {
    const box = textAreaById('program-text');
    box.readOnly = Boolean(fileProgram);
    $('program-clear').hidden = !fileProgram;
    $('program-source').hidden = !fileProgram;
    if (fileProgram) {
      $('program-source').textContent =
        `${fileProgram.name}: ${fileProgram.lines} lines. The box shows the first ${EXCERPT_LINES}; the ` +
        'whole file is checked and run. Clear it to type or paste a program.';
    }
  }

  async function openFile() {
    const chooser = inputById('program-file');
    const file = chooser.files?.[0];
    if (!file) return;
    const text = await file.text();
    if (text.length > TEXT_BOX_MAX_CHARS) {
      let end = 0;
      for (let n = 0; n < EXCERPT_LINES && end >= 0; n += 1) end = text.indexOf('\n', end + 1);
      fileProgram = { name: file.name, text, lines: splitLines(text).length };
      textAreaById('program-text').value = end < 0 ? text : text.slice(0, end + 1);
    } else {
      fileProgram = null;
      textAreaById('program-text').value = text;
    }
    showSource();
    log('-', `opened ${file.name} (${file.size} bytes)`);
    inputById('start-line').value = '1';
    check();
    chooser.value = '';
  }

  function clear() {
    fileProgram = null;
    textAreaById('program-text').value = '';
    showSource();
    invalidate();
  }

  // The program's own controls.
  function wire() {
    inputById('preview-whole').addEventListener('change', renderPreview);
    textAreaById('program-text').addEventListener('input', invalidate);
    buttonById('program-clear').addEventListener('click', clear);
    inputById('program-file').addEventListener('change', openFile);
    buttonById('check').addEventListener('click', check);
    buttonById('run').addEventListener('click', run);
  }

  return {
    wire,
    invalidate,
    renderProgress,
    renderPreview,
    renderPreviewSoon,
    /** Whether a checked program may run now, as far as the program goes. */
    runnable: () => Boolean(program && program.runnable && !checking),
    isChecking: () => Boolean(checking),
  };
}
