// The output devices against this machine's own kernel. A machine with neither a parallel port
// nor a GPIO chip (a build server) can still show that each one that is missing or wrong is
// passed over with its reason, and that the choice ends at "none", which switches nothing.
#include "platform/posix_port_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace {

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

OutputLines mapping(std::map<std::string, std::string> entries) {
  std::vector<std::string> problems;
  OutputLines lines = outputLinesFromSetup(entries, problems);
  EXPECT_TRUE(problems.empty());
  return lines;
}

TEST(ParallelPort, AMissingDeviceOrAFileThatIsNoPortIsNotOpened) {
  const std::string file = ::testing::TempDir() + "parport-as-a-file";
  std::ofstream(file) << "x";
  struct Case {
    std::string path;
    std::string reason;
  };
  const Case cases[] = {
      {"/dev/parport-none-here", "/dev/parport-none-here: does not open: No such file"},
      {file, file + ": no parallel port to claim"},           // PPCLAIM is no ioctl of a file
      {"/dev/null", "/dev/null: no parallel port to claim"},  // nor of another device
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string why;
    EXPECT_EQ(openParallelPort(c.path, why), nullptr);
    EXPECT_TRUE(contains(why, c.reason)) << why;
  }
  std::remove(file.c_str());
}

TEST(GpioOutputs, AMissingChipOrNoMappingIsNotOpened) {
  std::string why;
  EXPECT_EQ(openGpioOutputs(OutputLines{}, why), nullptr);
  EXPECT_EQ(why, "no output is mapped to a GPIO line");

  why.clear();
  EXPECT_EQ(openGpioOutputs(mapping({{"output2", "gpiochip999:17"}}), why), nullptr);
  EXPECT_TRUE(contains(why, "gpiochip999:17: the chip does not open: ")) << why;
}

TEST(PortOutput, WithNeitherDeviceTheOutputsSayTheyAreNone) {
  struct Case {
    const char* name;
    OutputLines lines;
    std::vector<std::string> reasons;  // a part of each passed-over line, in order
  };
  const Case cases[] = {
      {"no parallel port, nothing mapped", OutputLines{}, {"/dev/parport-none-here"}},
      {"no parallel port, a mapped chip that is not there",
       mapping({{"output1", "gpiochip999:3"}}),
       {"/dev/parport-none-here", "gpiochip999:3: the chip does not open"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> passedOver;
    auto device = openPortOutput("/dev/parport-none-here", c.lines, passedOver);
    ASSERT_NE(device, nullptr);
    EXPECT_FALSE(device->available());
    EXPECT_EQ(device->describe(), "none");
    device->write(888, 1);  // switches nothing, and is no fault
    ASSERT_EQ(passedOver.size(), c.reasons.size());
    for (std::size_t i = 0; i < c.reasons.size(); ++i) {
      EXPECT_TRUE(contains(passedOver[i], c.reasons[i])) << passedOver[i];
    }
  }
}

}  // namespace
