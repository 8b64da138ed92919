/*
 * Loads the settings at start-up and saves them again on each change. Loading settles what later
 * writes may do: `file` and `fileUnread` record whether there is a place to save to and whether
 * the file there may be replaced, and writeSetting goes by both. It must therefore run before the
 * first write.
 */
#include "setup/machine_setup.h"

#include "setup/setup_file_text.h"
#include "setup/store_file.h"

void loadMachineSetup(Os& os, MachineSetup& setup) {
  // Everything loaded is reset first, so each early return below leaves an empty store and no
  // notice or flag from before. `run` is not touched.
  setup.store = SetupStore{};
  setup.notice.clear();
  setup.fileUnread = false;
  if (!os.settingsPlace(kSetupFolderName, kSetupFileName, setup.folder, setup.file)) {
    // The empty path is the mark writeSetting looks for: with it, a change that would need saving
    // ends as NotSaved.
    setup.folder.clear();
    setup.file.clear();
    setup.notice =
        "The system names no local application data folder: the settings cannot be kept, and "
        "the program started from the defaults.";
    return;
  }
  std::string text;
  switch (readWholeFile(os, setup.file, kSetupFileMax, text)) {
    case FileRead::Missing:
      return;  // the first run: nothing set yet
    case FileRead::Unreadable:
      // Another program may hold it open unshared, or it is no file this program wrote: either
      // way it may hold the operator's settings, so it is never overwritten.
      setup.fileUnread = true;
      setup.notice = "At start the settings file " + setup.file +
                     " could not be read (another program held it open, or it is larger than " +
                     std::to_string(kSetupFileMax) +
                     " bytes): it is kept as it is, the program started from the defaults, and "
                     "no setting can be changed. Close the program that holds the file (or move "
                     "the file aside), then start this program again.";
      return;
    case FileRead::Read:
      break;
  }
  if (readSetupFileText(text, setup.store)) return;
  const std::string kept = setup.file + kSetupDamagedSuffix;
  if (os.moveFileReplacing(setup.file.c_str(), kept.c_str())) {
    setup.notice = "At start the settings file " + setup.file + " was damaged: it is kept as " +
                   kept + ", and the program started from the defaults.";
  } else {
    setup.notice = "At start the settings file " + setup.file +
                   " was damaged: the program started from the defaults.";
  }
}

SetupChange writeSetting(Os& os, MachineSetup& setup, const std::string& key,
                         const std::string& value) {
  if (setup.fileUnread) return SetupChange::FileUnread;
  // The copy is taken before the change because setSetupEntry works on the store in place. Putting
  // it back restores the version along with the entries.
  const SetupStore before = setup.store;
  SetupChange change = setSetupEntry(setup.store, key, value);
  // Only a real change reaches the disk; refusals and Unchanged pass straight through. The path is
  // tested first, so saveStore is not called without one.
  if ((change == SetupChange::Stored || change == SetupChange::Removed) &&
      (setup.file.empty() || !saveStore(os, setup.folder, setup.file, setup.store))) {
    setup.store = before;
    change = SetupChange::NotSaved;
  }
  return change;
}
