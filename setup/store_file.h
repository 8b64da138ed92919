// Reading a store's file whole and saving one atomically: the settings file and the run record
// beside it both go through these.
//
// A save never leaves a half-written file in place of a whole one: the new text goes to a file
// of its own beside the target (its name with kSetupNewSuffix), is flushed to the disk, and only
// then takes the target's place in one rename, which returns once it is on the disk. A crash or
// power cut before the rename leaves the old file as it was; after it, the new one.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os.h"
#include "setup/setup_store.h"

constexpr char kSetupNewSuffix[] = ".new";  // the text being saved, before its rename

// What the file at a path holds: Read, with its bytes; Missing; or Unreadable (it is there but
// cannot be opened, or is longer than `limit` bytes).
enum class FileRead { Read, Missing, Unreadable };

FileRead readWholeFile(Os& os, const std::string& path, std::uint32_t limit, std::string& text);

// Writes `store` (its file text) to `path` in `folder`, creating the folder when missing. False
// when any step failed; the file at `path` is then as it was.
bool saveStore(Os& os, const std::string& folder, const std::string& path, const SetupStore& store);
