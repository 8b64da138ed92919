// The control panel's wiring: position display, jogging, go-to, the program runner, the ready
// light, the parallel-port buttons and the log. All motion goes through one run at a time.
(function () {
  'use strict';

  const RV = globalThis.RV;
  const storage = globalThis.localStorage;
  const $ = (id) => document.getElementById(id);

  const settings = RV.loadSettings(storage);
  const machine = RV.loadMachineState(storage);
  const log = RV.createLog();
  const LOG_SHOWN = 400; // entries kept on screen; the download has them all

  let active = null; // the run in progress: { runner, kind, count, startedAt, answered, paused }
  let program = null; // the checked program (plan.checkProgram), null until checked
  let checking = null; // the check under way (a token), null when none
  let programDoneMoves = 0; // for the preview
  let programDoneLines = 0;
  let offer = null; // { x, y, z } Set position offers after a restart or a lag, until it is sent
  let refusal = ''; // why the state answer stopped the last motion request before it went out

  // ---- display ------------------------------------------------------------------------------

  const scale = () => RV.axisScale(settings);
  const mmText = (steps, axis = 'x') => (steps / scale()[axis]).toFixed(3).replace(/\.?0+$/, '');

  function renderPosition() {
    for (const axis of ['x', 'y', 'z']) {
      $(`pos-${axis}-steps`).textContent = String(machine[axis]);
      $(`pos-${axis}-mm`).textContent = mmText(machine[axis], axis);
      $(`pos-${axis}-work`).textContent = mmText(machine[axis] - settings[workKey(axis)], axis);
    }
    $('line-counter').textContent = String(machine.line);
    if (!active) {
      const point = offer || machine;
      $('set-x').value = point.x;
      $('set-y').value = point.y;
      $('set-z').value = point.z;
    }
  }

  function renderSettings() {
    const axes = scale();
    $('steps-per-mm').textContent =
      axes.x === axes.y && axes.y === axes.z ? String(axes.x) : `X ${axes.x}, Y ${axes.y}, Z ${axes.z}`;
    const z = RV.zMapped(settings) ? `Z 0–${settings.limitZ}` : 'Z not limited (never stepped, no output mapped)';
    $('limits-text').textContent =
      `X 0–${settings.limitX}, Y 0–${settings.limitY} steps, ${z}; ${settings.stretchSteps} steps per request`;
    $('work-text').textContent =
      `Work zero at X ${settings.workX}, Y ${settings.workY}, Z ${settings.workZ} steps: programs run from ` +
      'there. Z is never stepped by this machine.';
    $('step-delay').value = settings.stepDelayMs;
    renderJogSize();
  }

  function renderJogSize() {
    $('jog-size-mm').textContent = `${jogSize()} steps = ${mmText(jogSize())} mm`;
  }

  function showAlert(text) {
    const box = $('alert');
    box.textContent = text;
    box.hidden = !text;
  }

  function renderConfirmation() {
    if (!machine.confirmed && !active) {
      showAlert(
        'Moves are blocked until the panel knows where the machine stands. Check the machine, ' +
          'enter its position under "Set position" and send it.',
      );
    }
  }

  // Why the last state answer forbids a move now, or '' (see RV.moveBlocker).
  function stateBlocker() {
    return RV.moveBlocker(watch.latest(), machine, machine.startId);
  }

  // Motion controls are usable only when nothing is running, the position is trusted and the
  // program's state answer agrees.
  function renderControls() {
    const idle = !active;
    const blocker = idle && machine.confirmed ? stateBlocker() : '';
    // Said here only when neither the alert nor the foreign move's line says it already.
    const said = !$('alert').hidden || !$('foreign-move').hidden;
    $('state-warning').textContent = blocker ? `Moves wait: ${blocker}` : '';
    $('state-warning').hidden = !blocker || said;
    const canMove = idle && machine.confirmed && !blocker;
    document.querySelectorAll('.jog').forEach((b) => (b.disabled = !canMove));
    $('goto').disabled = !canMove;
    $('set-position').disabled = !idle;
    $('check').disabled = !idle || Boolean(checking);
    $('run').disabled = !(canMove && program && program.runnable && !checking);
    document.querySelectorAll('.zero').forEach((b) => (b.disabled = !idle));
    $('program-file').disabled = !idle;
    $('pause').disabled = !active || active.stopping;
    $('pause').hidden = Boolean(active && active.paused);
    $('resume').hidden = !(active && active.paused);
    $('stop').disabled = !active || active.stopping;
  }

  function setMotionText(text) {
    $('motion-text').textContent = text;
  }

  function elapsedText(ms) {
    const s = Math.floor(ms / 1000);
    const h = Math.floor(s / 3600);
    const m = Math.floor((s % 3600) / 60);
    const pad = (n) => String(n).padStart(2, '0');
    return h ? `${h}:${pad(m)}:${pad(s % 60)}` : `${m}:${pad(s % 60)}`;
  }

  function renderProgress() {
    if (!program) {
      $('progress').value = 0;
      $('progress-text').textContent = 'No program checked';
      return;
    }
    const total = program.totalLines;
    $('progress').value = total ? programDoneLines / total : 0;
    let text = `${programDoneLines} of ${total} lines done`;
    if (active && active.kind === 'program') {
      text += ` · request ${Math.min(active.answered + 1, active.count)} of ${active.count}`;
      text += ` · ${elapsedText(Date.now() - active.startedAt)}`;
      if (active.left) {
        const left = RV.estimateMs(active.left, RV.loadBoxTime(storage));
        text += ` · about ${RV.durationText(left)} left`;
      }
    } else if (program.lastRunMs !== undefined) {
      text += ` · took ${elapsedText(program.lastRunMs)}`;
    }
    $('progress-text').textContent = text;
  }

  // While a run goes on the preview is drawn at most twice a second: a long program takes tens
  // of milliseconds to draw.
  let previewTimer = null;
  function renderPreviewSoon() {
    if (previewTimer) return;
    previewTimer = setTimeout(() => {
      previewTimer = null;
      renderPreview();
    }, 500);
  }

  function renderPreview() {
    RV.drawPreview($('preview'), {
      moves: program ? program.moves : [],
      refused: program ? program.refused : [],
      done: programDoneMoves,
      position: machine,
      limits: settings,
      whole: $('preview-whole').checked,
    });
    $('preview').title = 'Toolpath preview: cutting moves solid, rapids dashed, done part green, refused lines red';
  }

  function addLog(kind, text) {
    const entry = log.add(kind, text);
    const list = $('log');
    const item = document.createElement('li');
    item.className = { '>': 'sent', '<': 'answer', '!': 'failure', '-': 'note' }[kind] || '';
    item.textContent = log.format(entry);
    list.appendChild(item);
    while (list.children.length > LOG_SHOWN) list.removeChild(list.firstChild);
    list.scrollTop = list.scrollHeight;
  }

  function saveMachine() {
    RV.saveMachineState(storage, machine);
    renderPosition();
  }

  // ---- requests -------------------------------------------------------------------------------

  // One motion request. A fetch that rejects means the connection closed with no answer: the
  // program refused the request or cut it short, or is not running. Either way the machine may
  // not be where the panel thinks, so moves stay blocked until the position is set again.
  async function sendMotion(job) {
    // Planned from the panel's position: sent only while the program's registers stand there.
    const before = await watch.refresh();
    refusal = RV.moveBlocker(before, machine, machine.startId);
    if (refusal) {
      addLog('!', `not sent${job.describe ? ` (${job.describe})` : ''}: ${refusal}`);
      return { ok: false, error: refusal };
    }
    const line = RV.nextLine(machine.line);
    const { x, y, z } = job.target;
    const path = RV.motionPath({ line, delayMs: job.delayMs, x, y, z });
    machine.line = line;
    saveMachine();
    const what = job.describe ? ` (${job.describe})` : '';
    addLog('>', `GET ${path}${what}`);
    const sentAt = performance.now();
    const seconds = () => ((performance.now() - sentAt) / 1000).toFixed(1);
    watch.noteOwnRequest();
    try {
      const response = await fetch(path, { cache: 'no-store' });
      const body = await response.text();
      if (!response.ok) throw new Error(`answered ${response.status}`);
      addLog('<', `${response.status}, ${body.length} bytes after ${seconds()} s`);
      RV.recordAnswer(storage, { elapsedMs: performance.now() - sentAt, steps: job.steps, delayMs: job.delayMs });
      Object.assign(machine, job.target);
      saveMachine();
      // Answered is not done: the steps shown with the link closed reached no motor.
      const after = await watch.refresh();
      if (after && !RV.agrees(after)) {
        refusal =
          `line ${line} was answered, but not all its steps were written. ${RV.lagText(after)} ` +
          'Check the machine and confirm where it stands: Set position holds the written position.';
        machine.confirmed = false;
        offerWritten(after);
        return { ok: false, error: refusal };
      }
      return { ok: true };
    } catch (error) {
      const reason = error.message.startsWith('answered') ? error.message : 'empty reply or connection lost';
      addLog('!', `line ${line}: ${reason} after ${seconds()} s`);
      machine.confirmed = false;
      saveMachine();
      return { ok: false, error: reason };
    }
  }

  // A dwell: a line-0 request (no move, no line counter) whose "p=" the program pauses for.
  async function sendDwell(job) {
    const path = RV.motionPath({ line: 0, delayMs: job.ms });
    addLog('>', `GET ${path} (${job.describe})`);
    const sentAt = performance.now();
    try {
      const response = await fetch(path, { cache: 'no-store' });
      await response.text();
      if (!response.ok) throw new Error(`answered ${response.status}`);
      addLog('<', `${response.status}: dwelt ${((performance.now() - sentAt) / 1000).toFixed(1)} s`);
      return { ok: true };
    } catch (error) {
      const reason = error.message.startsWith('answered') ? error.message : 'no answer';
      addLog('!', `dwell: ${reason}`);
      return { ok: false, error: reason };
    }
  }

  function sendJob(job) {
    if (job.kind === 'dwell') return sendDwell(job);
    if (job.kind === 'output') return portOutput(job.value, job.describe);
    return sendMotion(job);
  }

  // After a program run that did not reach its end: the mapped outputs off, each once.
  async function switchOutputsOff() {
    for (const value of RV.offValues(settings)) await portOutput(value, 'outputs off after the stop');
  }

  const subtractDone = (left, job) => {
    if (job.kind === 'move') {
      left.steps -= job.steps;
      left.delayMs -= job.delayMs * (job.steps + 1);
    } else if (job.kind === 'dwell') left.dwellMs -= job.ms;
  };

  // Runs jobs through the one-at-a-time runner. kind 'program' or 'move'; jobs an array or, for
  // a program, the plan's job generator with its count and totals.
  async function runJobs(kind, jobs, label, count = jobs.length, totals = null) {
    const run = { kind, count, label, startedAt: Date.now(), answered: 0, paused: false, stopping: false };
    run.left = totals ? { ...totals } : null;
    const describe = (job) => {
      const part = job.parts > 1 ? `, ${job.kind === 'dwell' ? 'part' : 'stretch'} ${job.part} of ${job.parts}` : '';
      const again = job.leadIn ? ', set again' : '';
      const what = { dwell: 'dwell on ', output: `output ${job.value} (${job.word}${again}) of `, pause: 'pause on ' }[job.kind];
      if (kind === 'program') return `${what || (job.leadIn ? 'to the start of ' : '')}line ${job.line}${part}`;
      return `${label}${part}`;
    };
    run.runner = RV.createRunner(
      jobs,
      (job) => sendJob({ ...job, describe: describe(job) }),
      {
        onState(state, index, job) {
          run.paused = state === 'paused';
          if (state === 'running') {
            const boxes = job.kind === 'move' ? ' · close each "nDebug" box on the program\'s window' : '';
            setMotionText(`${job.kind === 'dwell' ? 'Dwelling' : 'Moving'}: ${describe(job)}${boxes}`);
          } else if (state === 'pausing') {
            setMotionText('Pausing after this request…');
          } else if (state === 'paused' && job && job.kind === 'pause') {
            setMotionText(job.text);
            showAlert(job.text);
            addLog('-', `paused: ${job.text}`);
          } else if (state === 'paused') {
            setMotionText(`Paused before ${describe(job)}`);
            addLog('-', 'paused');
          } else if (state === 'stopping') {
            setMotionText('Stopping after this request…');
          }
          renderControls();
        },
        onDone(job) {
          run.answered += 1;
          if (job.kind === 'pause') showAlert('');
          if (run.left) subtractDone(run.left, job);
          if (kind === 'program') {
            programDoneLines = job.linesDone;
            programDoneMoves = job.movesDone;
            renderProgress();
          }
          renderPreviewSoon();
        },
      },
    );
    active = run;
    showAlert('');
    renderControls();
    const ticker = setInterval(renderProgress, 1000);
    const result = await run.runner.start();
    clearInterval(ticker);
    active = null;
    renderPosition(); // Set position offers the last commanded point again
    const took = elapsedText(Date.now() - run.startedAt);
    if (result.outcome === 'done') {
      setMotionText(`Idle · ${label} done in ${took}`);
      addLog('-', `${label} done, ${result.next} requests in ${took}`);
    } else if (result.outcome === 'stopped') {
      const where = result.job ? ` before ${describe(result.job)}` : '';
      setMotionText(`Stopped${where}`);
      addLog('-', `${label} stopped${where}`);
      showAlert('');
    } else if (refusal) {
      setMotionText('Stopped: see the message above');
      const where = result.job && count > 1 ? ` at ${describe(result.job)}` : '';
      showAlert(`${label} stopped${where}: ${refusal}`);
      addLog('-', `${label} stopped: ${refusal}`);
    } else {
      const text =
        `${label} stopped: ${describe(result.job)} got no answer (${result.error}). The program ` +
        'refused or cut short the request, or is not running. The machine may be anywhere on that ' +
        'stretch: check it, then use "Set position".';
      setMotionText('Failed: see the message above');
      showAlert(text);
    }
    if (kind === 'program') program.lastRunMs = Date.now() - run.startedAt;
    if (kind === 'program' && result.outcome !== 'done') await switchOutputsOff();
    renderControls();
    renderProgress();
    renderPreview();
    return result;
  }

  // ---- jog, go-to, set position ------------------------------------------------------------

  function jogSize() {
    const checked = document.querySelector('input[name="jog-size"]:checked');
    return Number(checked ? checked.value : 1);
  }

  function refuse(text) {
    $('jog-message').textContent = text;
    addLog('-', `refused: ${text}`);
  }

  function moveTo(target, label) {
    if (active || !machine.confirmed) return;
    const blocker = stateBlocker();
    if (blocker) return refuse(`${label}: ${blocker}`);
    const here = { x: machine.x, y: machine.y, z: machine.z };
    const planned = RV.moveJobs(here, target, settings);
    if (planned.error) return refuse(`${label}: ${planned.error}`);
    if (!planned.jobs.length) return refuse(`${label}: already there`);
    $('jog-message').textContent = '';
    return runJobs('move', planned.jobs, label);
  }

  function jog(axis, direction) {
    const size = jogSize();
    const target = { x: machine.x, y: machine.y, z: machine.z };
    target[axis] += direction * size;
    return moveTo(target, `jog ${axis.toUpperCase()}${direction > 0 ? '+' : '−'}${size}`);
  }

  function readGoto() {
    const unit = $('goto-unit').value;
    const target = { x: machine.x, y: machine.y, z: machine.z };
    for (const axis of ['x', 'y', 'z']) {
      const input = $(`goto-${axis}`);
      if (input.validity.badInput) return { error: `${axis.toUpperCase()} is not a number` };
      const text = input.value.trim();
      if (text === '') continue;
      const value = Number(text);
      if (!Number.isFinite(value)) return { error: `${axis.toUpperCase()} "${text}" is not a number` };
      target[axis] = unit === 'mm' ? Math.round(value * scale()[axis]) + 0 : value;
    }
    return { target };
  }

  async function setPosition(event) {
    event.preventDefault();
    if (active) return;
    const point = {};
    for (const axis of ['x', 'y', 'z']) {
      const input = $(`set-${axis}`);
      const text = input.value.trim();
      if (text === '' || input.validity.badInput) {
        return showAlert(`Set position refused: enter ${axis.toUpperCase()} in steps`);
      }
      point[axis] = Number(text);
    }
    const problems = RV.checkPoint(point, settings);
    if (problems.length) return showAlert(`Set position refused: ${problems.join('; ')}`);
    const path = RV.setPositionPath(point);
    addLog('>', `GET ${path} (set position)`);
    $('set-position').disabled = true;
    watch.noteOwnRequest();
    try {
      const response = await fetch(path, { cache: 'no-store' });
      await response.text();
      if (!response.ok) throw new Error(`answered ${response.status}`);
      addLog('<', `${response.status}: position set`);
      // Confirmed under the start id the program has now: a later restart undoes it.
      const now = await watch.refresh();
      const r = now && now.registers;
      if (!r || r.x !== point.x || r.y !== point.y || r.z !== point.z) {
        throw new Error('the state answer does not show the position set');
      }
      offer = null;
      Object.assign(machine, point, { confirmed: true, startId: now.startId });
      saveMachine();
      showAlert('');
      invalidateProgram();
    } catch (error) {
      const answered = /^(answered|the state)/.test(error.message);
      addLog('!', `set position: ${answered ? error.message : 'no answer'}`);
      showAlert(answered ? `Set position: ${error.message}` : 'Set position got no answer: is the program running?');
    }
    renderControls();
    renderPreview();
  }

  // ---- program --------------------------------------------------------------------------------

  function invalidateProgram() {
    if (!program && !checking) return;
    program = null;
    checking = null;
    $('read-row').hidden = true;
    programDoneLines = 0;
    programDoneMoves = 0;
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
    refusedBox: $('refused-box'),
    refusedTitle: $('refused-title'),
    refusedList: $('refused-list'),
    ignoredBox: $('ignored-box'),
    ignoredTitle: $('ignored-title'),
    ignoredList: $('ignored-list'),
    estimate: $('estimate'),
  });

  // Reads and checks the program a slice at a time, with a progress bar; a change of the program
  // meanwhile drops the check.
  async function checkNow() {
    if (active) return;
    const here = { x: machine.x, y: machine.y, z: machine.z };
    const token = {};
    program = null;
    checking = token;
    $('read-row').hidden = false;
    $('read-progress').value = 0;
    $('read-text').textContent = 'Reading…';
    renderControls();
    const startedAt = performance.now();
    const checked = await RV.checkProgramSliced(programText(), settings, here, {
      isCancelled: () => checking !== token,
      onProgress(read, total) {
        $('read-progress').value = total ? read / total : 1;
        $('read-text').textContent = `Reading line ${read} of ${total}`;
      },
    });
    if (checking !== token || !checked) return;
    checking = null;
    $('read-row').hidden = true;
    program = checked;
    programDoneLines = 0;
    programDoneMoves = 0;
    RV.renderProgramSummary(summaryElements(), program, settings, RV.loadBoxTime(storage));
    const took = Math.round(performance.now() - startedAt);
    addLog(
      '-',
      `checked program in ${took} ms: ${program.moves.length} moves, ${program.refused.length} refused lines, ` +
        `${program.violations.length} outside the limits`,
    );
    renderProgress();
    renderControls();
    // In a task of its own: a long program takes tens of milliseconds to draw.
    setTimeout(renderPreview, 0);
  }

  async function runProgram() {
    if (active || !program || !machine.confirmed) return;
    const startLine = Math.max(1, Math.floor(Number($('start-line').value) || 1));
    const here = { x: machine.x, y: machine.y, z: machine.z };
    const planned = RV.programJobs(program, startLine, here, settings);
    if (planned.error) {
      showAlert(`Run refused: ${planned.error}`);
      return;
    }
    programDoneLines = startLine - 1;
    const firstMove = program.moves.findIndex((m) => m.line >= startLine);
    programDoneMoves = firstMove < 0 ? program.moves.length : firstMove;
    addLog('-', `run from line ${startLine}: ${planned.count} requests`);
    const label = `program from line ${startLine}`;
    const result = await runJobs('program', planned.jobs, label, planned.count, planned.totals);
    if (result.outcome === 'done') {
      // Re-anchor incremental moves at the new point so that Run again is a fresh run.
      const doneIn = program.lastRunMs;
      await checkNow();
      if (!program) return;
      program.lastRunMs = doneIn;
      programDoneLines = program.totalLines;
      programDoneMoves = program.moves.length;
      renderProgress();
      renderPreview();
    }
  }

  // A file longer than this is not put into the text box whole: laying out a megabyte of text
  // there blocks the page for half a second. The box shows its start, read-only.
  const TEXT_BOX_MAX_CHARS = 100000;
  const EXCERPT_LINES = 500;
  let fileProgram = null; // { name, text, lines } of a long file, null when the text box holds the program

  const programText = () => (fileProgram ? fileProgram.text : $('program-text').value);

  function showProgramSource() {
    const box = $('program-text');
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
    const file = $('program-file').files[0];
    if (!file) return;
    const text = await file.text();
    if (text.length > TEXT_BOX_MAX_CHARS) {
      let end = 0;
      for (let n = 0; n < EXCERPT_LINES && end >= 0; n += 1) end = text.indexOf('\n', end + 1);
      fileProgram = { name: file.name, text, lines: RV.splitLines(text).length };
      $('program-text').value = end < 0 ? text : text.slice(0, end + 1);
    } else {
      fileProgram = null;
      $('program-text').value = text;
    }
    showProgramSource();
    addLog('-', `opened ${file.name} (${file.size} bytes)`);
    $('start-line').value = 1;
    checkNow();
    $('program-file').value = '';
  }

  function clearProgram() {
    fileProgram = null;
    $('program-text').value = '';
    showProgramSource();
    invalidateProgram();
  }

  // ---- the program's state ----------------------------------------------------------------

  // Set position offers the written position: where the motor steps really took the machine.
  function offerWritten(state) {
    offer = { x: state.written.x, y: state.written.y, z: state.registers.z };
    renderPosition();
  }

  const storedSeen = machine.seen; // the last answer of an earlier page load

  // Each state answer: the position and line every browser shows alike. A new start id undoes
  // the confirmation; a lag between registers and written position asks for one.
  function onState(state, events, before) {
    const r = state.registers;
    const shown = () => [machine.x, machine.y, machine.z, machine.line, offer && Object.values(offer)].join();
    const shownBefore = shown();
    if (!active) Object.assign(machine, { x: r.x, y: r.y, z: r.z, line: r.line });
    // The last written position of the run before this one, seen by this page or an earlier one.
    const previous = before ? { startId: before.startId, ...before.written, z: before.registers.z } : storedSeen;
    machine.seen = { startId: state.startId, x: state.written.x, y: state.written.y, z: r.z };
    if (machine.startId !== null && machine.startId !== state.startId) {
      // Once per restart: the position is confirmed under no run until Set position.
      machine.confirmed = false;
      machine.startId = null;
      const last = previous && previous.startId !== state.startId ? previous : null;
      offer = last && { x: last.x, y: last.y, z: last.z };
      if (!events.some((e) => e.kind === 'restart')) addLog('-', 'program restarted since the position was confirmed');
      showAlert(
        'The program was restarted: its registers are back at 0. Moves are blocked until you confirm ' +
          'where the machine stands.' +
          (offer ? ` Set position holds the last written position (X ${offer.x}, Y ${offer.y}, Z ${offer.z}): check the machine, then send it.` : ''),
      );
    } else if (!active && !RV.agrees(state) && events.some((e) => e.kind === 'lag')) {
      offerWritten(state);
      showAlert(`${RV.lagText(state)} Moves are blocked until you confirm where the machine stands: Set position holds the written position.`);
    }
    // Shown again only on a change: Set position's fields may hold what the operator is typing.
    if (shown() !== shownBefore) saveMachine();
    else RV.saveMachineState(storage, machine);
    renderControls();
  }

  const watch = RV.createStatePanel({ ownMove: () => Boolean(active), onState, log: addLog });

  // ---- parallel port --------------------------------------------------------------------------

  async function portOutput(value, what = `parallel port ${value}`) {
    const path = RV.portOutputPath(value);
    addLog('>', `GET ${path} (${what})`);
    try {
      const response = await fetch(path, { cache: 'no-store' });
      await response.text();
      if (!response.ok) throw new Error(`answered ${response.status}`);
      addLog('<', `${response.status}: output ${value} sent`);
      return { ok: true };
    } catch (error) {
      addLog('!', `parallel port ${value}: no answer`);
      return { ok: false, error: 'no answer to the output' };
    }
  }

  // ---- work zero ------------------------------------------------------------------------------

  const workKey = (axis) => `work${axis.toUpperCase()}`;

  function zeroHere(axis) {
    if (active) return;
    const key = workKey(axis);
    const errors = RV.saveSettings(storage, { ...settings, [key]: machine[axis] });
    if (errors.length) return refuse(errors[0]);
    settings[key] = machine[axis];
    addLog('-', `work zero ${axis.toUpperCase()} set at ${machine[axis]} steps`);
    invalidateProgram();
    renderSettings();
    renderPosition();
  }

  // ---- keyboard -------------------------------------------------------------------------------

  const KEYS = { ArrowLeft: ['x', -1], ArrowRight: ['x', 1], ArrowUp: ['y', 1], ArrowDown: ['y', -1] };

  function onKey(event) {
    if (!$('keyboard-jog').checked || !(event.key in KEYS)) return;
    // Arrows keep their meaning in text fields; on the switch and the step sizes they jog.
    const target = event.target || {};
    const typing = ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName);
    if (typing && target.type !== 'checkbox' && target.type !== 'radio') return;
    event.preventDefault();
    if (event.repeat) return; // a held key jogs once
    const [axis, direction] = KEYS[event.key];
    jog(axis, direction);
  }

  // ---- wiring ---------------------------------------------------------------------------------

  function downloadLog() {
    const blob = new Blob([log.toText()], { type: 'text/plain;charset=utf-8' });
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    const started = log.entries.length ? log.entries[0].time.replace(/[: ]/g, '-') : 'empty';
    link.download = `redo-velto-log-${started}.txt`;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  }

  function saveStepDelay() {
    const errors = RV.saveSettings(storage, { ...settings, stepDelayMs: $('step-delay').value });
    if (errors.length) {
      refuse(errors[0]);
      $('step-delay').value = settings.stepDelayMs;
      return;
    }
    settings.stepDelayMs = Number($('step-delay').value);
    invalidateProgram();
  }

  document.querySelectorAll('.jog').forEach((button) =>
    button.addEventListener('click', () => jog(button.dataset.axis, Number(button.dataset.dir))),
  );
  document
    .querySelectorAll('input[name="jog-size"]')
    .forEach((r) => r.addEventListener('change', renderJogSize));
  document.querySelectorAll('.port').forEach((button) =>
    button.addEventListener('click', () => portOutput(Number(button.dataset.value))),
  );
  document.querySelectorAll('.zero').forEach((button) =>
    button.addEventListener('click', () => zeroHere(button.dataset.axis)),
  );
  $('preview-whole').addEventListener('change', renderPreview);
  $('set-position-form').addEventListener('submit', setPosition);
  $('goto-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const read = readGoto();
    if (read.error) return refuse(`go to: ${read.error}`);
    moveTo(read.target, `go to X${read.target.x} Y${read.target.y} Z${read.target.z}`);
  });
  $('step-delay').addEventListener('change', saveStepDelay);
  $('program-text').addEventListener('input', invalidateProgram);
  $('program-clear').addEventListener('click', clearProgram);
  $('program-file').addEventListener('change', openFile);
  $('check').addEventListener('click', checkNow);
  $('run').addEventListener('click', runProgram);
  $('pause').addEventListener('click', () => active && active.runner.pause());
  $('resume').addEventListener('click', () => {
    if (!active) return;
    addLog('-', 'resumed');
    active.runner.resume();
  });
  $('stop').addEventListener('click', () => {
    if (!active) return;
    active.stopping = true;
    addLog('-', 'stop asked');
    active.runner.stop();
    renderControls();
  });
  $('log-download').addEventListener('click', downloadLog);
  document.addEventListener('keydown', onKey);
  globalThis.addEventListener('resize', renderPreview);
  globalThis.addEventListener('beforeunload', (event) => {
    if (active) event.preventDefault();
  });

  renderSettings();
  renderPosition();
  renderConfirmation();
  renderControls();
  renderProgress();
  renderPreview();
  addLog('-', 'panel loaded');
  watch.start();
})();
