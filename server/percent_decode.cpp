/*
 * Turns percent-escaped bytes into text in one pass from left to right, stopping at the first bad
 * escape.
 */
#include "server/percent_decode.h"

namespace {
int hexDigit(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

bool percentDecode(const std::uint8_t* bytes, std::size_t count, std::string& text) {
  text.clear();
  for (std::size_t at = 0; at < count; ++at) {
    if (bytes[at] != '%') {
      text += static_cast<char>(bytes[at]);
      continue;
    }
    // Both digits must lie within the count, so "%4" at the end fails; "%2F" gives 2 * 16 + 15 =
    // 47, "/".
    const int high = at + 2 < count ? hexDigit(bytes[at + 1]) : -1;
    const int low = at + 2 < count ? hexDigit(bytes[at + 2]) : -1;
    if (high < 0 || low < 0) return false;
    text += static_cast<char>(high * 16 + low);
    at += 2;
  }
  return true;
}
