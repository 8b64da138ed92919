// Which GPIO line each output bit drives on a board without a parallel port, as the setup names
// them: the key "output<N>" (N from 1 to 8) holds "<chip>:<offset>", for example
// "output1=gpiochip0:17" (the Raspberry Pi's GPIO17). Output N is bit N-1 of the value the
// program writes to the port, so the "?a" routes' values 1 and 2 switch output1 and output2, and
// 0 switches every output off. Pure text handling: the lines are requested by
// platform/posix_port_output.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The bits of the parallel port's data register, the byte a port write carries.
constexpr int kOutputBits = 8;

struct GpioLine {
  std::string chip;         // the chip's name under /dev: "gpiochip" and its number
  unsigned int offset = 0;  // the line's number on that chip
  bool operator==(const GpioLine& other) const {
    return chip == other.chip && offset == other.offset;
  }
};

struct OutputLines {
  std::array<std::optional<GpioLine>, kOutputBits> bits;  // bits[i]: output i+1's line, if any
  bool any() const;
};

// "gpiochip0:17" as a line; nothing for any other text. Spaces around it are allowed (an
// operator typed it); the chip must be "gpiochip" and a number, so a setting can name only a
// GPIO chip's device, never another file under /dev.
std::optional<GpioLine> parseGpioLine(const std::string& text);

// The line's name as the setup and the log write it: "gpiochip0:17".
std::string gpioLineName(const GpioLine& line);

// The outputs the setup's entries map. Keys other than "output<digits>" are no concern here; an
// empty value or "none" maps nothing. A key past output8, a value that names no line, and a line
// that an earlier output holds already leave that output unmapped, with one line in `problems`
// for the log (a line can be requested only once).
OutputLines outputLinesFromSetup(const std::map<std::string, std::string>& entries,
                                 std::vector<std::string>& problems);
