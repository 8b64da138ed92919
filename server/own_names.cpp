/*
 * Gathers the names the system reports for this PC into a list and looks up hosts in it. Stored
 * and looked-up names pass through the same folding, so plain string equality is enough.
 */
#include "server/own_names.h"

#include <algorithm>
#include <cctype>

namespace {
std::string lowerWithoutTrailingDot(std::string name) {
  if (!name.empty() && name.back() == '.') name.pop_back();
  // A negative char passed to tolower would be undefined behaviour, hence the cast.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// The system's kind of name, as text; empty when it cannot tell it.
std::string computerName(Os& os, os::ComputerNameKind kind) {
  char text[256];  // DNS names are at most 255 characters
  const unsigned length = os.computerName(kind, text, sizeof text);
  // A length that leaves no room for the terminator counts as no name.
  return length > 0 && length < sizeof text ? std::string(text, length) : std::string();
}

void add(OwnNames& own, std::string name) {
  name = lowerWithoutTrailingDot(std::move(name));
  if (name.empty()) return;
  if (std::find(own.names.begin(), own.names.end(), name) == own.names.end()) {
    own.names.push_back(std::move(name));
  }
}
}  // namespace

bool OwnNames::contains(const char* host, std::size_t length) const {
  const std::string wanted = lowerWithoutTrailingDot(std::string(host, length));
  if (wanted.empty()) return false;
  return std::find(names.begin(), names.end(), wanted) != names.end();
}

std::string OwnNames::hostName() const {
  return names.empty() ? std::string() : names.front();
}

OwnNames askOwnNames(Os& os) {
  OwnNames own;
  const std::string host =
      lowerWithoutTrailingDot(computerName(os, os::ComputerNameKind::DnsHostname));
  // Goes in first because hostName() returns the front; if empty, add() skips it and the next name
  // leads.
  add(own, host);
  add(own, computerName(os, os::ComputerNameKind::DnsFullyQualified));
  if (host.empty()) return own;  // a suffix alone names no computer
  for (std::string suffix : os.dnsSuffixes()) {
    suffix = lowerWithoutTrailingDot(std::move(suffix));
    // "CNC-PC" with suffix "Lan." gives "cnc-pc.lan"; a leading dot would give an empty label,
    // "cnc-pc..lan".
    if (!suffix.empty() && suffix.front() != '.') add(own, host + "." + suffix);
  }
  return own;
}
