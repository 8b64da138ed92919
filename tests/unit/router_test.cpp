#include "server/router.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/form/control_ids.h"
#include "server/port_output.h"
#include "tests/unit/server_harness.h"

namespace {

const std::string kRoad = "GET /s?e=3&p=20&X120&Y40&Z7 HTTP/1.1\r\nHost: cnc\r\n\r\n";

std::string repeat(const std::string& part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

enum class PageFile { Present, Missing, Empty, Held };

struct ServedRow {
  const char* name;
  std::vector<std::string> before;  // requests served first; their answers are not checked
  std::string request;
  char pageBefore;   // PagePath when `request` arrives
  PageFile file;     // the state of the page file that answers it
  const char* wire;  // "R" ReadyResponse, then the letter of the page sent, if any
  char pageAfter;    // PagePath afterwards
  std::vector<std::uint16_t> port888;  // PortOutput values, in order
  std::string steps;                   // the steps `request` made
};

// What the shared routing cases cannot hold: earlier requests, page files missing, held or empty,
// the steps a move makes.
const ServedRow kServed[] = {
    {"the road example moves", {}, kRoad, 'c', PageFile::Present, "s", 's', {}, repeat("BBBD", 40)},
    // The machine is where the last move took it: no step, and the page says a move was made.
    {"style.css after a move",
     {kRoad},
     "GET /style.css HTTP/1.1\r\n\r\n",
     'c',
     PageFile::Present,
     "s",
     's',
     {},
     ""},
    // The "V" a longer request left at byte 9 is no part of this one.
    {"short request after a long one",
     {"GET /c?xyV HTTP/1.1\r\n\r\n"},
     "GET /f\r\n",
     'c',
     PageFile::Present,
     "c",
     'c',
     {},
     ""},
    {"short request below byte 5",
     {"GET /c HTTP/1.1\r\n\r\n"},
     "GET\r\n",
     's',
     PageFile::Present,
     "s",
     's',
     {},
     ""},
    {"missing page",
     {},
     "GET /favicon.ico HTTP/1.1\r\n\r\n",
     'c',
     PageFile::Missing,
     "",
     'c',
     {},
     ""},
    {"missing page after x",
     {},
     "GET /x HTTP/1.1\r\n\r\n",
     'c',
     PageFile::Missing,
     "R",
     'c',
     {},
     ""},
    {"page held by another program",
     {},
     "GET /c HTTP/1.1\r\n\r\n",
     's',
     PageFile::Held,
     "",
     'c',
     {},
     ""},
    {"empty page", {}, "GET / HTTP/1.1\r\n\r\n", 's', PageFile::Empty, "", 'a', {}, ""},
    // Failures are closed with no answer and leave PagePath, byte 9 "V" notwithstanding.
    {"refused move",
     {"GET /s?e=1&X5 HTTP/1.1\r\n\r\n"},
     "GET /s?aaV&e=1&X-5 HTTP/1.1\r\n\r\n",
     'c',
     PageFile::Present,
     "",
     'c',
     {},
     ""},
    {"motion request line past 1024 bytes",
     {},
     "GET /s?e=1&X3&" + std::string(1100, 'q') + " HTTP/1.1\r\n\r\n",
     'c',
     PageFile::Present,
     "",
     'c',
     {},
     ""},
};

TEST(Router, ServedCases) {
  for (const ServedRow& row : kServed) {
    SCOPED_TRACE(row.name);
    ServerHarness h;
    h.os.portOutputPresent = true;
    for (const std::string& earlier : row.before) h.request(earlier);
    h.server.pagePath.choose(row.pageBefore);
    const std::string answering = std::string("C:\\") + row.pageAfter;
    switch (row.file) {
      case PageFile::Present:
        break;
      case PageFile::Missing:
        h.os.files.erase(answering);
        break;
      case PageFile::Empty:
        h.os.files[answering] = "";
        break;
      case PageFile::Held:
        h.os.heldFiles.insert(answering);
        break;
    }
    h.os.boxes.clear();
    h.os.portWrites.clear();

    const SocketHandle socket = h.connect(row.request);
    h.event(socket, os::kFdRead);

    std::string expected;
    for (const char* w = row.wire; *w != '\0'; ++w) {
      expected += *w == 'R' ? std::string(ReadyResponse) : h.page(*w);
    }
    const FakeOs::Socket& client = h.client(socket);
    EXPECT_EQ(client.sent, expected);
    EXPECT_TRUE(client.closed);
    EXPECT_EQ(client.incoming, "");  // nothing left unread: the close sent no reset
    EXPECT_EQ(h.server.pagePath.letter(), row.pageAfter);
    EXPECT_EQ(h.server.pagePath.text, answering);
    EXPECT_EQ(h.os.portWrites[kParallelPort], row.port888);
    EXPECT_EQ(h.os.portWrites.size(), 1u);  // no other port
    EXPECT_EQ(h.os.stepLetters(), row.steps);
    EXPECT_EQ(h.os.openFileHandles(), 0);
    EXPECT_EQ(h.pageBuffersHeld(), 0u);
  }
}

// One case of tests/fixtures/routing_cases.tsv, which the pages' stand-in test reads too; its
// head says what each column holds.
struct RoutingCase {
  std::string name;
  char before = 0;
  std::string request;
  std::string route;
  std::string guard;
  std::string answer;
  char after = 0;
  std::string output;
};

// The request column's escapes: \r, \n, \t, \\ and \xHH.
std::string unescape(const std::string& text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      bytes += text[i];
      continue;
    }
    const char kind = text[++i];
    if (kind == 'x') {
      bytes += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      bytes += kind == 'r' ? '\r' : kind == 'n' ? '\n' : kind == 't' ? '\t' : kind;
    }
  }
  return bytes;
}

