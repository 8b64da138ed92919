// Output to a PC I/O port through the port driver bound at start-up.
#pragma once

#include <cstdint>

#include "platform/os.h"

// The data register of the first PC parallel port, which the "?a" routes write.
constexpr std::uint16_t kParallelPort = 888;

// Writes `value` to I/O port `port`; nothing when no port driver was bound.
void PortOutput(Os& os, std::uint16_t port, std::uint16_t value);
