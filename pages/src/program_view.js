// @ts-check
// The program: its text (typed, pasted or opened from a file, kept in the browser for the next
// load), the check that reads it a slice at a time, what the panel says about it, the toolpath
// preview, the progress of a run, Run itself, and Resume from the line the program's state
// answer shows a run stopped at. The view owns the checked program and how far a run of it has
// come.

import { $, buttonById, canvasById, detailsById, inputById, progressById, textAreaById } from './dom.js';
import { leftText, loadBoxTime } from './estimate.js';
import { splitLines } from './gcode.js';
import { programPath } from './kept_position.js';
import { elapsedText } from './panel_text.js';
import { checkProgramSliced, programJobs } from './plan.js';
import { drawPreview } from './preview.js';
import { renderProgramSummary } from './program_summary.js';
import { loadProgram, programHash, saveProgram } from './program_store.js';
import { request } from './request.js';
import { lineReached, loadRunRecord, resumeLine, saveRunRecord } from './resume.js';

// A file longer than this is not put into the text box whole: laying out a megabyte of text
// there blocks the page for half a second. The box shows its start, read-only.
const TEXT_BOX_MAX_CHARS = 100000;
const EXCERPT_LINES = 500;
const TYPED_NAME = 'typed program';

/** @typedef {import('./records.js').PanelState} PanelState */

/**
 * model: the panel's model, which this view tells what the controls need to know of the checked
 * program (whether one is being checked, whether it may run, its units); runs: the run
 * controller; log(kind, text) adds to the log.
 * @param {{ model: import('./panel_model.js').PanelModel, storage: Storage,
 *   runs: ReturnType<typeof import('./run_controller.js').createRunController>,
 *   log: import('./log_view.js').AddLog }} parts
 */
