// The pauses of the win32 adapter, made by the pacer chosen at start-up (platform/pacer.h).
#pragma once

#include <cstdint>

#include "platform/pacer.h"

class Win32Pacer {
 public:
  // Asks the system what it offers and takes the chosen pacer's resources for the whole run.
  Win32Pacer();
  // Gives them back: the timer, or the raised timer resolution.
  ~Win32Pacer();
  Win32Pacer(const Win32Pacer&) = delete;
  Win32Pacer& operator=(const Win32Pacer&) = delete;

  PacerKind kind() const { return kind_; }
  // Blocks the thread for `ms` milliseconds; no message is handled meanwhile.
  void sleep(std::uint32_t ms);

 private:
  void* timer_;  // HANDLE of the high-resolution waitable timer, or null when there is none
  PacerKind kind_;
};
