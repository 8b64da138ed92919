#include "motion/line_stepper.h"

namespace {
struct MoveCase {
  int number;
  StepCode major;
  StepCode minor;
};

// Indexed by [x goes up][y goes up][x is the major axis].
constexpr MoveCase kCases[2][2][2] = {
    {{{8, StepCode::YDown, StepCode::XDown}, {7, StepCode::XDown, StepCode::YDown}},
     {{6, StepCode::YUp, StepCode::XDown}, {5, StepCode::XDown, StepCode::YUp}}},
    {{{4, StepCode::YDown, StepCode::XUp}, {3, StepCode::XUp, StepCode::YDown}},
     {{2, StepCode::YUp, StepCode::XUp}, {1, StepCode::XUp, StepCode::YUp}}},
};

// The steps of a move made so far, on its major and its minor axis.
struct StepsMade {
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
};

// `steps` steps of `code`, each counted in `made`; stops at the first one that was not Made, and
// returns its result.
StepResult emitRun(MotionContext& motion, StepCode code, std::uint32_t steps, std::uint32_t& made) {
  for (std::uint32_t i = 0; i < steps; ++i) {
    const StepResult result = emitStep(motion, code);
    if (result != StepResult::Made) return result;
    ++made;
  }
  return StepResult::Made;
}

// Every step of the plan; stops at the first one that was not Made.
StepResult stepPlan(MotionContext& motion, const LineStepper& plan, StepsMade& made) {
  if (plan.minorCount == 0) return emitRun(motion, plan.majorStep, plan.majorDelta, made.major);
  for (std::uint32_t pass = 1; pass <= plan.minorCount; ++pass) {
    StepResult result = emitRun(motion, plan.majorStep, majorRun(plan, pass), made.major);
    if (result == StepResult::Made) result = emitRun(motion, plan.minorStep, 1, made.minor);
    if (result != StepResult::Made) return result;
  }
  return StepResult::Made;
}

bool movesX(StepCode code) {
  return code == StepCode::XUp || code == StepCode::XDown;
}

// `from` moved `steps` steps toward `to`.
std::uint32_t toward(std::uint32_t from, std::uint32_t to, std::uint32_t steps) {
  return to > from ? from + steps : from - steps;
}
}  // namespace

LineStepper planLine(std::uint32_t previousX, std::uint32_t previousY, std::uint32_t x,
                     std::uint32_t y) {
  LineStepper plan;
  const bool xUp = x > previousX;
  const bool yUp = y > previousY;
  plan.xDelta = xUp ? x - previousX : previousX - x;
  plan.yDelta = yUp ? y - previousY : previousY - y;
  const bool xMajor = plan.xDelta > plan.yDelta;
  plan.majorDelta = xMajor ? plan.xDelta : plan.yDelta;
  plan.minorCount = xMajor ? plan.yDelta : plan.xDelta;
  if (plan.minorCount != 0) {
    plan.quotient = plan.majorDelta / plan.minorCount;
    plan.remainder = plan.majorDelta % plan.minorCount;
  }
  const MoveCase& row = kCases[xUp][yUp][xMajor];
  plan.moveCase = row.number;
  plan.majorStep = row.major;
  plan.minorStep = row.minor;
  return plan;
}

std::uint32_t majorRun(const LineStepper& plan, std::uint32_t pass) {
  const std::uint64_t major = plan.majorDelta;
  const std::uint64_t minor = plan.minorCount;
  return static_cast<std::uint32_t>(pass * major / minor - (pass - 1) * major / minor);
}

MoveResult moveLine(MotionContext& motion) {
  const std::uint32_t x = motion.state.x;
  const std::uint32_t y = motion.state.y;
  const LineStepper plan = planLine(motion.state.previousX, motion.state.previousY, x, y);
  if (plan.xDelta > kMaxDelta || plan.yDelta > kMaxDelta) return MoveResult::Refused;

  // Both deltas are at most kMaxDelta, so their sum fits.
  beginMove(motion.tally, plan.xDelta + plan.yDelta);
  StepsMade made;
  const StepResult last = stepPlan(motion, plan, made);
  motion.tally.moving = false;
  if (last == StepResult::Ending) return MoveResult::Ending;
  if (last == StepResult::LinkLost) return MoveResult::LinkLost;
  if (last == StepResult::Stopped) {
    const bool xMajor = movesX(plan.majorStep);
    motion.state.previousX = toward(motion.state.previousX, x, xMajor ? made.major : made.minor);
    motion.state.previousY = toward(motion.state.previousY, y, xMajor ? made.minor : made.major);
    return MoveResult::Stopped;
  }
  // The machine is at the target now; a later request with only one axis moves only that axis.
  motion.state.previousX = x;
  motion.state.previousY = y;
  return MoveResult::Moved;
}
