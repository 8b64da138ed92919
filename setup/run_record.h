// What the program keeps of its run for the next start: where the written step bytes left the
// machine, the Z and line registers, the program that was running, and whether the run ended as
// the program quit. The machine's position belongs to the program, not to a browser: after a
// restart every browser offers the same saved point.
//
// It is kept beside the settings file, in a file of its own (kRunFileName) in the same format
// and through the same atomic save. So a save after a move moves the setup's version on for no
// browser (each would take its setup copy for stale on every move), takes none of the operator's
// 64 keys, and no setup write (/u) can reach it.
//
//   redo-velto settings 1
//   version 0
//   ended=unknown
//   line=14
//   program=9c1f0e22a4b7d3e1
//   x=1294
//   y=1131
//   z=0
//   end 6
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/os.h"

constexpr char kRunFileName[] = "run.txt";
// A move's end saves the record at most this often, ms: a job of short moves would otherwise
// write the disk several times a second. What waits is saved when the gap has passed.
constexpr std::uint32_t kRunSaveGapMs = 1000;
// A program's hash as the panel computes it of the program's text: 16 hex digits.
constexpr std::size_t kProgramHashLength = 16;

// One saved record.
struct RunFacts {
  std::uint32_t x = 0;     // steps: where the written bytes left the machine
  std::uint32_t y = 0;     // steps
  std::uint32_t z = 0;     // steps: the Z register
  std::uint32_t line = 0;  // the line register: the G-code line of the last motion request
  std::string program;     // the running program's hash ("" when no run was started)
  // Saved as the program quit, from a position it knew (stated by Set position, or taken over
  // from a record that ended so). Every other save is made while the program runs: a record
  // found without this was left by a run that ended some other way (a crash, a power cut, a
  // killed process), and the bytes of a last move may be missing from it.
  bool quit = false;
};

// Whether two records say the same of the machine and the program (how it ended aside).
bool sameRun(const RunFacts& a, const RunFacts& b);

// The run record of this run of the program. One per program, in MachineSetup.
struct KeptRun {
  std::string file;              // its path; "" when the system names no folder: nothing saved
  std::optional<RunFacts> last;  // as the last run left it, read at start; none on a first run
  std::string program;           // the running program's hash, from a run's start ("" none)
  // A motion request has been served in this run, or a run's start named its program: from then
  // on the Z and line registers, and the program whose line that is, are this run's. Before it
  // they are the last run's record's, so a start and a quit with no move between keep what the
  // record said.
  bool moved = false;
  std::optional<RunFacts> saved;  // what this run saved last; none yet
  std::uint32_t savedAt = 0;      // tickCount() of that save, ms
  bool pending = false;           // a change waits for kRunSaveGapMs to pass since savedAt
  bool ended = false;             // saved as the program quit: nothing is saved after it
};

// Whether `hash` is a program's hash: kProgramHashLength digits 0-9, a-f.
bool validProgramHash(const std::string& hash);

// The file's bytes for `facts`, and back; false for a text that is not a whole record (read as
// the settings file is, then every key present and each value in its range).
std::string runFileText(const RunFacts& facts);
bool readRunFileText(const std::string& text, RunFacts& into);

// At start-up, once the settings' folder is known (`folder`, "" when the system names none): the
// record the last run left in it. A missing, unreadable or damaged file is no record (the
// operator then states the position, as on a first run). Unlike the settings file, one that is
// there but could not be read is replaced by the next save: it holds nothing the operator typed,
// only what the program counted, and keeping it would leave the position unkept for the run.
void loadKeptRun(Os& os, const std::string& folder, KeptRun& run);

// Saves `facts` now (atomically) in `folder`, the one loadKeptRun was given (created when
// missing); on success they are run.saved as of `now`. Nothing waits after it either way: a save
// that fails (the disk full, the folder gone) is not retried by the timer, and the next change,
// the link's close or the quit tries again.
bool saveKeptRun(Os& os, const std::string& folder, KeptRun& run, const RunFacts& facts,
                 std::uint32_t now);
