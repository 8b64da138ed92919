#include "setup/machine_setup.h"

#include "setup/setup_file_text.h"

namespace {
// What the file at `path` holds: Read, with its bytes; Missing; or Unreadable (it is there but
// cannot be opened, or is longer than any settings file).
enum class FileRead { Read, Missing, Unreadable };

FileRead readWholeFile(Os& os, const std::string& path, std::string& text) {
  const FileHandle file = os.createFile(path.c_str(), os::kGenericRead, os::kFileShareRead,
                                        os::kOpenExisting, os::kFileAttributeNormal);
  if (file == os::kInvalidFile) {
    FileStamp stamp;
    return os.pathStamp(path.c_str(), stamp) ? FileRead::Unreadable : FileRead::Missing;
  }
  const std::uint32_t size = os.getFileSize(file);
  if (size > kSetupFileMax) {
    os.closeHandle(file);
    return FileRead::Unreadable;
  }
  text.assign(size, '\0');
  std::uint32_t done = 0;
  while (done < size) {
    const std::uint32_t got = os.readFile(file, &text[done], size - done);
    if (got == 0) break;
    done += got;
  }
  os.closeHandle(file);
  text.resize(done);
  return done == size ? FileRead::Read : FileRead::Unreadable;
}

// Writes the store to the new file, flushes it to the disk, then renames it over the settings
// file. False when any step failed; the settings file is then as it was.
bool saveStore(Os& os, const std::string& folder, const std::string& path,
               const SetupStore& store) {
  os.createDirectory(folder.c_str());  // fails once it exists; a real failure shows next
  const std::string fresh = path + kSetupNewSuffix;
  const FileHandle file = os.createFile(fresh.c_str(), os::kGenericWrite, 0, os::kCreateAlways,
                                        os::kFileAttributeNormal);
  if (file == os::kInvalidFile) return false;
  const std::string text = setupFileText(store);
  const bool written = os.writeFile(file, text.data(), static_cast<std::uint32_t>(text.size())) &&
                       os.flushFileBuffers(file);
  os.closeHandle(file);
  return written && os.moveFileReplacing(fresh.c_str(), path.c_str());
}
}  // namespace

void loadMachineSetup(Os& os, MachineSetup& setup) {
  setup.store = SetupStore{};
  setup.notice.clear();
  setup.fileUnread = false;
  if (!os.settingsPlace(kSetupFolderName, kSetupFileName, setup.folder, setup.file)) {
    setup.folder.clear();
    setup.file.clear();
    setup.notice =
        "The system names no local application data folder: the settings cannot be kept, and "
        "the program started from the defaults.";
    return;
  }
  std::string text;
  switch (readWholeFile(os, setup.file, text)) {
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
  const SetupStore before = setup.store;
  SetupChange change = setSetupEntry(setup.store, key, value);
  if ((change == SetupChange::Stored || change == SetupChange::Removed) &&
      (setup.file.empty() || !saveStore(os, setup.folder, setup.file, setup.store))) {
    setup.store = before;
    change = SetupChange::NotSaved;
  }
  return change;
}
