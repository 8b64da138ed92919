#include "server/port_output.h"

bool PortOutput(Os& os, std::uint16_t port, std::uint16_t value) {
  if (!os.hasPortOutput()) return false;
  os.portOut(port, value);
  return true;
}

std::string noOutputDeviceReason(std::uint16_t value) {
  // 0 is every output off at once, not an output of its own.
  const std::string which = value == 0 ? "output 0 (all off)" : "output " + std::to_string(value);
  return "no output device: " + which +
         " was not switched (no parallel port driver or GPIO line is set up)";
}
