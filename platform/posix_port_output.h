// The outputs on Linux, behind Out32's one call: the parallel port through the kernel's ppdev
// driver where there is one, else GPIO lines through libgpiod, one line per output bit, else
// nothing (and it says so: available() is false).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/output_lines.h"

class PortOutputDevice {
 public:
  virtual ~PortOutputDevice() = default;
  virtual bool available() const = 0;  // false: switching an output does nothing
  virtual void write(std::uint16_t port, std::uint16_t value) = 0;  // as Out32(port, value)
  virtual std::string describe() const = 0;  // for the log: "none", "/dev/parport0", ...
};

// The parallel port the program tries first.
constexpr char kParallelPortDevice[] = "/dev/parport0";

// The parallel port at `path`: opened and claimed for as long as the device lives. A write
// puts the value's low byte on the data lines (the device is the port, so `port` chooses
// nothing). Null when it does not open or cannot be claimed, with the reason in `why`.
std::unique_ptr<PortOutputDevice> openParallelPort(const std::string& path, std::string& why);

// The mapped lines, each requested as an output (low, i.e. off, until the first write) for as
// long as the device lives. A write sets each line to its bit of the value. All or nothing:
// null, with the reason in `why` and no line kept, when a chip does not open or a line cannot be
// requested (also when no output is mapped).
std::unique_ptr<PortOutputDevice> openGpioOutputs(const OutputLines& lines, std::string& why);

// The device that switches nothing: available() false, describe() "none".
std::unique_ptr<PortOutputDevice> noPortOutput();

// The first of these that opens: the parallel port at `parallelPath`, the GPIO lines when any
// is mapped, none. `passedOver` gets a line for each that was tried and did not open.
std::unique_ptr<PortOutputDevice> openPortOutput(const std::string& parallelPath,
                                                 const OutputLines& lines,
                                                 std::vector<std::string>& passedOver);