std::vector<RoutingCase> readRoutingCases() {
  std::ifstream file(RV_ROUTING_CASES);
  std::vector<RoutingCase> cases;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#' || line.rfind("case\t", 0) == 0) continue;
    std::vector<std::string> fields;
    std::stringstream columns(line);
    for (std::string field; std::getline(columns, field, '\t');) fields.push_back(field);
    EXPECT_EQ(fields.size(), 8u) << line;
    if (fields.size() != 8) continue;
    cases.push_back({fields[0], fields[1][0], unescape(fields[2]), fields[3], fields[4], fields[5],
                     fields[6][0], fields[7]});
  }
  return cases;
}

const char* guardName(Guard guard) {
  switch (guard) {
    case Guard::None:
      return "none";
    case Guard::Host:
      return "host";
    case Guard::Change:
      return "change";
  }
  return "?";
}

RequestBuffer bufferOf(const std::string& bytes) {
  RequestBuffer request;
  request.count = std::min(bytes.size(), kRequestBufferSize);
  std::copy_n(bytes.begin(), request.count, request.bytes);
  return request;
}

// What one request did to a program just started, as the cases name it.
struct Served {
  std::string answer;  // "page", "ready-page", "state", ..., "refused", or "unknown"
  char pageSent = 0;   // the page file's letter, for "page" and "ready-page"
  char pageAfter = 0;
  std::vector<std::uint16_t> output;
  std::string steps;
};

std::string answerKind(ServerHarness& h, const std::string& sent, char& page) {
  if (sent.empty()) return "none";
  const bool ready = sent.rfind(ReadyResponse, 0) == 0;
  const std::string rest = ready ? sent.substr(kReadyResponseSize) : sent;
  for (const char letter : {'a', 'c', 's'}) {
    if (rest == h.page(letter)) {
      page = letter;
      return ready ? "ready-page" : "page";
    }
  }
  if (sent.rfind("HTTP/1.1 403 Forbidden\r\n", 0) == 0) return "refused";
  const std::size_t end = sent.find("\r\n\r\n");
  const std::string body = end == std::string::npos || ready ? "" : sent.substr(end + 4);
  const std::pair<const char*, const char*> kBodies[] = {{"{\"startId\":", "state"},
                                                         {"{\"version\":", "setup"},
                                                         {"{\"ok\":", "setup-write"},
                                                         {"{\"refused\":", "window-refused"}};
  for (const auto& [start, kind] : kBodies) {
    if (body.rfind(start, 0) == 0) return kind;
  }
  return "unknown";
}

