#include "server/state_answer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The body of an answer: what follows the blank line.
std::string bodyOf(const std::string& answer) {
  const std::size_t end = answer.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

TEST(StateAnswer, IsAWholeJsonResponseThatNoCacheKeeps) {
  MachineReport report;
  report.startId = 0x0123456789abcdefu;
  const std::string body =
      "{\"startId\":\"0123456789abcdef\",\"registers\":{\"x\":0,\"previousX\":0,\"y\":0,"
      "\"previousY\":0,\"z\":0,\"line\":0,\"stepDelay\":0},\"written\":{\"x\":0,\"y\":0},"
      "\"linkOpen\":false,\"move\":{\"running\":false,\"done\":0,\"planned\":0},\"held\":0}\n";
  EXPECT_EQ(stateAnswer(report),
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                std::to_string(body.size()) +
                "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + body);
}

struct ReportRow {
  const char* name;
  MachineReport report;
  const char* body;
};

MachineReport report(MotionState registers, bool linkOpen, StepTally steps, std::size_t held,
                     std::uint64_t startId) {
  MachineReport r;
  r.registers = registers;
  r.linkOpen = linkOpen;
  r.steps = steps;
  r.heldRequests = held;
  r.startId = startId;
  return r;
}

const ReportRow kReports[] = {
    {"after a move, link open",
     report({120, 120, 40, 40, 7, 3, 20}, true, {120, 40, false, 160, 160}, 0, 1),
     "{\"startId\":\"0000000000000001\",\"registers\":{\"x\":120,\"previousX\":120,\"y\":40,"
     "\"previousY\":40,\"z\":7,\"line\":3,\"stepDelay\":20},\"written\":{\"x\":120,\"y\":40},"
     "\"linkOpen\":true,\"move\":{\"running\":false,\"done\":160,\"planned\":160},\"held\":0}\n"},
    {"a move running, two requests held",
     report({10, 0, 3, 0, 0, 1, 5}, true, {4, 1, true, 5, 13}, 2, 0xffffffffffffffffu),
     "{\"startId\":\"ffffffffffffffff\",\"registers\":{\"x\":10,\"previousX\":0,\"y\":3,"
     "\"previousY\":0,\"z\":0,\"line\":1,\"stepDelay\":5},\"written\":{\"x\":4,\"y\":1},"
     "\"linkOpen\":true,\"move\":{\"running\":true,\"done\":5,\"planned\":13},\"held\":2}\n"},
    {"steps shown with the link closed: written lags the registers",
     report({1210, 1210, 900, 900, 0, 12, 0}, false, {1200, 900, false, 10, 10}, 0, 0xab),
     "{\"startId\":\"00000000000000ab\",\"registers\":{\"x\":1210,\"previousX\":1210,\"y\":900,"
     "\"previousY\":900,\"z\":0,\"line\":12,\"stepDelay\":0},\"written\":{\"x\":1200,\"y\":900},"
     "\"linkOpen\":false,\"move\":{\"running\":false,\"done\":10,\"planned\":10},\"held\":0}\n"},
    {"registers read with a \"-\" are unsigned, as is a written position below 0",
     report({4294967295u, 0, 4294967286u, 0, 4294967295u, 4294967295u, 4294967295u}, false,
            {4294967295u, 0, false, 0, 0}, 16, 0),
     "{\"startId\":\"0000000000000000\",\"registers\":{\"x\":4294967295,\"previousX\":0,"
     "\"y\":4294967286,\"previousY\":0,\"z\":4294967295,\"line\":4294967295,"
     "\"stepDelay\":4294967295},\"written\":{\"x\":4294967295,\"y\":0},\"linkOpen\":false,"
     "\"move\":{\"running\":false,\"done\":0,\"planned\":0},\"held\":16}\n"},
};

TEST(StateAnswer, ReportsEachValueInItsPlace) {
  for (const ReportRow& row : kReports) {
    SCOPED_TRACE(row.name);
    const std::string answer = stateAnswer(row.report);
    EXPECT_EQ(bodyOf(answer), row.body);
    EXPECT_NE(
        answer.find("\r\nContent-Length: " + std::to_string(std::string(row.body).size()) + "\r\n"),
        std::string::npos);
  }
}

}  // namespace
