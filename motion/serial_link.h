// The one serial port of the program, which takes the step bytes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os.h"

class SerialLink {
 public:
  explicit SerialLink(Os& os) : os_(os) {}
  SerialLink(const SerialLink&) = delete;
  SerialLink& operator=(const SerialLink&) = delete;

  // Closes an open link, then opens the device the platform names for `name` (Os::
  // serialDevicePath) for exclusive synchronous reading and writing. What opens but does not
  // answer as a serial port (a disk file, a pipe, NUL, /dev/null) is closed again at once,
  // untouched, and counts as a failed open. On failure the link is closed.
  bool open(const char* name);
  // Releases the device; nothing on a closed link.
  void close();
  bool isOpen() const { return handle_ != os::kInvalidFile; }
  // Hands one byte to the open device; true when the device took it.
  bool writeByte(std::uint8_t byte);

 private:
  Os& os_;
  FileHandle handle_ = os::kInvalidFile;
};
