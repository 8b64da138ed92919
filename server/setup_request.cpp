#include "server/setup_request.h"

#include <cstring>

namespace {
int hexDigit(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

bool readSetupWrite(const std::uint8_t* bytes, std::size_t count, std::string& key,
                    std::string& value) {
  constexpr char kStart[] = "GET /u?k=";
  constexpr std::size_t kStartLength = sizeof kStart - 1;
  if (count < kStartLength || std::memcmp(bytes, kStart, kStartLength) != 0) return false;
  std::size_t at = kStartLength;
  std::string readKey;
  while (at < count && bytes[at] != '&' && bytes[at] != ' ' && bytes[at] != '\r') {
    readKey += static_cast<char>(bytes[at++]);
  }
  if (count - at < 3 || std::memcmp(bytes + at, "&v=", 3) != 0) return false;
  at += 3;
  std::string readValue;
  for (;;) {
    if (at >= count) return false;  // the request target did not end within the bytes held
    const std::uint8_t c = bytes[at];
    if (c == ' ') break;
    if (c == '%') {
      const int high = at + 2 < count ? hexDigit(bytes[at + 1]) : -1;
      const int low = at + 2 < count ? hexDigit(bytes[at + 2]) : -1;
      if (high < 0 || low < 0) return false;
      readValue += static_cast<char>(high * 16 + low);
      at += 3;
    } else if (c == '&' || c == '\r' || c == '\n') {
      return false;  // a third key, or a request line without its version
    } else {
      readValue += static_cast<char>(c);
      ++at;
    }
  }
  key = std::move(readKey);
  value = std::move(readValue);
  return true;
}
