// From a checked program or a single move to the list of motion requests a run makes: each a
// stretch of bounded length, with the program line it belongs to and how far the run has come
// once it is answered.
(function (exports) {
  'use strict';

  const lib =
    typeof require === 'function'
      ? { ...require('./gcode.js'), ...require('./limits.js'), ...require('./stretch.js') }
      : globalThis.RV;

  function samePoint(a, b) {
    return a.x === b.x && a.y === b.y && a.z === b.z;
  }

  // Parses the program against the settings, counting incremental moves from `position`, and
  // checks every point against the travel limits. `steps` is the X + Y steps of all moves: the
  // number of "nDebug" boxes the program will show.
  function checkProgram(text, settings, position) {
    const parsed = lib.parseProgram(text, {
      stepsPerMm: settings.stepsPerMm,
      start: position,
      stepDelayMs: settings.stepDelayMs,
    });
    const violations = lib.checkMoves(position, parsed.moves, settings);
    let steps = 0;
    for (const m of parsed.moves) steps += Math.abs(m.to.x - m.from.x) + Math.abs(m.to.y - m.from.y);
    return { ...parsed, violations, steps, anchor: { ...position } };
  }

  // The stretches of one straight move as requests.
  function stretchJobs(from, to, fields, stretchSteps) {
    const points = lib.splitMove(from, to, stretchSteps);
    return points.map((target, k) => ({ ...fields, target, part: k + 1, parts: points.length }));
  }

  // The requests of a run of `program` (from checkProgram) from line startLine on, with the
  // machine at `position`. When the run starts past the program's first move, the machine first
  // goes straight to the point where the first move run begins. Returns { jobs } or { error }.
  // Each job: { line, target, delayMs, part, parts, leadIn, linesDone, movesDone }, the last two
  // counting the program's lines and moves finished once this request is answered.
  function programJobs(program, startLine, position, settings) {
    if (program.violations.length) return { error: 'the program leaves the travel limits' };
    const first = program.moves.findIndex((m) => m.line >= startLine);
    if (first < 0) return { error: `no move on line ${startLine} or after it` };
    const moves = program.moves.slice(first);
    const targets = [moves[0].from, ...moves.map((m) => m.to)];
    const outside = lib.checkMoves(position, targets.map((to) => ({ line: 0, to })), settings);
    if (outside.length) return { error: `outside the travel limits: ${outside[0].problems.join('; ')}` };

    const jobs = [];
    let at = position;
    if (first > 0 && !samePoint(at, moves[0].from)) {
      const fields = { line: moves[0].line, delayMs: settings.stepDelayMs, leadIn: true };
      const done = { linesDone: startLine - 1, movesDone: first };
      jobs.push(...stretchJobs(at, moves[0].from, { ...fields, ...done }, settings.stretchSteps));
      at = moves[0].from;
    }
    moves.forEach((move, i) => {
      const nextLine = i + 1 < moves.length ? moves[i + 1].line : program.totalLines + 1;
      const fields = { line: move.line, delayMs: move.delayMs, leadIn: false };
      const parts = stretchJobs(at, move.to, fields, settings.stretchSteps);
      parts.forEach((job, k) => {
        const last = k === parts.length - 1;
        job.linesDone = last ? nextLine - 1 : move.line - 1;
        job.movesDone = last ? first + i + 1 : first + i;
      });
      jobs.push(...parts);
      at = move.to;
    });
    return { jobs };
  }

  // The requests of one move from `position` to `target` (a jog or a go-to). Returns { jobs } or
  // { error } when the target is outside the travel limits.
  function moveJobs(position, target, settings) {
    const problems = [...lib.checkPoint(position, settings), ...lib.checkPoint(target, settings)];
    if (problems.length) return { error: `outside the travel limits: ${problems.join('; ')}` };
    if (samePoint(position, target)) return { jobs: [] };
    const fields = { line: 0, delayMs: settings.stepDelayMs, leadIn: false, linesDone: 0, movesDone: 0 };
    return { jobs: stretchJobs(position, target, fields, settings.stretchSteps) };
  }

  Object.assign(exports, { checkProgram, programJobs, moveJobs });
})(typeof module === 'object' ? module.exports : (globalThis.RV = globalThis.RV || {}));
