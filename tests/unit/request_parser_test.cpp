/*
 * Feeds request lines to the motion parser and checks the registers, the values shown and the
 * pauses it leaves behind. The number reader is tested alone first, since its odd digit rule
 * explains many of the later results. The fixture then runs whole requests against a fake system
 * whose log records shown values and sleeps in one sequence, so the tests can check their order
 * too.
 */
#include "motion/request_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/fake_os.h"

namespace {

struct Parsed {
  bool lineEnded;
};

// The fake system is declared before the shown registers because they are constructed from it, and
// members are built in declaration order. The motion state lives as long as the test, so values
// set before a parse act as those of an earlier request.
class RequestParserTest : public ::testing::Test {
 protected:
  Parsed parse(const std::string& request) {
    return Parsed{parseMotionRequest(reinterpret_cast<const std::uint8_t*>(request.data()),
                                     request.size(), state, os, shown)};
  }
  FakeOs os;
  ShownRegisters shown{os};
  MotionState state;
};

std::uint32_t number(const std::string& text) {
  return readNumber(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), 0);
}

// A byte's digit value is its code less 0x30. Bytes below "0" therefore end the number, while
// letters and signs above "9" carry on into it.
TEST(ReadNumber, ReadsEveryByteFromZeroUpAsADigit) {
  struct Case {
    const char* text;
    std::uint32_t value;
  } cases[] = {
      {"120&", 120},
      {"1Y2 ", 512},        // "Y" weighs 41: (1 * 10 + 41) * 10 + 2
      {"=1", 131},          // "=" weighs 13
      {"&", 0},             // no digit at all
      {" 10", 0},           // a space ends the number before it starts
      {"-5", 0xFFFFFFFBu},  // 2^32 - 5
      {"5-3", 5},           // "-" only counts as the first byte
      {"4294967301", 5},    // 2^32 + 5 wraps
      {"12.5", 12},
      {"7\r\n", 7},
      {"\x80", 0x80 - 0x30},  // bytes above 0x7F count too
      {"", 0},
      {"-", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(number(c.text), c.value) << '"' << c.text << '"';
}

TEST(ReadNumber, StopsAtTheCountEvenWhenDigitsFollow) {
  const std::string text = "12345";
  EXPECT_EQ(readNumber(reinterpret_cast<const std::uint8_t*>(text.data()), 3, 0), 123u);
  // The last argument is the index to start from; starting at the count leaves nothing to read and
  // gives 0.
  EXPECT_EQ(readNumber(reinterpret_cast<const std::uint8_t*>(text.data()), 3, 3), 0u);
}

// Old X and Y values are set first because the parser moves them to the previous registers before
// storing the new ones.
TEST_F(RequestParserTest, ReadsTheRoadExampleAndPausesBeforeTheCoordinates) {
  state.x = 11;
  state.y = 22;
  const Parsed parsed = parse("GET /s?e=3&p=20&X120&Y40&Z7 HTTP/1.1\r\nHost: cnc\r\n\r\n");
  EXPECT_TRUE(parsed.lineEnded);
  EXPECT_EQ(state.lineNumber, 3u);
  EXPECT_EQ(state.stepDelay, 20u);
  EXPECT_EQ(state.previousX, 11u);
  EXPECT_EQ(state.x, 120u);
  EXPECT_EQ(state.previousY, 22u);
  EXPECT_EQ(state.y, 40u);
  EXPECT_EQ(state.z, 7u);
  // Each value is shown as it is read; the step delay before its pause.
  const std::vector<std::string> expected = {"show line 3", "show delay 20", "Sleep 20",
                                             "show X 120",  "show Y 40",     "show Z 7"};
  EXPECT_EQ(os.log, expected);
}

// X reads "1Y2" as one number, (1 * 10 + 41) * 10 + 2 = 512. The scan then goes on right behind
// the X and not behind its number, so it meets the Y again and reads 2.
TEST_F(RequestParserTest, AKeyInsideANumberActsTwice) {
  parse("GET /s?X1Y2 HTTP/1.1\r\n");
  EXPECT_EQ(state.x, 512u);
  EXPECT_EQ(state.y, 2u);
  EXPECT_EQ(shown.values[Register::X], 512u);
  EXPECT_EQ(shown.values[Register::Y], 2u);
}

TEST_F(RequestParserTest, NegativeCoordinateIsShownUnsigned) {
  parse("GET /s?X-5 HTTP/1.1\r\n");
  EXPECT_EQ(state.x, 4294967291u);
  EXPECT_EQ(shown.values[Register::X], 4294967291u);
}

// The first X moves 1 to previousX and stores 5; the second moves 5 there and stores 9, so the 1
// is gone.
TEST_F(RequestParserTest, TwoXKeysLoseTheValueXHeldBefore) {
  state.x = 1;
  parse("GET /s?X5&X9 HTTP/1.1\r\n");
  EXPECT_EQ(state.previousX, 5u);
  EXPECT_EQ(state.x, 9u);
}

// The "e=" that ends "line=" is enough to set the line number, while the lower-case and upper-case
// variants match no key.
TEST_F(RequestParserTest, KeysAreFoundInsideLongerWordsAndAreCaseSensitive) {
  parse("GET /s?line=7&x3&y4&z5&E=9&P=8 HTTP/1.1\r\n");
  EXPECT_EQ(state.lineNumber, 7u);
  EXPECT_EQ(state.x, 0u);
  EXPECT_EQ(state.y, 0u);
  EXPECT_EQ(state.z, 0u);
  EXPECT_EQ(state.stepDelay, 0u);
  EXPECT_TRUE(os.sleeps.empty());
}

TEST_F(RequestParserTest, HeaderLinesAreNeverScanned) {
  parse("GET /s HTTP/1.1\r\nX-Forwarded: e=4&p=9&X1&Y2&Z3\r\n\r\n");
  EXPECT_EQ(state.lineNumber, 0u);
  EXPECT_EQ(state.x, 0u);
  EXPECT_TRUE(os.log.empty());
}

// The X is at index 0 and the scan starts at index 1, so no key is found.
TEST_F(RequestParserTest, ByteZeroIsNeverExamined) {
  parse("X5 \r\n");
  EXPECT_EQ(state.x, 0u);
}

TEST_F(RequestParserTest, LineNumberZeroStillPauses) {
  parse("GET /s?e=0&p=15 HTTP/1.1\r\n");
  EXPECT_EQ(state.lineNumber, 0u);
  EXPECT_EQ(shown.values[Register::LineNumber], 0u);
  EXPECT_EQ(os.sleeps, std::vector<std::uint32_t>{15});
}

// The value -1 wraps to 2^32 - 1. The register and its field keep it, and just the sleep is
// limited.
TEST_F(RequestParserTest, HugeStepDelayIsKeptButThePauseIsCapped) {
  parse("GET /s?p=-1 HTTP/1.1\r\n");
  EXPECT_EQ(state.stepDelay, 0xFFFFFFFFu);
  EXPECT_EQ(shown.values[Register::StepDelay], 0xFFFFFFFFu);
  EXPECT_EQ(os.sleeps, std::vector<std::uint32_t>{kMaxPauseMs});
}

// Every "p=" key sets the register and its field, in order, but only the first pauses, before
// X, Y and Z are read.
TEST_F(RequestParserTest, RepeatedStepDelaysPauseOnce) {
  parse("GET /s?p=7&X1&p=p=p=&p=3&Y2 HTTP/1.1\r\n");
  // Each "p=" of "p=p=p=&" reads on from the next byte, where "p" (64) and "=" (13) are digits.
  const std::vector<std::string> expected = {"show delay 7",     "Sleep 7",        "show X 1",
                                             "show delay 65953", "show delay 653", "show delay 0",
                                             "show delay 3",     "show Y 2"};
  // The first "p=" in the run reads "p=p=": 64, then 64 * 10 + 13 = 653, then 6594, then 65953.
  // The second reads "p=" as 653, and the third meets "&" at once and gives 0.
  EXPECT_EQ(os.log, expected);
  EXPECT_EQ(state.stepDelay, 3u);
}

// Registers keep their values between requests; a request without keys must not reset them.
TEST_F(RequestParserTest, RequestWithoutKeysChangesNothing) {
  state.x = 4;
  state.lineNumber = 2;
  parse("GET /style.css HTTP/1.1\r\n");
  EXPECT_EQ(state.x, 4u);
  EXPECT_EQ(state.lineNumber, 2u);
  EXPECT_TRUE(os.log.empty());
}

TEST_F(RequestParserTest, RequestCutBeforeItsLineEndIsReportedAndReadOnlyToItsCount) {
  // The count ends inside "X12": the bytes behind it belong to no request of this client.
  const std::string bytes = "GET /s?e=1&X12345 HTTP/1.1\r\n";
  // The 14 bytes end behind "X12". What was read up to there is stored even though the result is
  // false, so a caller must check the result before acting on the registers.
  const bool ended =
      parseMotionRequest(reinterpret_cast<const std::uint8_t*>(bytes.data()), 14, state, os, shown);
  EXPECT_FALSE(ended);
  EXPECT_EQ(state.lineNumber, 1u);
  EXPECT_EQ(state.x, 12u);
}

TEST_F(RequestParserTest, TwoByteKeyNeedsBothBytesWithinTheCount) {
  const std::string bytes = "GET /s?e=5";
  // Eight bytes end on the "e" at index 7, and its "=" lies just outside the count.
  parseMotionRequest(reinterpret_cast<const std::uint8_t*>(bytes.data()), 8, state, os, shown);
  EXPECT_EQ(state.lineNumber, 0u);
  EXPECT_TRUE(os.log.empty());
}

}  // namespace
