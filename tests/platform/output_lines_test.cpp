/*
 * Checks the parse of one GPIO line's text and the mapping of a whole setup onto the eight output
 * bits, each from a table of cases. The first test also sends each parsed line through
 * gpioLineName and back. The second turns the resulting bits into text with mapped(), so that a
 * failed case prints readable names, and compares the problems reported beside them. Nothing here
 * opens a chip: only text and its parsed form are involved.
 */
#include "platform/output_lines.h"

#include <gtest/gtest.h>

namespace {

// chip and offset count only where parses is true; the refused cases fill them with "" and 0.
struct LineCase {
  const char* text;
  bool parses;
  const char* chip;
  unsigned int offset;
};

TEST(ParseGpioLine, AcceptsOnlyAChipAndALine) {
  const LineCase cases[] = {
      {"gpiochip0:17", true, "gpiochip0", 17},
      {"gpiochip4:0", true, "gpiochip4", 0},
      {"gpiochip12:65535", true, "gpiochip12", 65535},
      {"  gpiochip0:27 ", true, "gpiochip0", 27},  // as an operator may type it
      {"gpiochip0:017", true, "gpiochip0", 17},
      {"gpiochip0:000017", false, "", 0},      // more digits than the parse reads
      {"gpiochip0:65536", false, "", 0},       // past any chip's lines, and the parse's bound
      {"gpiochip0:4294967313", false, "", 0},  // would wrap to 17 in 32 bits
      {"gpiochip0:", false, "", 0},
      {"gpiochip0", false, "", 0},
      {"gpiochip:17", false, "", 0},
      {"gpiochip01:17", false, "", 0},  // no such device name
      {"gpiochip0:-1", false, "", 0},
      {"gpiochip0:+1", false, "", 0},
      {"gpiochip0:1 7", false, "", 0},
      {"gpiochip0:17:1", false, "", 0},
      {"gpiochip0x:17", false, "", 0},
      {"../sda:17", false, "", 0},  // a setting names a GPIO chip, no other device
      {"ttyS0:17", false, "", 0},
      {"GPIOCHIP0:17", false, "", 0},
      {"17", false, "", 0},
      {"", false, "", 0},
      {"none", false, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto line = parseGpioLine(c.text);
    // An ASSERT, as the lines below dereference the result: a wrong answer here ends the test, and
    // the cases after it do not run.
    ASSERT_EQ(line.has_value(), c.parses);
    if (!c.parses) continue;
    EXPECT_EQ(line->chip, c.chip);
    EXPECT_EQ(line->offset, c.offset);
    // Compares parsed lines and not text, since the spelling may differ: "gpiochip0:017" has
    // offset 17, the same as "gpiochip0:17".
    EXPECT_EQ(parseGpioLine(gpioLineName(*line)), line);  // the log's name reads back
  }
}

// What each output maps to: "-" for none, else the line's name.
std::vector<std::string> mapped(const OutputLines& lines) {
  // Position 0 is output1, so output8 is the last of the names.
  std::vector<std::string> names;
  for (const auto& line : lines.bits) names.push_back(line ? gpioLineName(*line) : "-");
  return names;
}

// The problems must match in order as well as in wording. The entries are a std::map, sorted by
// key as text whatever order a case writes them in: "output01" comes before "output9", and output2
// before output3 even where output3 is written first.
struct SetupCase {
  const char* name;
  std::map<std::string, std::string> entries;
  std::vector<std::string> bits;  // output1 to output8
  std::vector<std::string> problems;
};

TEST(OutputLinesFromSetup, MapsEachOutputBitToItsLine) {
  const std::vector<std::string> none(kOutputBits, "-");
  const SetupCase cases[] = {
      {"an empty setup", {}, none, {}},
      {"the other settings are no concern",
       {{"limitX", "20000"}, {"outSpindleOn", "1"}, {"outputs", "gpiochip0:1"}, {"out1", "x"}},
       none,
       {}},
      {"the first two outputs and the last",
       {{"output1", "gpiochip0:17"}, {"output2", "gpiochip0:27"}, {"output8", "gpiochip1:4"}},
       {"gpiochip0:17", "gpiochip0:27", "-", "-", "-", "-", "-", "gpiochip1:4"},
       {}},
      {"none and empty map nothing",
       {{"output1", "none"}, {"output2", ""}, {"output3", " "}},
       none,
       {}},
      {"outputs past the port's eight bits, and keys that name no output",
       {{"output0", "gpiochip0:1"}, {"output9", "gpiochip0:2"}, {"output01", "gpiochip0:3"}},
       none,
       {"output0: no such output (output1 to output8)",
        "output01: no such output (output1 to output8)",
        "output9: no such output (output1 to output8)"}},
      {"a value that names no line leaves its output unmapped, the others stand",
       {{"output1", "17"}, {"output2", "gpiochip0:27"}},
       {"-", "gpiochip0:27", "-", "-", "-", "-", "-", "-"},
       {"output1: \"17\" names no GPIO line (a chip and its line, as gpiochip0:17)"}},
      {"a line is one output's: the lower output keeps it",
       {{"output3", "gpiochip0:5"}, {"output2", "gpiochip0:5"}, {"output4", " gpiochip0:5"}},
       {"-", "gpiochip0:5", "-", "-", "-", "-", "-", "-"},
       {"output3: gpiochip0:5 is output2's line already",
        "output4: gpiochip0:5 is output2's line already"}},
      {"the same offset on two chips is two lines",
       {{"output1", "gpiochip0:5"}, {"output2", "gpiochip1:5"}},
       {"gpiochip0:5", "gpiochip1:5", "-", "-", "-", "-", "-", "-"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // New for each case, so that no message of one case reaches the comparison of the next.
    std::vector<std::string> problems;
    const OutputLines lines = outputLinesFromSetup(c.entries, problems);
    EXPECT_EQ(mapped(lines), c.bits);
    EXPECT_EQ(problems, c.problems);
    // any() is expected to be true as soon as one bit has a line: with output1 refused and output2
    // mapped it is true, with only output0, output01 and output9 given it is false.
    EXPECT_EQ(lines.any(), c.bits != none);
  }
}

}  // namespace
