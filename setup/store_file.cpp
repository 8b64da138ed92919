/*
 * Reads a file whole into memory within the caller's limit, and replaces a store's file by way of
 * a second one, both through Os and with failures told by the result.
 */
#include "setup/store_file.h"

#include "setup/setup_file_text.h"

FileRead readWholeFile(Os& os, const std::string& path, std::uint32_t limit, std::string& text) {
  const FileHandle file = os.createFile(path.c_str(), os::kGenericRead, os::kFileShareRead,
                                        os::kOpenExisting, os::kFileAttributeNormal);
  if (file == os::kInvalidFile) {
    FileStamp stamp;
    return os.pathStamp(path.c_str(), stamp) ? FileRead::Unreadable : FileRead::Missing;
  }
  const std::uint32_t size = os.getFileSize(file);
  if (size > limit) {
    os.closeHandle(file);
    return FileRead::Unreadable;
  }
  text.assign(size, '\0');
  std::uint32_t done = 0;
  while (done < size) {
    const std::uint32_t got = os.readFile(file, &text[done], size - done);
    // A read may deliver less than asked, hence the loop; zero ends it early. With size 300 and
    // reads of 200 then 0, text is cut to 200 bytes and the result is Unreadable.
    if (got == 0) break;
    done += got;
  }
  os.closeHandle(file);
  text.resize(done);
  return done == size ? FileRead::Read : FileRead::Unreadable;
}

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
  // The handle was opened with no sharing, so Windows would refuse the rename while it is still
  // open.
  os.closeHandle(file);
  return written && os.moveFileReplacing(fresh.c_str(), path.c_str());
}
