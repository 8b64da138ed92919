#include "server/port_output.h"

void PortOutput(Os& os, std::uint16_t port, std::uint16_t value) {
  if (os.hasPortOutput()) os.portOut(port, value);
}
