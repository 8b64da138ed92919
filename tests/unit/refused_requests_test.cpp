// Requests that would change the machine, judged on their heads through the whole server: a
// refused one is closed unanswered and touches nothing; pages are answered whatever the headers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/port_output.h"
#include "tests/unit/server_harness.h"

namespace {

const std::string kCrossSite = "Host: 127.0.0.1\r\nSec-Fetch-Site: cross-site\r\n";
const std::string kOwnPage = "Host: 127.0.0.1\r\nSec-Fetch-Site: same-origin\r\n";

std::string request(const std::string& line, const std::string& headers) {
  return line + " HTTP/1.1\r\n" + headers + "\r\n";
}

TEST(RefusedRequests, ChangesFromAnotherSiteOrAForeignHostTouchNothingPagesAreAnswered) {
  const struct {
    const char* what;
    std::string request;
    const char* answer;  // the page letter sent ("R" first for ReadyResponse), "" for none
    std::vector<std::uint16_t> port888;
    std::size_t steps;
  } cases[] = {
      {"an output from another site", request("GET /?a=1A", kCrossSite), "", {}, 0},
      {"a move from another site", request("GET /s?e=5&p=9&X50&Y0&Z0", kCrossSite), "", {}, 0},
      {"set position from another site", request("GET /s?e=0&X1000&Y0&Z0&", kCrossSite), "", {}, 0},
      {"a move from another origin",
       request("GET /s?e=5&X5",
               "Host: 127.0.0.1\r\n"
               "Origin: http://127.0.0.2:8000\r\n"),
       "",
       {},
       0},
      {"a move naming a public host",
       request("GET /s?e=5&X5", "Host: evil.example\r\n"),
       "",
       {},
       0},
      {"an output naming a public host",
       request("GET /?a=1S", "Host: evil.example:80\r\n"),
       "",
       {},
       0},
      {"a move whose head does not end",
       "GET /s?e=5&X5 HTTP/1.1\r\nHost: 127.0.0.1\r\n",
       "",
       {},
       0},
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ServerHarness h;
    h.os.portOutputPresent = true;
    const std::string sent = h.request(c.request);
    std::string wanted;
    for (const char* letter = c.answer; *letter != '\0'; ++letter) {
      wanted += *letter == 'R' ? std::string(ReadyResponse) : h.page(*letter);
    }
    EXPECT_EQ(sent, wanted);
    EXPECT_EQ(h.os.portWrites[kParallelPort], c.port888);
    EXPECT_EQ(h.os.traceTexts().size(), c.steps);
    if (c.steps == 0) {
      EXPECT_EQ(h.state.x, 0u);
      EXPECT_EQ(h.state.lineNumber, 0u);
      EXPECT_TRUE(h.os.sleeps.empty());
    }
    if (std::string(c.answer).empty()) {
      EXPECT_TRUE(h.os.numbers.empty());  // no field touched
      EXPECT_EQ(h.server.pagePath.letter(), 's');
    }
  }
}

// A refused request leaves its bytes in the buffer; the next request is judged on its own head.
TEST(RefusedRequests, EachRequestIsJudgedOnItsOwnBytes) {
  ServerHarness h;
  EXPECT_EQ(
      h.request(request("GET /s?e=1&X3", kCrossSite + "Cookie: " + std::string(900, 'k') + "\r\n")),
      "");
  EXPECT_EQ(h.request("GET /s?e=1&X3 \r\n\r\n"), h.page('s'));
  EXPECT_EQ(h.state.x, 3u);
}

}  // namespace
