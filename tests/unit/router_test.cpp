#include "server/router.h"

#include <gtest/gtest.h>

#include <string>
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

struct RouteRow {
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

const RouteRow kRoutes[] = {
    {"space at byte 5", {}, "GET / HTTP/1.1\r\n\r\n", 's', PageFile::Present, "a", 'a', {}, ""},
    {"no route", {}, "GET /favicon.ico HTTP/1.1\r\n\r\n", 'c', PageFile::Present, "c", 'c', {}, ""},
    {"x: ReadyResponse then the page",
     {},
     "GET /x HTTP/1.1\r\n\r\n",
     'c',
     PageFile::Present,
     "Rc",
     'c',
     {},
     ""},
    {"c", {}, "GET /c HTTP/1.1\r\n\r\n", 's', PageFile::Present, "c", 'c', {}, ""},
    {"c after byte 9 V",
     {},
     "GET /cabcV HTTP/1.1\r\n\r\n",
     's',
     PageFile::Present,
     "c",
     'c',
     {},
     ""},
    {"byte 9 V alone", {}, "GET /fav.V HTTP/1.1\r\n\r\n", 's', PageFile::Present, "a", 'a', {}, ""},
    {"upper-case C", {}, "GET /C HTTP/1.1\r\n\r\n", 's', PageFile::Present, "s", 's', {}, ""},
    {"the road example moves", {}, kRoad, 'c', PageFile::Present, "s", 's', {}, repeat("BBBD", 40)},
    {"line number 0 parses, no move",
     {},
     "GET /s?e=0&p=5&X10 HTTP/1.1\r\n\r\n",
     'c',
     PageFile::Present,
     "c",
     'c',
     {},
     ""},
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
    {"?a A", {}, "GET /?axxA HTTP/1.1\r\n\r\n", 'c', PageFile::Present, "c", 'c', {1}, ""},
    {"?a 1", {}, "GET /?axx1 HTTP/1.1\r\n\r\n", 'c', PageFile::Present, "c", 'c', {}, ""},
    {"?a c", {}, "GET /?axxc HTTP/1.1\r\n\r\n", 's', PageFile::Present, "s", 's', {2}, ""},
    {"?a V", {}, "GET /?axxV HTTP/1.1\r\n\r\n", 'c', PageFile::Present, "a", 'a', {}, ""},
    {"?a S", {}, "GET /?axxS HTTP/1.1\r\n\r\n", 'c', PageFile::Present, "c", 'c', {0}, ""},
    {"?a other", {}, "GET /?axxZ HTTP/1.1\r\n\r\n", 'c', PageFile::Present, "c", 'c', {}, ""},
    {"?b A", {}, "GET /?bxxA HTTP/1.1\r\n\r\n", 'c', PageFile::Present, "c", 'c', {}, ""},
    {"POST has / at byte 5",
     {},
     "POST /c?e=3&X5 HTTP/1.1\r\nContent-Length: 0\r\n\r\n",
     'c',
     PageFile::Present,
     "c",
     'c',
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
    {"motion request cut before its \\r",
     {},
     "GET /s?aaV&e=1&X7",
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

TEST(Router, RouteTable) {
  for (const RouteRow& row : kRoutes) {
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

TEST(Router, WithoutAPortDriverTheActionsOnlySendThePage) {
  ServerHarness h;
  for (const char* request : {"GET /?axxA HTTP/1.1\r\n\r\n", "GET /?axxc HTTP/1.1\r\n\r\n",
                              "GET /?axxS HTTP/1.1\r\n\r\n"}) {
    EXPECT_EQ(h.request(request), ServerHarness::kPageS);
  }
  EXPECT_TRUE(h.os.portWrites.empty());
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
