/*
 * Builds verdicts by hand and checks the words a refused client gets to read. The tests go from
 * the reason alone, for a foreign Host and then for the other refusals, to its treatment of raw
 * header bytes, and end with the complete HTTP answer that wraps it. Verdict, own names and
 * address are passed in on each call, so no server or socket is needed.
 */
#include "server/refusal_answer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// In memory the bytes are C0 A8 01 14, which read in order as 192.168.1.20.
constexpr std::uint32_t k192_168_1_20 = 0x1401A8C0u;  // network byte order on a little-endian PC

OwnNames cncPc() {
  OwnNames own;
  own.names = {"cnc-pc"};
  return own;
}

TEST(RefusalAnswer, TheHostThatIsNoNameOfThePcNamesTheAddressesThatWork) {
  // The third field stays empty here because the Host itself is what was refused; other refusals
  // put the offending header value there.
  const Verdict verdict{Refusal::ForeignHost, "cnc-pc.fritz.box", ""};
  EXPECT_EQ(refusalReason(verdict, cncPc(), k192_168_1_20),
            "refused: the Host cnc-pc.fritz.box is not a name of this PC; open the panel as "
            "http://192.168.1.20/ or http://cnc-pc/");
  // Without an address or a name, it says so in words.
  EXPECT_EQ(refusalReason(verdict, OwnNames{}, 0),
            "refused: the Host cnc-pc.fritz.box is not a name of this PC; open the panel as this "
            "PC's own address");
}

TEST(RefusalAnswer, EachRefusalNamesItsRuleAndWhatToDo) {
  const struct {
    Verdict verdict;
    const char* says;  // a part of the reason that names the rule
    const char* toDo;  // a part that tells what to do
  } cases[] = {
      {{Refusal::HeadCut, "cnc-pc", ""}, "does not end within the 1024 bytes", "shorter headers"},
      {{Refusal::MalformedHead, "cnc-pc", ""}, "more than once", "each header once"},
      {{Refusal::CrossSite, "127.0.0.1", "cross-site"},
       "(Sec-Fetch-Site: cross-site)",
       "open it as http://127.0.0.1/"},
      {{Refusal::ForeignOrigin, "cnc-pc", "http://evil.example"},
       "comes from a page of http://evil.example, not from this program",
       "open it as http://cnc-pc/"},
      {{Refusal::ForeignReferer, "192.168.1.20", "http://evil.example/attack"},
       "comes from the page http://evil.example/attack",
       "open it as http://192.168.1.20/"},
      {{Refusal::Unproven, "cnc-pc:8080", ""},
       "(no Origin or Referer)",
       "open the panel as http://cnc-pc:8080/ and let your own pages send the Referer"},
      {{Refusal::Unproven, "", ""},
       "(no Origin or Referer)",
       "http://192.168.1.20/ or http://cnc-pc/"},
      {{Refusal::Speculative, "127.0.0.1", "prefetch"},
       "fetched this ahead of time (prefetch)",
       "from the panel at http://127.0.0.1/"},
      {{Refusal::NoInitiator, "localhost", "none"},
       "no page asked for this change (an address typed in, a bookmark",
       "use the panel at http://localhost/"},
  };
  for (const auto& c : cases) {
    const std::string reason = refusalReason(c.verdict, cncPc(), k192_168_1_20);
    SCOPED_TRACE(reason);
    // Searching backwards from position 0 can match at the start alone, so this is a prefix test.
    EXPECT_EQ(reason.rfind("refused: ", 0), 0u);
    EXPECT_NE(reason.find(c.says), std::string::npos);
    EXPECT_NE(reason.find(c.toDo), std::string::npos);
    EXPECT_EQ(reason.find('\n'), std::string::npos);
  }
}

// A request's bytes come back only as printable ASCII, and no more than kMaxNamedChars of them:
// the reason stays one plain line whatever the head held.
TEST(RefusalAnswer, RepeatsHeaderValuesOnlyAsShortPrintableText) {
  const Verdict verdict{Refusal::ForeignReferer, "cnc-pc",
                        "http://e\r\nSet-Cookie: x\x7f\xc3\xa9" + std::string(200, 'a')};
  // Address 0 means none is known, so the advice has just the name to offer.
  const std::string reason = refusalReason(verdict, cncPc(), 0);
  // Each unprintable byte becomes one question mark: two for the line break, three for 7F, C3 and
  // A9. The length of the value does not change, which the next count relies on.
  EXPECT_NE(reason.find("http://e??Set-Cookie: x???aaa"), std::string::npos);
  EXPECT_EQ(reason.find('\r'), std::string::npos);
  EXPECT_NE(reason.find(std::string(kMaxNamedChars - 26, 'a') + "..."), std::string::npos);
  EXPECT_EQ(reason.find(std::string(kMaxNamedChars, 'a')), std::string::npos);
}

TEST(RefusalAnswer, IsA403OfPlainTextClosedAfterIt) {
  const Verdict verdict{Refusal::ForeignHost, "evil.example", ""};
  const std::string reason = refusalReason(verdict, cncPc(), k192_168_1_20);
  const std::string answer = refusalAnswer(verdict, cncPc(), k192_168_1_20);
  // The length is one more than the reason because the body ends with a line feed; a client
  // trusting a shorter length would lose that byte.
  EXPECT_EQ(
      answer,
      "HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
          std::to_string(reason.size() + 1) +
          "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: "
          "close\r\n\r\n" +
          reason + "\n");
}

}  // namespace
