// The line stepper: plans a straight X-Y move and emits its steps in interleaved order.
#pragma once

#include <cstdint>

#include "motion/step_code.h"
#include "motion/step_output.h"

// The plan of one move, made once at its start and owned by that move.
struct LineStepper {
  std::uint32_t xDelta = 0;      // steps to travel on X
  std::uint32_t yDelta = 0;      // steps to travel on Y
  int moveCase = 0;              // 1 to 8: directions and which axis travels farther
  std::uint32_t majorDelta = 0;  // the larger delta; Y's when they are equal
  std::uint32_t minorCount = 0;  // the smaller delta: minor steps, and passes of the loop
  std::uint32_t quotient = 0;    // majorDelta / minorCount; 0 when minorCount is 0
  std::uint32_t remainder = 0;   // majorDelta % minorCount; 0 when minorCount is 0
  StepCode majorStep = StepCode::YDown;
  StepCode minorStep = StepCode::XDown;
};

// The plan from (previousX, previousY) to (x, y). An axis that does not move counts as moving
// down; equal deltas make Y the major axis.
LineStepper planLine(std::uint32_t previousX, std::uint32_t previousY, std::uint32_t x,
                     std::uint32_t y);

// Major steps in pass `pass` (1 to minorCount): quotient or quotient + 1, spread so that after
// pass k the major steps so far are floor(k * majorDelta / minorCount).
std::uint32_t majorRun(const LineStepper& plan, std::uint32_t pass);

// The longest delta a move may have. A larger one arises only from a "-" or a wrapped number
// and would take billions of steps, each waiting for its trace box.
constexpr std::uint32_t kMaxDelta = 0x7FFFFFFFu;

enum class MoveResult {
  Moved,     // every step made
  Refused,   // a delta above kMaxDelta: no step
  Ending,    // the program began to end during the move: the steps after that were not made
  LinkLost,  // the device did not take a step's byte: the link is closed, no later step made
  Stopped,   // the operator's Stop ended it at the box that was up: that step and later not made
};

// Moves from previous X/Y to X/Y of the registers: every pass a run of major steps then one
// minor step; a move along one axis is a single run. A delta above kMaxDelta refuses the move
// with no step. After a whole move, previous X/Y hold the point reached, and so they do after a
// Stop (the point its made steps reached): the operator ended the move there and goes on from
// there. A move cut short otherwise (the program ending, the device gone) leaves them at its
// start: the written position tells where the bytes that went out took the machine.
MoveResult moveLine(MotionContext& motion);
