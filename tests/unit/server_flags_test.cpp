/*
 * Checks how parseServerFlags turns a list of argument strings into a ServerFlags: true with the
 * fields filled in, or false with a message in the error string. The first test compares the
 * fields, defaults included. The second looks at the result and the message alone, so it fixes
 * nothing about what a refused parse leaves in the flags.
 */
#include "app/server_flags.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <utility>

TEST(ServerFlags, ReadsEachFlagAndKeepsTheDefaultsOtherwise) {
  ServerFlags none;
  std::string error;
  ASSERT_TRUE(parseServerFlags({}, none, error));
  EXPECT_EQ(none.port, 80);
  EXPECT_EQ(none.listenAddress, 0u);
  EXPECT_TRUE(none.pagesFolder.empty() && none.setupFile.empty() && none.serialNames.empty());

  ServerFlags all;
  ASSERT_TRUE(parseServerFlags(
      {"--port", "8080", "--listen", "127.0.0.1", "--pages", "/p", "--setup", "/s/settings.txt",
       "--serial", "COM1=/dev/pts/3", "--serial", "X=/dev/ttyUSB1", "--serial", "COM1=/tmp/a"},
      all, error))
      << error;
  EXPECT_EQ(all.port, 8080);
  EXPECT_EQ(all.listenAddress, htonl(0x7F000001u));
  EXPECT_EQ(all.pagesFolder, "/p");
  EXPECT_EQ(all.setupFile, "/s/settings.txt");
  EXPECT_EQ(all.serialNames,
            (SerialNames{{"COM1", "/tmp/a"}, {"X", "/dev/ttyUSB1"}}));  // last wins
  // Leading zeros are read as long as the text has at most five digits: "00080" gives 80, while
  // "000080" is refused below.
  const std::pair<const char*, int> ports[] = {{"1", 1}, {"65535", 65535}, {"00080", 80}};
  for (const auto& [text, port] : ports) {
    ServerFlags flags;
    ASSERT_TRUE(parseServerFlags({"--port", text}, flags, error)) << text;
    EXPECT_EQ(flags.port, port);
  }
  ServerFlags help;
  ASSERT_TRUE(parseServerFlags({"--help"}, help, error));
  EXPECT_TRUE(help.help);
}

TEST(ServerFlags, RefusesWhatItCannotRead) {
  const std::vector<std::vector<std::string>> bad = {
      {"--port"},
      {"--port", "0"},
      {"--port", "65536"},
      {"--port", "8o"},
      {"--port", ""},
      {"--port", "000080"},
      {"--port", "+80"},
      {"--port", "-1"},
      {"--port", " 80"},
      {"--port", "80 "},
      {"--listen", "localhost"},
      {"--listen", "::1"},
      {"--serial", "COM1"},
      {"--serial", "=/dev/x"},
      {"--serial", "COM1="},
      {"--verbose"},
      {"80"},
  };
  for (const auto& args : bad) {
    ServerFlags flags;
    std::string error;
    EXPECT_FALSE(parseServerFlags(args, flags, error)) << args[0];
    EXPECT_FALSE(error.empty());
  }
}