// Serves `request` on a program just started as the cases say: the link closed, "COM1" (which
// opens) in inputCom, an output device, PagePath at `before`.
Served serveFresh(const std::string& request, char before) {
  ServerHarness h;
  h.os.portOutputPresent = true;
  h.os.files["\\\\.\\COM1"] = "";
  h.os.texts[IDC_INPUT_COM] = "COM1";
  h.os.enabled[IDC_BTN_SET_COM] = true;  // the form's disconnected state
  h.os.enabled[IDC_BTN_STOP_COM] = false;
  h.server.pagePath.choose(before);
  const SocketHandle socket = h.connect(request);
  h.event(socket, os::kFdRead);
  const FakeOs::Socket& client = h.client(socket);
  EXPECT_TRUE(client.closed);
  EXPECT_EQ(client.incoming, "");  // nothing left unread: the close sent no reset
  EXPECT_EQ(h.pageBuffersHeld(), 0u);
  EXPECT_EQ(h.os.openFileHandles(), h.link.isOpen() ? 1 : 0);  // no file but the serial link
  EXPECT_EQ(h.os.portWrites.size(), h.os.portWrites.count(kParallelPort));  // no other port
  Served served;
  served.answer = answerKind(h, client.sent, served.pageSent);
  served.pageAfter = h.server.pagePath.letter();
  EXPECT_EQ(h.server.pagePath.text, std::string("C:\\") + served.pageAfter);
  served.output = h.os.portWrites[kParallelPort];
  served.steps = h.os.stepLetters();
  return served;
}

// `request` with `header` inserted after its request line.
std::string withHeader(const std::string& request, const std::string& header) {
  const std::size_t lineEnd = request.find("\r\n") + 2;
  return request.substr(0, lineEnd) + header + request.substr(lineEnd);
}

TEST(Router, SharedRoutingCases) {
  const std::vector<RoutingCase> cases = readRoutingCases();
  ASSERT_GE(cases.size(), 40u) << RV_ROUTING_CASES;
  for (const RoutingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RouteRow& route = routeOf(bufferOf(c.request));
    EXPECT_EQ(route.name, c.route);
    EXPECT_EQ(guardName(route.guard), c.guard);

    const Served served = serveFresh(c.request, c.before);
    EXPECT_EQ(served.answer, c.answer);
    if (c.answer == "page" || c.answer == "ready-page") {
      EXPECT_EQ(served.pageSent, c.after);
    }
    EXPECT_EQ(served.pageAfter, c.after);
    const std::vector<std::uint16_t> output =
        c.output == "-"
            ? std::vector<std::uint16_t>{}
            : std::vector<std::uint16_t>{static_cast<std::uint16_t>(std::stoi(c.output))};
    EXPECT_EQ(served.output, output);
    // Only a motion request answered with the page that says a move was made may step.
    if (c.route != "motion" || c.answer != "page" || c.after != 's') {
      EXPECT_EQ(served.steps, "");
    }

    // From another site only the change routes are refused; through a Host that DNS rebinding
    // can forge, every guarded one. A refused request touches nothing.
    if (c.request.find("\r\n") == std::string::npos) continue;
    const struct {
      const char* header;
      bool refused;
    } kForeign[] = {{"Sec-Fetch-Site: cross-site\r\n", c.guard == "change"},
                    {"Host: evil.example\r\n", c.guard != "none"}};
    for (const auto& foreign : kForeign) {
      SCOPED_TRACE(foreign.header);
      const Served again = serveFresh(withHeader(c.request, foreign.header), c.before);
      EXPECT_EQ(again.answer, foreign.refused ? "refused" : c.answer);
      EXPECT_EQ(again.pageAfter, foreign.refused ? c.before : c.after);
      EXPECT_EQ(again.output, foreign.refused ? std::vector<std::uint16_t>{} : output);
      if (foreign.refused) {
        EXPECT_EQ(again.steps, "");
      }
    }
  }
}

// A route that a letter at byte 5 reaches and no shared case names would leave the stand-in
// free to drift there.
TEST(Router, EveryRouteHasASharedCase) {
  std::set<std::string> named;
  for (const RoutingCase& c : readRoutingCases()) named.insert(c.route);
  for (int letter = 0x20; letter < 0x7F; ++letter) {
    for (const char* byte9 : {"xxA", "xxc", "xxS", "xxV"}) {
      const std::string request =
          std::string("GET /") + static_cast<char>(letter) + byte9 + " \r\n";
      EXPECT_EQ(named.count(routeOf(bufferOf(request)).name), 1u) << request;
    }
  }
}

