// moveLine from and to any points, with the link open or closed, over the recording fake. Every
// step is checked as it is traced: it goes towards the target and keeps the path within one step
// of the straight line. A move that ends within the step budget must reach its point.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "motion/line_stepper.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/unit/fake_os.h"

namespace {

std::uint32_t take32(const std::uint8_t*& data, std::size_t& size) {
  std::uint32_t value = 0;
  const std::size_t n = size < 4 ? size : 4;
  std::memcpy(&value, data, n);
  data += n;
  size -= n;
  return value;
}

// Where the move has got to, in steps from its start, and the checks of each step.
struct Path {
  std::int64_t dx, dy;  // signed deltas of the move
  std::int64_t x = 0, y = 0;

  void step(std::uint32_t trace) {
    static const int kX[] = {1, -1, 0, 0};
    static const int kY[] = {0, 0, 1, -1};
    fuzz::require(trace < 4, "a trace number is 0 to 3");
    x += kX[trace];
    y += kY[trace];
    fuzz::require((kX[trace] == 0 || (dx > 0) == (kX[trace] > 0)) &&
                      (kY[trace] == 0 || (dy > 0) == (kY[trace] > 0)),
                  "every step goes towards the target");
    fuzz::require(std::llabs(x) <= std::llabs(dx) && std::llabs(y) <= std::llabs(dy),
                  "no step passes the target");
    // |minor - major * minorDelta / majorDelta| <= 1, scaled by majorDelta.
    const bool xMajor = std::llabs(dx) > std::llabs(dy);
    const std::int64_t major = std::llabs(xMajor ? x : y), minor = std::llabs(xMajor ? y : x);
    const std::int64_t majorDelta = std::llabs(xMajor ? dx : dy);
    const std::int64_t minorDelta = std::llabs(xMajor ? dy : dx);
    if (majorDelta != 0) {
      fuzz::require(std::llabs(minor * majorDelta - major * minorDelta) <= majorDelta,
                    "the path stays within one step of the line");
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t flags = *data++;
  --size;
  FakeOs os;
  MotionState state;
  SerialLink link(os);
  StepTally tally;
  ShownLink linkShown(os);
  ModalBoxes boxes;
  MotionContext motion{os, state, link, tally, linkShown, boxes};
  state.previousX = take32(data, size);
  state.previousY = take32(data, size);
  state.x = take32(data, size);
  state.y = take32(data, size);
  // Flag 1: the target near the start (16-bit offsets), so that whole moves are common.
  if (flags & 1) {
    state.x = state.previousX + static_cast<std::uint32_t>(static_cast<std::int16_t>(state.x));
    state.y = state.previousY + static_cast<std::uint32_t>(static_cast<std::int16_t>(state.y));
  }
  state.stepDelay = take32(data, size);
  // Flag 2: the link open, so each step also writes its byte and pauses.
  if (flags & 2) {
    os.files[kCom1] = "";
    link.open("COM1");
  }

  const MotionState before = state;
  // The deltas as the move sees them: unsigned, with wrap-around.
  const std::uint32_t xDelta =
      before.x >= before.previousX ? before.x - before.previousX : before.previousX - before.x;
  const std::uint32_t yDelta =
      before.y >= before.previousY ? before.y - before.previousY : before.previousY - before.y;
  Path path{before.x >= before.previousX ? std::int64_t{xDelta} : -std::int64_t{xDelta},
            before.y >= before.previousY ? std::int64_t{yDelta} : -std::int64_t{yDelta}};
  fuzz::StepBudget budget;
  os.onMessageBox = [&](const FakeOs::Box& box) {
    budget.spendOne();
    path.step(static_cast<std::uint32_t>(std::strtoul(box.text.c_str(), nullptr, 10)));
  };

  MoveResult result;
  try {
    result = moveLine(motion);
  } catch (const fuzz::StepBudgetSpent&) {
    return 0;
  }
  if (result == MoveResult::Refused) {
    fuzz::require(xDelta > kMaxDelta || yDelta > kMaxDelta, "only a too long move is refused");
    fuzz::require(os.boxes.empty() && state.previousX == before.previousX &&
                      state.previousY == before.previousY,
                  "a refused move makes no step and keeps the registers");
    return 0;
  }
  fuzz::require(xDelta <= kMaxDelta && yDelta <= kMaxDelta, "a too long move is refused");
  fuzz::require(path.x == path.dx && path.y == path.dy, "a move reaches its point");
  fuzz::require(state.previousX == before.x && state.previousY == before.y,
                "after a move the machine is at its target");
  if (flags & 2) {
    fuzz::require(os.written(kCom1).size() == os.boxes.size(), "each step writes one byte");
    for (std::uint32_t ms : os.sleeps) {
      fuzz::require(ms == pauseFor(before.stepDelay), "each step pauses the capped delay");
    }
  }
  return 0;
}
