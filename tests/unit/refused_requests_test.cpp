// Requests that would change the machine, and the state answer, judged on their heads through the
// whole server: a refused one is answered 403 with its reason and touches nothing; pages are
// answered whatever the headers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/port_output.h"
#include "tests/unit/server_harness.h"

namespace {

const std::string kCrossSite = "Host: 127.0.0.1\r\nSec-Fetch-Site: cross-site\r\n";
const std::string kOwnPage = "Host: 127.0.0.1\r\nSec-Fetch-Site: same-origin\r\n";
const std::string kChrome = "User-Agent: Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0\r\n";

std::string request(const std::string& line, const std::string& headers) {
  return line + " HTTP/1.1\r\n" + headers + "\r\n";
}

// A 403 that gives a reason, and nothing else.
bool isRefusal(const std::string& sent) {
  return sent.rfind("HTTP/1.1 403 Forbidden\r\n", 0) == 0 &&
         sent.find("\r\n\r\nrefused: ") != std::string::npos;
}

TEST(RefusedRequests, ChangesFromAnotherSiteOrAForeignHostTouchNothingPagesAreAnswered) {
  const struct {
    const char* what;
    std::string request;
    const char* answer;  // the page letters sent ("R" for ReadyResponse), "F" for a 403
    std::vector<std::uint16_t> port888;
    std::size_t steps;
  } cases[] = {
      {"an output from another site", request("GET /?a=1A", kCrossSite), "F", {}, 0},
      {"a move from another site", request("GET /s?e=5&p=9&X50&Y0&Z0", kCrossSite), "F", {}, 0},
      {"set position from another site",
       request("GET /s?e=0&X1000&Y0&Z0&", kCrossSite),
       "F",
       {},
       0},
      {"a move from another origin",
       request("GET /s?e=5&X5", "Host: 127.0.0.1\r\nOrigin: http://127.0.0.2:8000\r\n"),
       "F",
       {},
       0},
      {"a move naming a public host",
       request("GET /s?e=5&X5", "Host: evil.example\r\n"),
       "F",
       {},
       0},
      {"an output naming a public host",
       request("GET /?a=1S", "Host: evil.example:80\r\n"),
       "F",
       {},
       0},
      {"a move whose head does not end",
       "GET /s?e=5&X5 HTTP/1.1\r\nHost: 127.0.0.1\r\n",
       "F",
       {},
       0},
      // A browser on plain http to a LAN name or IP: no Sec-Fetch-*, so Referer tells.
      {"an output from another site's page by name",
       request("GET /?a=1A", "Host: cnc-pc\r\nReferer: http://evil.example/\r\n" + kChrome),
       "F",
       {},
       0},
      {"set position by IP from an <img referrerpolicy=no-referrer>",
       request("GET /s?e=0&X1000&Y1000&Z0&", "Host: 192.168.1.20\r\n" + kChrome),
       "F",
       {},
       0},
      {"a move from the panel by name",
       request("GET /s?e=5&p=9&X5&Y0&Z0&", "Host: cnc-pc\r\nReferer: http://cnc-pc/\r\n" + kChrome),
       "s",
       {},
       5},
      {"an output from the panel by IP, its Referer dropped",
       request("GET /?a=1c", "Host: 192.168.1.20\r\nX-Redo-Velto-Panel: 1\r\n" + kChrome),
       "s",
       {2},
       0},
      // Pages are never refused.
      {"the panel from another site", request("GET /", kCrossSite), "a", {}, 0},
      {"the ready poll from another site", request("GET /x", kCrossSite), "Rs", {}, 0},
      {"V at byte 9 from another site (a page, no output)",
       request("GET /?a=1V", kCrossSite),
       "a",
       {},
       0},
      {"an output from the own page", request("GET /?a=1A", kOwnPage), "s", {1}, 0},
      {"a move from the own page", request("GET /s?e=5&p=9&X5&Y0&Z0&", kOwnPage), "s", {}, 5},
      {"a move from curl",
       request("GET /s?e=5&X5", "Host: 127.0.0.1\r\nUser-Agent: curl\r\n"),
       "s",
       {},
       5},
      {"a move from a raw socket", "GET /s?e=5&X5 \r\n\r\n", "s", {}, 5},
      // A request line cut short is broken, not foreign: no answer at all.
      {"a move whose request line is cut", "GET /s?e=5&X5", "", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ServerHarness h;
    h.os.portOutputPresent = true;
    const std::string sent = h.request(c.request);
    if (std::string(c.answer) == "F") {
      EXPECT_TRUE(isRefusal(sent)) << sent;
    } else {
      std::string wanted;
      for (const char* letter = c.answer; *letter != '\0'; ++letter) {
        wanted += *letter == 'R' ? std::string(ReadyResponse) : h.page(*letter);
      }
      EXPECT_EQ(sent, wanted);
    }
    EXPECT_EQ(h.os.portWrites[kParallelPort], c.port888);
    EXPECT_EQ(h.os.traceTexts().size(), c.steps);
    if (c.steps == 0 && c.port888.empty()) {
      EXPECT_EQ(h.state.x, 0u);
      EXPECT_EQ(h.state.lineNumber, 0u);
      EXPECT_TRUE(h.os.sleeps.empty());
    }
    const std::string answer = c.answer;
    if (answer.empty() || answer == "F") {
      EXPECT_TRUE(h.os.numbers.empty());  // no field touched
      EXPECT_EQ(h.server.pagePath.letter(), 's');
    }
  }
}

// The reason names what refused the request and how to reach the panel: the address the client
// reached, and the PC's name.
TEST(RefusedRequests, TheReasonTellsWhatToDo) {
  ServerHarness h;
  h.os.computerNames[os::ComputerNameKind::DnsHostname] = "cnc-pc";
  h.os.localIp = 0x1401A8C0u;  // 192.168.1.20
  startServer(h.server, ServerHarness::kWindow);
  const std::string sent = h.request(request("GET /s?e=0&X1&Y1&Z0&", "Host: cnc-pc.fritz.box\r\n"));
  EXPECT_NE(sent.find("\r\n\r\nrefused: the Host cnc-pc.fritz.box is not a name of this PC; open "
                      "the panel as http://192.168.1.20/ or http://cnc-pc/\n"),
            std::string::npos)
      << sent;
  // Once the system tells the adapter's DNS suffix, that name is the PC's own.
  h.os.adapterSuffixes = {"fritz.box"};
  startServer(h.server, ServerHarness::kWindow);
  EXPECT_EQ(h.request(request("GET /s?e=0&X1&Y1&Z0&", "Host: cnc-pc.fritz.box\r\n")),
            ServerHarness::kPageS);
}

// A DNS rebinding page reads nothing: the state answer is refused for a foreign Host, and
// answered for every other head.
TEST(RefusedRequests, TheStateAnswerIsRefusedOnlyForAForeignHost) {
  ServerHarness h;
  h.request("GET /s?e=0&X7&Y9&Z2& HTTP/1.1\r\n\r\n");
  const std::string rebound =
      h.request(request("GET /q", "Host: rebind.attacker.example\r\n" + kChrome));
  EXPECT_TRUE(isRefusal(rebound)) << rebound;
  EXPECT_EQ(rebound.find("\"registers\""), std::string::npos);
  for (const std::string& allowed :
       {request("GET /q", "Host: cnc-pc\r\n" + kChrome),
        request("GET /q", kCrossSite + "Origin: http://evil.example\r\n"), std::string("GET /q")}) {
    const std::string sent = h.request(allowed);
    EXPECT_EQ(sent.rfind("HTTP/1.1 200 OK\r\nContent-Type: application/json", 0), 0u) << allowed;
  }
}

// A refused request leaves its bytes in the buffer; the next request is judged on its own head.
TEST(RefusedRequests, EachRequestIsJudgedOnItsOwnBytes) {
  ServerHarness h;
  EXPECT_TRUE(isRefusal(h.request(
      request("GET /s?e=1&X3", kCrossSite + "Cookie: " + std::string(900, 'k') + "\r\n"))));
  EXPECT_EQ(h.request("GET /s?e=1&X3 \r\n\r\n"), h.page('s'));
  EXPECT_EQ(h.state.x, 3u);
}

}  // namespace
