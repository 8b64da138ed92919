// The GPIO outputs' adapter against a stand-in of libgpiod (gpiod_stand_in.*), where the chips
// are the test's: which lines it requests and how, what each write drives, and that nothing is
// left held, whether it closes or fails half-way.
#include <gtest/gtest.h>

#include "platform/posix_port_output.h"
#include "tests/platform/gpiod_stand_in.h"

namespace {

using gpiod_stand_in::chips;

class GpioOutputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gpiod_stand_in::reset();
    chips()["gpiochip0"].lineCount = 54;  // a Raspberry Pi's header lines
    chips()["gpiochip1"].lineCount = 8;
  }
  void TearDown() override { gpiod_stand_in::reset(); }

  static OutputLines mapping(std::map<std::string, std::string> entries) {
    std::vector<std::string> problems;
    OutputLines lines = outputLinesFromSetup(entries, problems);
    EXPECT_TRUE(problems.empty());
    return lines;
  }
  static int value(const char* chip, unsigned int offset) {
    return chips()[chip].lines[offset].value;
  }
  // Whether any line of any chip is still held, or any chip still open.
  static bool anythingHeld() {
    for (auto& [name, chip] : chips()) {
      if (chip.open) return true;
      for (auto& [offset, line] : chip.lines) {
        if (line.requested) return true;
      }
    }
    return false;
  }
};

TEST_F(GpioOutputsTest, EachWriteDrivesEveryMappedLineToItsBit) {
  std::string why;
  auto device = openGpioOutputs(
      mapping(
          {{"output1", "gpiochip0:17"}, {"output2", "gpiochip1:3"}, {"output8", "gpiochip0:4"}}),
      why);
  ASSERT_NE(device, nullptr) << why;
  EXPECT_TRUE(device->available());
  EXPECT_EQ(device->describe(), "output1=gpiochip0:17 output2=gpiochip1:3 output8=gpiochip0:4");
  // Requested as outputs, off until the first write, under the program's name.
  for (auto [chip, offset] : {std::pair{"gpiochip0", 17u}, {"gpiochip1", 3u}, {"gpiochip0", 4u}}) {
    const auto& line = chips()[chip].lines[offset];
    EXPECT_TRUE(line.requested);
    EXPECT_EQ(line.value, 0);
    EXPECT_EQ(line.consumer, "redo-velto-server");
  }

  struct Step {
    std::uint16_t value;
    int output1, output2, output8;
  };
  const Step steps[] = {
      {1, 1, 0, 0},  // "?aA"
      {2, 0, 1, 0},  // "?ac"
      {0, 0, 0, 0},  // "?aS": all off
      {0x83, 1, 1, 1},
      {0x0100 | 2, 0, 1, 0},  // only the low byte reaches the port, as on the parallel port
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.value);
    device->write(888, step.value);
    EXPECT_EQ(value("gpiochip0", 17), step.output1);
    EXPECT_EQ(value("gpiochip1", 3), step.output2);
    EXPECT_EQ(value("gpiochip0", 4), step.output8);
  }
  EXPECT_EQ(chips()["gpiochip0"].lines.size(), 2u) << "no unmapped line touched";

  device.reset();
  EXPECT_FALSE(anythingHeld());
}

TEST_F(GpioOutputsTest, ALineThatCannotBeHadOpensNoneAndKeepsNothing) {
  chips()["gpiochip0"].lines[22].heldElsewhere = true;
  struct Case {
    const char* name;
    std::map<std::string, std::string> entries;
    std::string why;
  };
  const Case cases[] = {
      {"an offset past the chip's lines",
       {{"output1", "gpiochip0:17"}, {"output2", "gpiochip1:8"}},
       "gpiochip1:8: no such line on the chip: Invalid argument"},
      {"a line another program holds",
       {{"output1", "gpiochip1:0"}, {"output2", "gpiochip0:22"}},
       "gpiochip0:22: the line cannot be had as an output: Device or resource busy"},
      {"a chip that is not there, after lines of one that is",
       {{"output1", "gpiochip0:17"}, {"output2", "gpiochip0:18"}, {"output3", "gpiochip7:1"}},
       "gpiochip7:1: the chip does not open: No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string why;
    EXPECT_EQ(openGpioOutputs(mapping(c.entries), why), nullptr);
    EXPECT_EQ(why, c.why);
    EXPECT_FALSE(anythingHeld()) << "the lines requested before the failure are released";
  }
}

TEST_F(GpioOutputsTest, WithoutAParallelPortTheMappedLinesAreTheOutputs) {
  std::vector<std::string> passedOver;
  auto device =
      openPortOutput("/dev/parport-none-here", mapping({{"output1", "gpiochip0:17"}}), passedOver);
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(device->available());
  EXPECT_EQ(device->describe(), "output1=gpiochip0:17");
  ASSERT_EQ(passedOver.size(), 1u);
  EXPECT_EQ(passedOver[0].rfind("/dev/parport-none-here: does not open", 0), 0u) << passedOver[0];
  device->write(888, 1);
  EXPECT_EQ(value("gpiochip0", 17), 1);
}

}  // namespace
