#include "motion/serial_link.h"

bool SerialLink::open(const char* name) {
  close();
  const std::string path = os_.serialDevicePath(name);
  handle_ =
      os_.createFile(path.c_str(), os::kGenericRead | os::kGenericWrite, 0, os::kOpenExisting, 0);
  // A name such as "C:\a" opens a disk file just as well, and its first step would overwrite
  // the file's first byte; "NUL" opens and takes every byte, so the steps would count as written
  // while none reached a machine. Only a device that answers as a serial port is one.
  if (isOpen() && !os_.isSerialPort(handle_)) close();
  // Without a bound a write to a device that stops taking bytes never returns, and the window,
  // the server and every client with it wait for ever.
  if (isOpen() && !os_.boundSerialWrites(handle_, kSerialWriteBoundMs)) close();
  return isOpen();
}

void SerialLink::close() {
  if (!isOpen()) return;
  os_.closeHandle(handle_);
  handle_ = os::kInvalidFile;
}

bool SerialLink::writeByte(std::uint8_t byte) {
  return os_.writeFile(handle_, &byte, 1);
}
