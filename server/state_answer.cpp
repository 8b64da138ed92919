#include "server/state_answer.h"

#include <cinttypes>
#include <cstdio>

namespace {
const char* flag(bool value) {
  return value ? "true" : "false";
}
}  // namespace

void stateAnswer(const MachineReport& report, std::string& answer) {
  const MotionState& r = report.registers;
  const StepTally& steps = report.steps;
  // Every field has a bounded width: 20 digits at most, so the body stays under 512 bytes.
  char body[512];
  const int length = std::snprintf(
      body, sizeof body,
      "{\"startId\":\"%016" PRIx64 "\",\"registers\":{\"x\":%" PRIu32 ",\"previousX\":%" PRIu32
      ",\"y\":%" PRIu32 ",\"previousY\":%" PRIu32 ",\"z\":%" PRIu32 ",\"line\":%" PRIu32
      ",\"stepDelay\":%" PRIu32 "},\"written\":{\"x\":%" PRIu32 ",\"y\":%" PRIu32
      "},\"linkOpen\":%s,\"move\":{\"running\":%s,\"done\":%" PRIu32 ",\"planned\":%" PRIu32
      "},\"held\":%u,\"setupVersion\":%" PRIu32 "}\n",
      report.startId, r.x, r.previousX, r.y, r.previousY, r.z, r.lineNumber, r.stepDelay,
      steps.writtenX, steps.writtenY, flag(report.linkOpen), flag(steps.moving), steps.stepsDone,
      steps.stepsPlanned, static_cast<unsigned>(report.heldRequests), report.setupVersion);
  char head[160];
  std::snprintf(head, sizeof head,
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %d\r\n"
                "Cache-Control: no-store\r\nConnection: close\r\n\r\n",
                length);
  answer.assign(head);
  answer.append(body, static_cast<std::size_t>(length));
}
