/*
 * Builds the state answer from a MachineReport alone. Numbers and flags are formatted into fixed
 * buffers, while texts, whose length has no bound here, go through jsonString into a std::string.
 * The body is finished first, because the head in front of it states its length.
 */
#include "server/state_answer.h"

#include <cinttypes>
#include <cstdio>

#include "server/json_text.h"

namespace {
const char* flag(bool value) {
  return value ? "true" : "false";
}

std::string boxJson(const std::optional<ShownBox>& box) {
  if (!box) return "null";
  // A 64-bit serial takes at most 20 digits and a 32-bit step at most 10, so both fit their
  // buffers with the closing zero.
  char serial[24];
  std::snprintf(serial, sizeof serial, "%" PRIu64, box->serial);
  char step[16];
  std::snprintf(step, sizeof step, "%" PRIu32, box->step);
  return std::string("{\"serial\":") + serial + ",\"kind\":" + jsonString(boxKindName(box->kind)) +
         ",\"caption\":" + jsonString(box->caption) + ",\"text\":" + jsonString(box->text) +
         ",\"step\":" + step + "}";
}

std::string lastRunJson(const std::optional<RunFacts>& last) {
  if (!last) return "null";
  char numbers[128];
  // Opens the record's object and leaves it open: the return below adds the program and the end,
  // then closes it. Four numbers of at most 10 digits and 35 characters of fixed text stay well
  // under 128.
  std::snprintf(numbers, sizeof numbers,
                "{\"written\":{\"x\":%" PRIu32 ",\"y\":%" PRIu32 "},\"z\":%" PRIu32
                ",\"line\":%" PRIu32,
                last->x, last->y, last->z, last->line);
  return std::string(numbers) + ",\"program\":" + jsonString(last->program) +
         ",\"ended\":" + (last->quit ? "\"quit\"" : "\"unknown\"") + "}";
}
}  // namespace

void stateAnswer(const MachineReport& report, std::string& answer) {
  const MotionState& r = report.registers;
  const StepTally& steps = report.steps;
  // The numbers' part: every field has a bounded width, 20 digits at most.
  char numbers[512];
  // The object's outer brace stays open here and is closed at the end of `body`. The longest
  // values bring this part to under 400 characters, so nothing is cut off; a new field must be
  // counted against the 512. The start id is padded with zeros to 16 digits: 255 becomes
  // 00000000000000ff.
  std::snprintf(numbers, sizeof numbers,
                "{\"startId\":\"%016" PRIx64 "\",\"registers\":{\"x\":%" PRIu32
                ",\"previousX\":%" PRIu32 ",\"y\":%" PRIu32 ",\"previousY\":%" PRIu32
                ",\"z\":%" PRIu32 ",\"line\":%" PRIu32 ",\"stepDelay\":%" PRIu32
                "},\"written\":{\"x\":%" PRIu32 ",\"y\":%" PRIu32
                "},\"linkOpen\":%s,\"move\":{\"running\":%s,\"done\":%" PRIu32
                ",\"planned\":%" PRIu32 ",\"stopped\":%s},\"held\":%u,\"setupVersion\":%" PRIu32,
                report.startId, r.x, r.previousX, r.y, r.previousY, r.z, r.lineNumber, r.stepDelay,
                steps.writtenX, steps.writtenY, flag(report.linkOpen), flag(steps.moving),
                steps.stepsDone, steps.stepsPlanned, flag(steps.stopped),
                static_cast<unsigned>(report.heldRequests), report.setupVersion);
  const std::string body = std::string(numbers) + ",\"box\":" + boxJson(report.box) +
                           ",\"holding\":" + flag(report.holding) +
                           ",\"window\":{\"inputCom\":" + jsonString(report.window.portName) +
                           ",\"setCom\":" + flag(report.window.openEnabled) +
                           ",\"stopCom\":" + flag(report.window.closeEnabled) +
                           "},\"confirmed\":" + flag(report.confirmed) +
                           ",\"program\":" + jsonString(report.program) +
                           ",\"lastRun\":" + lastRunJson(report.lastRun) + "}\n";
  // The fixed text is 113 characters and a 32-bit length adds at most 10, which fits.
  // Content-Length counts the body's bytes with its line feed, so nothing may be added to the body
  // after this.
  char head[160];
  std::snprintf(head, sizeof head,
                "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: %u\r\n"
                "Cache-Control: no-store\r\nConnection: close\r\n\r\n",
                static_cast<unsigned>(body.size()));
  answer.assign(head);
  answer.append(body);
}

std::string windowRefusalAnswer(const char* status, const char* reason) {
  return jsonAnswer(status, "{\"refused\":" + jsonString(reason) + "}\n");
}
