/*
 * Keeps a run's position, line and program on file. keepRun works out the present facts with
 * runFactsNow, compares them with what the file holds and, by the moment it is called at, saves,
 * defers or skips. A deferred save waits in run.pending for a later call.
 */
#include "server/run_keeping.h"

RunFacts runFactsNow(const KeptRun& run, const StepTally& tally, const MotionState& registers,
                     bool quitting) {
  RunFacts facts;
  const std::uint32_t startX = run.last ? run.last->x : 0;
  const std::uint32_t startY = run.last ? run.last->y : 0;
  // Until a Set position the tally counts from 0 at the start, where the machine stood at the
  // record's point. Unsigned arithmetic wraps as the registers do.
  facts.x = tally.xStated ? tally.writtenX : startX + tally.writtenX;
  facts.y = tally.yStated ? tally.writtenY : startY + tally.writtenY;
  // Until run.moved is set, the last record's line and program stand, so the registers' values do
  // not replace them.
  if (run.moved || !run.last) {
    facts.z = registers.z;
    facts.line = registers.lineNumber;
    facts.program = run.program;
  } else {
    facts.z = run.last->z;
    facts.line = run.last->line;
    facts.program = run.last->program;
  }
  const bool lastQuit = run.last && run.last->quit;
  // Each axis needs a position stated since the start or a last record that was itself a quit;
  // with X stated, Y not and no such record, quit stays false.
  facts.quit = quitting && (tally.xStated || lastQuit) && (tally.yStated || lastQuit);
  return facts;
}

void keepRun(MotionContext& motion, MachineSetup& setup, KeepAt when) {
  KeptRun& run = setup.run;
  if (run.file.empty() || run.ended) return;
  const std::uint32_t now = motion.os.tickCount();
  const RunFacts facts = runFactsNow(run, motion.tally, motion.state, when == KeepAt::Quit);
  // What the file holds now.
  const std::optional<RunFacts>& onFile = run.saved ? run.saved : run.last;
  const bool changed = !onFile || !sameRun(facts, *onFile);
  const bool gapPassed = !run.saved || now - run.savedAt >= kRunSaveGapMs;
  switch (when) {
    case KeepAt::MoveStart:
      // A record marked quit is rewritten before the move: facts.quit is false here, so a run that
      // breaks off mid-move does not leave the old mark standing.
      if (!run.saved && onFile && onFile->quit) {
        saveKeptRun(motion.os, setup.folder, run, facts, now);
      }
      run.moved = true;
      return;
    case KeepAt::MoveEnd:
      if (!changed) return;
      if (gapPassed) {
        saveKeptRun(motion.os, setup.folder, run, facts, now);
      } else {
        run.pending = true;
      }
      return;
    case KeepAt::Check:
      if (run.pending && gapPassed) saveKeptRun(motion.os, setup.folder, run, facts, now);
      return;
    case KeepAt::Now:
      if (changed || run.pending) saveKeptRun(motion.os, setup.folder, run, facts, now);
      return;
    case KeepAt::Quit:
      saveKeptRun(motion.os, setup.folder, run, facts, now);
      // Later calls return at the top, so none of them overwrites the quit record.
      run.ended = true;
      return;
  }
}
