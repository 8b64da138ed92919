// The program route: a run's start names the program it runs, by the hash the panel computes of
// the program's text, so that the program keeps it with the line register and every browser can
// tell whether the line it reports is of the program it has loaded (Resume, Start from line).
//
// GET /i?<16 hex digits>. Its byte-5 letter matched no route before and no page requests it; a
// path a crawler asks for on its own that begins with it (index.html) is no hash and is refused,
// touching nothing. Guarded as every change is (judgeChange).
#pragma once

#include "motion/step_output.h"
#include "server/request_buffer.h"
#include "server/window_routes.h"
#include "setup/machine_setup.h"

constexpr char kProgramRoute[] = "i";  // GET /i?<hash>

// Keeps the hash in `request` as the running program's (setup.run.program) and saves the run
// record at once. Done; BadProgram for anything but "?" and 16 digits 0-9, a-f (either case,
// kept in lower case) up to the end of the path; MoveRunning while a move steps: a run starts
// between moves, and the line register is the running move's.
WindowOutcome routeProgramRequest(MotionContext& motion, MachineSetup& setup,
                                  const RequestBuffer& request);
