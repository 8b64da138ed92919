// The machine's setup as the program keeps it between runs: the store, the file it is saved to
// in the user's local application data folder, and what the operator must be told about it.
//
// A save (saveStore) never leaves a half-written file in place of a whole one: the new text goes
// to a file of its own beside the settings file (kSetupNewSuffix), is flushed to the disk, and
// only then takes the settings file's place in one rename, which returns once it is on the disk.
// A crash or power cut before the rename leaves the old file as it was; after it, the new one.
#pragma once

#include <string>

#include "platform/os.h"
#include "setup/run_record.h"
#include "setup/setup_store.h"
#include "setup/store_file.h"

// The folder under the platform's place for a user's program data, and the files in it.
constexpr char kSetupFolderName[] = "Redo-Velto";
constexpr char kSetupFileName[] = "settings.txt";
constexpr char kSetupDamagedSuffix[] = ".damaged";  // a damaged file, kept for the operator
// A settings file longer than this is no file the program wrote: bytes.
constexpr std::uint32_t kSetupFileMax = 16384;

struct MachineSetup {
  SetupStore store;
  std::string folder;  // the folder that holds it, created at the first save
  std::string file;    // the settings file's path; empty when the system named no folder
  std::string notice;  // what the operator must know since start-up ("" when all is well)
  // The settings file was there at start but could not be read whole (another program held it
  // open, or it is longer than kSetupFileMax): it is kept as it is and every write is refused
  // (FileUnread) until a start reads it.
  bool fileUnread = false;

  KeptRun run;  // the position and program kept beside the settings file (loadKeptRun)
};

// At start-up: finds the settings file (asking the platform where settings are kept) and loads
// it. A missing file is an empty store. A damaged one is renamed aside (to the
// file's name with kSetupDamagedSuffix, replacing an older one) so no later save overwrites it,
// and the store starts empty, with a notice that says so. A file that is there but cannot be read
// whole is left as it is: the store starts empty, with a notice, and writes are refused.
void loadMachineSetup(Os& os, MachineSetup& setup);

// Sets `key` to `value` (an empty value removes it) and saves the store when it changed. A
// change that cannot be saved is undone: NotSaved, and the store is as it was. Refused,
// FileUnread, while the file read at start could not be read. Returns the outcome, which the
// write's answer reports.
SetupChange writeSetting(Os& os, MachineSetup& setup, const std::string& key,
                         const std::string& value);
