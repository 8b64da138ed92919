// The output device the POSIX front end switches the "?a" outputs on: the parallel port or GPIO
// lines, whichever the machine has (their backends live beside this header).
#pragma once

#include <cstdint>
#include <string>

class PortOutputDevice {
 public:
  virtual ~PortOutputDevice() = default;
  virtual bool available() const = 0;  // false: switching an output does nothing
  virtual void write(std::uint16_t port, std::uint16_t value) = 0;  // as Out32(port, value)
  virtual std::string describe() const = 0;  // for the log: "none", "/dev/parport0", ...
};
