/*
 * Plays the libgpiod calls on a map of chips in memory, which the test fills beforehand and reads
 * afterwards through chips(). A handle carries only a chip's name and a line's offset, and each
 * call looks the state up again by them, so its effect shows in the test's map at once. A line
 * must be got, then requested, before a value can be set on it. A refused call returns null or -1
 * and leaves its reason in errno.
 */
#include "tests/platform/gpiod_stand_in.h"

#include <gpiod.h>

#include <cerrno>

// libgpiod's handles are opaque: here a chip is its name and a line its chip and offset.
struct gpiod_chip {
  std::string name;
};
struct gpiod_line {
  gpiod_chip* chip;
  unsigned int offset;
};

namespace gpiod_stand_in {
std::map<std::string, Chip>& chips() {
  static std::map<std::string, Chip> all;
  return all;
}
void reset() {
  chips().clear();
}
}  // namespace gpiod_stand_in

namespace {
gpiod_stand_in::Line& stateOf(gpiod_line* line) {
  // A line's state is made at its first use here; gpiod_chip_get_line alone adds none to the chip.
  return gpiod_stand_in::chips()[line->chip->name].lines[line->offset];
}
// Lines live as long as their chip's handle, as libgpiod's do.
std::map<gpiod_chip*, std::map<unsigned int, gpiod_line>>& handles() {
  static std::map<gpiod_chip*, std::map<unsigned int, gpiod_line>> all;
  return all;
}
}  // namespace

gpiod_chip* gpiod_chip_open_by_name(const char* name) {
  auto found = gpiod_stand_in::chips().find(name);
  if (found == gpiod_stand_in::chips().end()) {
    errno = ENOENT;
    return nullptr;
  }
  found->second.open = true;
  return new gpiod_chip{name};
}

void gpiod_chip_close(gpiod_chip* chip) {
  gpiod_stand_in::Chip& state = gpiod_stand_in::chips()[chip->name];
  state.open = false;
  for (auto& line : state.lines) line.second.requested = false;  // closing releases them
  // Line pointers got from this chip dangle from here on.
  handles().erase(chip);
  delete chip;
}

gpiod_line* gpiod_chip_get_line(gpiod_chip* chip, unsigned int offset) {
  if (offset >= gpiod_stand_in::chips()[chip->name].lineCount) {
    errno = EINVAL;
    return nullptr;
  }
  // Map nodes do not move, so this address holds while other lines are added.
  gpiod_line& line = handles()[chip][offset];
  line = gpiod_line{chip, offset};
  return &line;
}

int gpiod_line_request_output(gpiod_line* line, const char* consumer, int default_val) {
  gpiod_stand_in::Line& state = stateOf(line);
  if (state.requested || state.heldElsewhere) {
    errno = EBUSY;
    return -1;
  }
  state.requested = true;
  state.consumer = consumer;
  state.value = default_val;
  return 0;
}

int gpiod_line_set_value(gpiod_line* line, int value) {
  gpiod_stand_in::Line& state = stateOf(line);
  if (!state.requested) {
    errno = EPERM;
    return -1;
  }
  state.value = value;
  ++state.writes;
  return 0;
}

void gpiod_line_release(gpiod_line* line) {
  // The last value stays readable after the release.
  stateOf(line).requested = false;
}
