// A stand-in for the part of libgpiod's v1 API that the GPIO outputs use, for testing that
// adapter on a machine with no GPIO chip: chips are what the test declares, each call is checked
// as the library would (a missing chip, an offset past the chip's lines, a line held already)
// and every line's state is kept for the test to read.
#pragma once

#include <map>
#include <string>

namespace gpiod_stand_in {

struct Line {
  bool requested = false;      // held as an output
  bool heldElsewhere = false;  // another program has it: a request fails with EBUSY
  std::string consumer;
  int value = -1;  // -1: never driven
  int writes = 0;
};

struct Chip {
  unsigned int lineCount = 0;
  bool open = false;
  std::map<unsigned int, Line> lines;  // by offset, made on first use
};

// The chips by name ("gpiochip0"); the test sets them up and reads them back.
std::map<std::string, Chip>& chips();

// The chips a test declared are dropped: none is open, none has lines.
void reset();

}  // namespace gpiod_stand_in
