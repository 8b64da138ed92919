// The one serial port of the program, which takes the step bytes.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os.h"

// The longest a step's byte may take to leave for the device: ms. Two seconds, and the time of
// one byte at 110 baud (11 bits: start, 8 data, parity, stop), the slowest rate a port is set to,
// so at any rate the bound is 2 s more than the byte itself needs. A device that takes nothing
// for that long (flow control holding it off, a hung USB adapter) has gone as far as a move is
// concerned: the window thread waits for it no longer.
constexpr std::uint32_t kSerialWriteBoundMs = 2000 + 100;

class SerialLink {
 public:
  explicit SerialLink(Os& os) : os_(os) {}
  SerialLink(const SerialLink&) = delete;
  SerialLink& operator=(const SerialLink&) = delete;

  // Closes an open link, then opens the device the platform names for `name` (Os::
  // serialDevicePath) for exclusive synchronous reading and writing. What opens but does not
  // answer as a serial port (a disk file, a pipe, NUL, /dev/null), or that takes no bound on its
  // writes, is closed again at once, untouched, and counts as a failed open. On failure the link
  // is closed.
  bool open(const char* name);
  // Releases the device; nothing on a closed link.
  void close();
  bool isOpen() const { return handle_ != os::kInvalidFile; }
  // Hands one byte to the open device; true when the device took it within kSerialWriteBoundMs.
  bool writeByte(std::uint8_t byte);

 private:
  Os& os_;
  FileHandle handle_ = os::kInvalidFile;
};
