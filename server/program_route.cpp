#include "server/program_route.h"

#include "server/run_keeping.h"

namespace {
// The hash after "?", in lower case; false when the path holds anything else.
bool readHash(const RequestBuffer& request, std::string& hash) {
  std::size_t end = 0;
  if (requestByte(request, 6) != '?' || !pathEnd(request, kArgumentStart, end) ||
      end - kArgumentStart != kProgramHashLength) {
    return false;
  }
  hash.assign(reinterpret_cast<const char*>(request.bytes) + kArgumentStart, kProgramHashLength);
  for (char& c : hash) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c + ('a' - 'A'));
  }
  return validProgramHash(hash);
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
