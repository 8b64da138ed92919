/*
 * Turns the serial port name a user typed into the path to open, with one rule for each platform
 * and no device touched.
 */
#include "platform/serial_names.h"

#include <algorithm>
#include <cctype>

namespace {
bool isDigit(char c) {
  // The cast matters: a negative char passed to isdigit is undefined behaviour.
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}
bool isLetterOrDigit(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0;
}
// The port field holds 5 characters.
constexpr std::size_t kPortNameMax = 5;
}  // namespace

std::string win32SerialPath(const std::string& name) {
  auto upper = [](char c) { return std::toupper(static_cast<unsigned char>(c)); };
  // More than three characters means at least one digit, so plain "COM" stays as typed; "com12"
  // gets the prefix and keeps its case.
  const bool comPort = name.size() > 3 && upper(name[0]) == 'C' && upper(name[1]) == 'O' &&
                       upper(name[2]) == 'M' && std::all_of(name.begin() + 3, name.end(), isDigit);
  return comPort ? "\\\\.\\" + name : name;
}

std::string posixSerialPath(const SerialNames& names, const std::string& name) {
  // Looked up first, so a given name escapes the length and character checks.
  const auto given = names.find(name);
  if (given != names.end()) return given->second;
  if (name.empty() || name.size() > kPortNameMax ||
      !std::all_of(name.begin(), name.end(), isLetterOrDigit)) {
    return "";
  }
  return "/dev/tty" + name;
}
