#include "server/own_names.h"

#include <cctype>

namespace {
std::string lowerWithoutTrailingDot(const char* text, std::size_t length) {
  std::string name(text, length);
  if (!name.empty() && name.back() == '.') name.pop_back();
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}
}  // namespace

bool OwnNames::contains(const char* host, std::size_t length) const {
  const std::string wanted = lowerWithoutTrailingDot(host, length);
  if (wanted.empty()) return false;
  for (const std::string& name : names) {
    if (name == wanted) return true;
  }
  return false;
}

OwnNames askOwnNames(Os& os) {
  // DNS names are at most 255 characters.
  char text[256];
  OwnNames own;
  const os::ComputerNameKind kinds[] = {os::ComputerNameKind::DnsHostname,
                                        os::ComputerNameKind::DnsFullyQualified};
  for (std::size_t i = 0; i < own.names.size(); ++i) {
    const unsigned length = os.computerName(kinds[i], text, sizeof text);
    if (length > 0 && length < sizeof text) own.names[i] = lowerWithoutTrailingDot(text, length);
  }
  return own;
}
