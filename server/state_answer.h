// The state answer: what the program knows of the machine, for every browser that watches it.
// A whole HTTP response built from plain values; building it changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "motion/motion_state.h"
#include "motion/step_tally.h"

// Everything the answer reports, as plain values.
struct MachineReport {
  MotionState registers;           // as the parser and the stepper left them
  bool linkOpen = false;           // the serial link holds a device
  StepTally steps;                 // written position and the running move's progress
  std::size_t heldRequests = 0;    // motion requests waiting for the running move
  std::uint64_t startId = 0;       // drawn once at start-up: a new value means a new run
  std::uint32_t setupVersion = 0;  // the setup store's version: a new value means it changed
};

// Writes the answer's bytes into `answer` (its memory reused): "HTTP/1.1 200 OK" with Content-Type
// application/json, Content-Length, Cache-Control no-store and Connection close, then one JSON
// object in a fixed key order:
//   {"startId":"<16 hex digits>","registers":{"x":..,"previousX":..,"y":..,"previousY":..,
//    "z":..,"line":..,"stepDelay":..},"written":{"x":..,"y":..},"linkOpen":true|false,
//    "move":{"running":true|false,"done":..,"planned":..},"held":..,"setupVersion":..}
// and a line feed. Numbers are unsigned decimal; the start id is text, since a 64-bit number does
// not survive a JavaScript reader.
void stateAnswer(const MachineReport& report, std::string& answer);
