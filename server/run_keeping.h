// When the program saves its run record (setup/run_record.h): at a move's end at most once a
// second, at the link's close, at a run's start and at the quit. Never from the step loop: a
// step's byte costs no file write.
#pragma once

#include "motion/motion_state.h"
#include "motion/step_output.h"
#include "motion/step_tally.h"
#include "setup/machine_setup.h"
#include "setup/run_record.h"

enum class KeepAt {
  MoveStart,  // a motion request is about to be served
  MoveEnd,    // it has been answered: saved unless one was saved within kRunSaveGapMs
  Check,      // the record's timer (kRunSaveTimerId): what waits, once kRunSaveGapMs has passed
  Now,        // the link closed, or a run started: saved at once when anything changed
  Quit,       // the main window is going: the last save of the run
};

// The record as it stands: the written position, counted on each axis from the last run's
// record until a Set position has stated that axis; the Z and line registers and the running
// program once this run has moved (KeptRun::moved), the record's before. Marked quit only with
// `quitting` and a position the program knew: each axis stated since the start, or taken over from
// a record that ended as the program quit.
RunFacts runFactsNow(const KeptRun& run, const StepTally& tally, const MotionState& registers,
                     bool quitting);

// Saves the record of `setup.run` as `when` asks. A move's start saves only once per run, and
// only when the file still claims a quit: from its first byte on that would no longer be true.
void keepRun(MotionContext& motion, MachineSetup& setup, KeepAt when);