TEST(Router, TheRoadExampleShowsItsValuesAndPausesAtTheDelayKey) {
  ServerHarness h;
  h.request(kRoad);
  EXPECT_EQ(h.state.lineNumber, 3u);
  EXPECT_EQ(h.state.stepDelay, 20u);
  EXPECT_EQ(h.state.z, 7u);
  EXPECT_EQ(h.state.previousX, 120u);  // the machine is at the target after the move
  EXPECT_EQ(h.state.previousY, 40u);
  EXPECT_EQ(h.os.sleeps, std::vector<std::uint32_t>{20});  // the link is closed: no step pauses
  EXPECT_EQ(h.os.boxes.size(), 160u);
}

// A request that moved nothing leaves the machine where it was: the next move starts there, not at
// the target that was never reached.
TEST(Router, AFailedMotionRequestTakesBackItsTarget) {
  const struct {
    const char* name;
    std::string failing;
  } cases[] = {
      {"refused move", "GET /s?e=2&X-5&Y9 HTTP/1.1\r\n\r\n"},
      {"cut request line", "GET /s?e=2&X7&Y9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServerHarness h;
    h.request("GET /s?e=1&X5&Y1 HTTP/1.1\r\n\r\n");
    EXPECT_EQ(h.request(c.failing), "");
    EXPECT_EQ(h.state.x, 5u);
    EXPECT_EQ(h.state.y, 1u);
    EXPECT_EQ(h.os.numbers[IDC_X_FIELD], 5u);
    EXPECT_EQ(h.os.numbers[IDC_Y_FIELD], 1u);
    h.os.boxes.clear();
    EXPECT_EQ(h.request("GET /s?e=3&X8 HTTP/1.1\r\n\r\n"), ServerHarness::kPageS);
    EXPECT_EQ(h.os.stepLetters(), "BBB");  // from X 5, where the machine is
  }
}

// An output is switched only by a device; without one the answer says it was not, so that no
// run goes on believing a spindle or coolant switched, and PagePath stays as it was.
TEST(Router, AnOutputIsAnsweredWithThePageOnlyWhenADeviceSwitchedIt) {
  const struct {
    const char* request;
    std::uint16_t value;
    const char* which;  // as the reason names the output
  } kOutputs[] = {{"GET /?a=1A HTTP/1.1\r\n\r\n", 1, "output 1 "},
                  {"GET /?a=1c HTTP/1.1\r\n\r\n", 2, "output 2 "},
                  {"GET /?a=1S HTTP/1.1\r\n\r\n", 0, "output 0 (all off) "}};
  for (const auto& output : kOutputs) {
    for (const bool device : {true, false}) {
      SCOPED_TRACE(std::string(output.request) + (device ? " with a device" : " without"));
      ServerHarness h;
      h.os.portOutputPresent = device;
      h.server.pagePath.choose('c');
      const std::string sent = h.request(output.request);
      EXPECT_EQ(h.server.pagePath.letter(), 'c');
      if (device) {
        EXPECT_EQ(sent, ServerHarness::kPageC);
        EXPECT_EQ(h.os.portWrites[kParallelPort], std::vector<std::uint16_t>{output.value});
        EXPECT_TRUE(h.os.logged.empty());
        continue;
      }
      const std::string reason = noOutputDeviceReason(output.value);
      EXPECT_EQ(reason.rfind(std::string("no output device: ") + output.which, 0), 0u) << reason;
      EXPECT_EQ(sent.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u) << sent;
      EXPECT_NE(sent.find("\r\n\r\n{\"refused\":\"" + reason + "\"}\n"), std::string::npos) << sent;
      EXPECT_TRUE(h.os.portWrites.empty());
      EXPECT_EQ(h.os.logged, std::vector<std::string>{reason});  // once for the one request
    }
  }
  // Word for word as the pages' stand-in says it (pages/test/support/program_rules.js).
  EXPECT_EQ(noOutputDeviceReason(1),
            "no output device: output 1 was not switched (no parallel port driver or GPIO line "
            "is set up)");
}

TEST(Router, APageChangedOnDiskIsServedChangedFromTheNextRequestOn) {
  ServerHarness h;
  EXPECT_EQ(h.request("GET /c HTTP/1.1\r\n\r\n"), ServerHarness::kPageC);
  h.os.files["C:\\c"] = "HTTP/1.0 200 OK\r\n\r\nchanged and longer than before";
  EXPECT_EQ(h.request("GET /c HTTP/1.1\r\n\r\n"), h.page('c'));
  h.os.files["C:\\c"] = "short";
  EXPECT_EQ(h.request("GET /c HTTP/1.1\r\n\r\n"), "short");
}

}  // namespace