export function createProgramView({ model, storage, runs, log }) {
  /** @type {import('./records.js').Program | null} the checked program (plan.checkProgram), null until checked */
  let program = null;
  /** @type {import('./work_units.js').Unit | null} the units of the program checked last, kept while it is edited */
  let units = null;
  /** @type {object | null} the check under way (a token), null when none */
  let checking = null;
  let doneMoves = 0; // for the preview
  let doneLines = 0;
  /** @type {{ name: string, text: string, lines: number } | null} a long file; null when the text box holds the program */
  let fileProgram = null;
  /** @type {ReturnType<typeof setTimeout> | null} */
  let previewTimer = null;
  let programName = TYPED_NAME; // the file it came from
  /** @type {number | null} the line Resume offers, null when none */
  let offeredLine = null;
  let checkedHash = ''; // programHash of the checked program's text

  const machine = () => model.get().machine;
  const settings = () => model.get().settings;
  // What the controls need to know of the program, after it or its check changed.
  const publish = () => model.setProgram({ checking: Boolean(checking), runnable: Boolean(program && program.runnable), units });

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
    const active = model.get().run;
    if (active && active.kind === 'program') {
      text += ` · request ${Math.min(active.answered + 1, active.count)} of ${active.count}`;
      text += ` · ${elapsedText(Date.now() - active.startedAt)}`;
      if (active.left) text += ` · ${leftText(active.left, loadBoxTime(storage))}`;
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
      position: machine(),
      limits: settings(),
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
    publish();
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
    if (model.get().run) return;
    const { x, y, z } = machine();
    const here = { x, y, z };
    const settingsUsed = settings();
    const token = {};
    program = null;
    checking = token;
    $('read-row').hidden = false;
    progressById('read-progress').value = 0;
    $('read-text').textContent = 'Reading…';
    publish();
    const startedAt = performance.now();
    const checked = await checkProgramSliced(programText(), settingsUsed, here, {
      isCancelled: () => checking !== token,
      onProgress(read, total) {
        progressById('read-progress').value = total ? read / total : 1;
        $('read-text').textContent = `Reading line ${read} of ${total}`;
      },
    });
    if (checking !== token || !checked) return;
    checking = null;
    // Kept for the next load; what the panel checked is what a resumed run runs.
    checkedHash = programHash(programText());
    saveProgram(programName, programText());
    $('read-row').hidden = true;
    program = checked;
    units = checked.units;
    publish();
    doneLines = 0;
    doneMoves = 0;
    renderProgramSummary(summaryElements(), checked, settingsUsed, loadBoxTime(storage));
    const took = Math.round(performance.now() - startedAt);
    log(
      '-',
      `checked program in ${took} ms: ${checked.moves.length} moves, ${checked.refused.length} refused lines, ` +
        `${checked.violations.length} outside the limits`,
    );
    renderProgress();
    // In a task of its own: a long program takes tens of milliseconds to draw.
    setTimeout(renderPreview, 0);
  }

  /** @param {number} [fromLine] the line to start from; the "Start from line" field when not given */
  async function run(fromLine) {
    const p = model.get();
    if (p.run || !program || !p.machine.confirmed) return;
    const startLine = fromLine || Math.max(1, Math.floor(Number(inputById('start-line').value) || 1));
    const here = { x: p.machine.x, y: p.machine.y, z: p.machine.z };
    const planned = programJobs(program, startLine, here, p.settings);
    if ('error' in planned) {
      model.showAlert(`Run refused: ${planned.error}`);
      return;
    }
    // The program keeps which program this run is of, so that every browser offers Resume for it alone.
    try {
      await request(programPath(checkedHash));
    } catch (error) {
      model.showAlert(`Run refused: the program did not take the program's name (${error instanceof Error ? error.message : error})`);
      return;
    }
    doneLines = startLine - 1;
    const firstMove = program.moves.findIndex((m) => m.line >= startLine);
    doneMoves = firstMove < 0 ? program.moves.length : firstMove;
    log('-', `run from line ${startLine}: ${planned.count} requests`);
    const label = `program from line ${startLine}`;
    const ran = program; // the program may be changed (and dropped) while it runs
    const record = { hash: checkedHash, startId: p.machine.startId || '', line: startLine, ended: false };
    const result = await runs.runJobs('program', planned.jobs, label, {
      count: planned.count,
      totals: planned.totals,
      onDone(job) {
        doneLines = job.linesDone;
        doneMoves = job.movesDone;
        if (job.kind === 'move' || job.kind === 'dwell') {
          record.line = job.line;
          saveRunRecord(storage, record);
        }
        renderProgress();
      },
      onEnd(ms) {
        ran.lastRunMs = ms;
        renderProgress();
      },
    });
    if (result.outcome === 'done') {
      saveRunRecord(storage, { ...record, ended: true });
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

  // Puts a program's text where it is shown: the text box, or its start when it is long.
  /** @param {string} name @param {string} text */
  function takeText(name, text) {
    programName = name;
    if (text.length > TEXT_BOX_MAX_CHARS) {
      let end = 0;
      for (let n = 0; n < EXCERPT_LINES && end >= 0; n += 1) end = text.indexOf('\n', end + 1);
      fileProgram = { name, text, lines: splitLines(text).length };
      textAreaById('program-text').value = end < 0 ? text : text.slice(0, end + 1);
    } else {
      fileProgram = null;
      textAreaById('program-text').value = text;
    }
    showSource();
  }

  async function openFile() {
    const chooser = inputById('program-file');
    const file = chooser.files?.[0];
    if (!file) return;
    takeText(file.name, await file.text());
    log('-', `opened ${file.name} (${file.size} bytes)`);
    inputById('start-line').value = '1';
    check();
    chooser.value = '';
  }

  // The program this browser kept, loaded and checked again, when the text box is still empty.
  async function restore() {
    const kept = await loadProgram();
    if (!kept || programText() !== '' || model.get().run) return;
    takeText(kept.name, kept.text);
    log('-', `loaded the kept program ${kept.name} (${kept.text.length} characters, hash ${kept.hash})`);
    await check();
  }

  /**
   * Offers Resume from the line the state answer shows a run of this program stopped at.
   * canMove: whether a move may be sent now.
   * @param {import('./state_watch.js').State | null} state
   * @param {boolean} canMove
   */
  function renderResume(state, canMove) {
    const line = model.get().run || checking ? null : resumeLine(program, state, loadRunRecord(storage), checkedHash, lineReached(storage, state));
    if (line !== offeredLine && line !== null) log('-', `the program's line is ${line}: Resume from line ${line} offered`);
    offeredLine = line;
    $('resume-offer').hidden = line === null;
    if (line === null || !program) return;
    $('resume-text').textContent =
      `The program's line is ${line} of ${program.totalLines}: a run of this program stopped there. ` +
      `Resume goes to where line ${line} starts, sets the outputs the lines before it set, and runs on.`;
    const button = buttonById('resume-line');
    button.textContent = `Resume from line ${line}`;
    button.disabled = !(canMove && program.runnable);
  }

  function resume() {
    if (offeredLine === null) return;
    inputById('start-line').value = String(offeredLine);
    run(offeredLine);
  }

  function clear() {
    fileProgram = null;
    units = null;
    publish();
    programName = TYPED_NAME;
    textAreaById('program-text').value = '';
    showSource();
    invalidate();
  }

  // The program's own controls.
  function wire() {
    inputById('preview-whole').addEventListener('change', renderPreview);
    textAreaById('program-text').addEventListener('input', () => {
      programName = TYPED_NAME; // changed by hand: no longer the file's text
      invalidate();
    });
    buttonById('program-clear').addEventListener('click', clear);
    inputById('program-file').addEventListener('change', openFile);
    buttonById('check').addEventListener('click', check);
    buttonById('run').addEventListener('click', () => run());
    buttonById('resume-line').addEventListener('click', resume);
  }

  // A run's progress and the preview, as the run goes on; a change of the settings drops the
  // check, which was made with the settings before.
  /** @param {PanelState} p @param {PanelState} before */
  function follow(p, before) {
    if (p.settings !== before.settings) {
      invalidate();
      renderPreview();
    }
    if (p.run && before.run && p.run.answered !== before.run.answered) renderPreviewSoon();
    if (p.run && before.run && p.run.tick !== before.run.tick) renderProgress();
    if (!p.run && before.run) {
      renderProgress();
      renderPreview();
    }
  }
  model.subscribe(follow);

  return { wire, restore, renderResume, invalidate, renderProgress, renderPreview };
}
