/*
 * Splits the raw request line of a setup write into key and value, working on the received bytes
 * within `count`, since they need not end in a zero.
 */
#include "server/setup_request.h"

#include <cstring>

#include "server/percent_decode.h"

bool readSetupWrite(const std::uint8_t* bytes, std::size_t count, std::string& key,
                    std::string& value) {
  constexpr char kStart[] = "GET /u?k=";
  constexpr std::size_t kStartLength = sizeof kStart - 1;
  if (count < kStartLength || std::memcmp(bytes, kStart, kStartLength) != 0) return false;
  std::size_t keyEnd = kStartLength;
  // For "GET /u?k=limitX&v=20000 HTTP/1.1" the key is bytes 9 to 14 and the value 18 to 22. A
  // space or line end stops the scan too, so a missing "&v=" fails just below.
  while (keyEnd < count && bytes[keyEnd] != '&' && bytes[keyEnd] != ' ' && bytes[keyEnd] != '\r') {
    ++keyEnd;
  }
  if (count - keyEnd < 3 || std::memcmp(bytes + keyEnd, "&v=", 3) != 0) return false;
  const std::size_t valueStart = keyEnd + 3;
  std::size_t valueEnd = valueStart;
  for (;; ++valueEnd) {
    if (valueEnd >= count) return false;  // the request target did not end within the bytes held
    const std::uint8_t c = bytes[valueEnd];
    if (c == ' ') break;
    if (c == '&' || c == '\r' || c == '\n') return false;  // a third key, or no version
  }
  // Decoded into a local first, so a false return leaves the caller's key and value as they were.
  std::string readValue;
  if (!percentDecode(bytes + valueStart, valueEnd - valueStart, readValue)) return false;
  key.assign(reinterpret_cast<const char*>(bytes) + kStartLength, keyEnd - kStartLength);
  value = std::move(readValue);
  return true;
}
