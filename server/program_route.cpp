#include "server/program_route.h"

#include "server/run_keeping.h"

namespace {
constexpr std::size_t kHashStart = 7;  // "GET /i?": the first byte after the "?"

// The hash after "?", in lower case; false when the path holds anything else.
bool readHash(const RequestBuffer& request, std::string& hash) {
  if (requestByte(request, 6) != '?') return false;
  hash.clear();
  for (std::size_t i = kHashStart; i < kHashStart + kProgramHashLength; ++i) {
    int byte = requestByte(request, i);
    if (byte >= 'A' && byte <= 'F') byte += 'a' - 'A';
    hash += static_cast<char>(byte > 0 ? byte : '?');
  }
  const int end = requestByte(request, kHashStart + kProgramHashLength);
  return (end == ' ' || end == '&') && validProgramHash(hash);
}
}  // namespace

WindowOutcome routeProgramRequest(MotionContext& motion, MachineSetup& setup,
                                  const RequestBuffer& request) {
  std::string hash;
  if (!readHash(request, hash)) return WindowOutcome::BadProgram;
  if (motion.tally.moving) return WindowOutcome::MoveRunning;
  setup.run.program = hash;
  setup.run.moved = true;  // the line register is this run's from now on
  keepRun(motion, setup, KeepAt::Now);
  return WindowOutcome::Done;
}
