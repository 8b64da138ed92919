// Output to a PC I/O port through the port driver bound at start-up.
#pragma once

#include <cstdint>
#include <string>

#include "platform/os.h"

// The data register of the first PC parallel port, which the "?a" routes write.
constexpr std::uint16_t kParallelPort = 888;

// Writes `value` to I/O port `port`. False, and nothing written, when the program has no output
// device (no port driver was bound, no GPIO line is set up): the caller says so.
bool PortOutput(Os& os, std::uint16_t port, std::uint16_t value);

// Why an output of `value` was not switched, for the answer and the log: "no output device:
// output 1 was not switched (...)".
std::string noOutputDeviceReason(std::uint16_t value);
