// The state answer: what the program knows of the machine and of its window, for every browser
// that watches it. A whole HTTP response built from plain values; building it changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "motion/modal_boxes.h"
#include "motion/motion_state.h"
#include "motion/step_tally.h"
#include "server/window_controls.h"
#include "setup/run_record.h"

// Everything the answer reports, as plain values.
struct MachineReport {
  MotionState registers;            // as the parser and the stepper left them
  bool linkOpen = false;            // the serial link holds a device
  StepTally steps;                  // written position and the running move's progress
  std::size_t heldRequests = 0;     // motion requests waiting for the running move
  std::uint64_t startId = 0;        // drawn once at start-up: a new value means a new run
  std::uint32_t setupVersion = 0;   // the setup store's version: a new value means it changed
  std::optional<ShownBox> box;      // the box that is up, if one is
  bool holding = false;             // the hold lease is alive
  WindowFacts window;               // the port name field and the link buttons
  bool confirmed = false;           // Set position has stated X and Y since the start
  std::string program;              // the running program's hash from a run's start ("" none)
  std::optional<RunFacts> lastRun;  // the record the last run left, read at the start
};

// Writes the answer's bytes into `answer` (its memory reused): "HTTP/1.1 200 OK" with Content-Type
// application/json, Content-Length, Cache-Control no-store and Connection close, then one JSON
// object in a fixed key order:
//   {"startId":"<16 hex digits>","registers":{"x":..,"previousX":..,"y":..,"previousY":..,
//    "z":..,"line":..,"stepDelay":..},"written":{"x":..,"y":..},"linkOpen":true|false,
//    "move":{"running":true|false,"done":..,"planned":..,
//    "stopped":true|false},"held":..,"setupVersion":..,
//    "box":null|{"serial":..,"kind":"step"|"link"|"about","caption":"..","text":"..","step":..},
//    "holding":true|false,"window":{"inputCom":"..","setCom":true|false,"stopCom":true|false},
//    "confirmed":true|false,"program":"<hash>"|"",
//    "lastRun":null|{"written":{"x":..,"y":..},"z":..,"line":..,"program":"..",
//                    "ended":"quit"|"unknown"}}
// and a line feed. lastRun is what the last run of the program left, the same for every browser
// and for the whole of this run; "unknown" says that run did not end as the program quit. Numbers
// are unsigned decimal; the start id is text, since a 64-bit number does not survive a JavaScript
// reader. Texts are JSON strings; a byte past ASCII is taken as the Latin-1 character of that
// number. Written into `answer`, whose memory is reused.
void stateAnswer(const MachineReport& report, std::string& answer);

// A window route's or an output's refusal: `status` ("409 Conflict", "503 Service Unavailable")
// with the same headers and the body {"refused":"<reason>"} and a line feed.
std::string windowRefusalAnswer(const char* status, const char* reason);
