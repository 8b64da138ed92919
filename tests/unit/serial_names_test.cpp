#include "platform/serial_names.h"

#include <gtest/gtest.h>

TEST(SerialNames, ComPortNamesUseTheDeviceNamespaceOnWindows) {
  const struct {
    const char* typed;
    const char* path;
  } cases[] = {
      {"COM1", "\\\\.\\COM1"},
      {"com12", "\\\\.\\com12"},
      {"CoM99", "\\\\.\\CoM99"},
      {"COM", "COM"},
      {"COMX", "COMX"},
      {"LPT1", "LPT1"},
      {"", ""},
      {"COM1a", "COM1a"},
  };
  for (const auto& c : cases) EXPECT_EQ(win32SerialPath(c.typed), c.path) << c.typed;
}

TEST(SerialNames, PosixNamesOpenTheirMappingElseATtyOfThatName) {
  const SerialNames given{{"COM1", "/tmp/pty-a"}, {"LONGNAME", "/dev/ttyUSB3"}};
  const struct {
    const char* typed;
    const char* path;
  } cases[] = {
      {"COM1", "/tmp/pty-a"},        // mapped
      {"LONGNAME", "/dev/ttyUSB3"},  // a mapping may have any name
      {"USB0", "/dev/ttyUSB0"},      // unmapped: /dev/tty + name
      {"AMA0", "/dev/ttyAMA0"},
      {"S0", "/dev/ttyS0"},
      {"com1", "/dev/ttycom1"},  // mappings match exactly
      {"", ""},                  // nothing to open
      {"USB012", ""},            // longer than the field holds
      {"../x", ""},              // never a path of the operator's making
      {"A/B", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(posixSerialPath(given, c.typed), c.path) << c.typed;
}
