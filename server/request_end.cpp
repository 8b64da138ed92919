/*
 * Finds the end of a received request's head, then passes each header line to announcesBody; one
 * that announces a body makes the answer false.
 */
#include "server/request_end.h"

#include <string_view>

#include "server/head_text.h"

namespace {
using Text = std::string_view;

// Whether the header line announces a body.
bool announcesBody(Text line) {
  const std::size_t colon = line.find(':');
  if (colon == Text::npos) return false;
  const Text name = line.substr(0, colon);
  const Text value = trimmed(line.substr(colon + 1));
  if (sameInAnyCase(name, "Transfer-Encoding")) return true;
  // Compared as text, so "00" or an empty value counts as a body, which only makes the answer
  // false.
  return sameInAnyCase(name, "Content-Length") && value != "0";
}
}  // namespace

bool requestReadWhole(const RequestBuffer& request) {
  if (request.count >= kRequestBufferSize) return false;
  const Text bytes(reinterpret_cast<const char*>(request.bytes), request.count);
  const std::size_t headEnd = bytes.find("\r\n\r\n");
  if (headEnd == Text::npos || headEnd + 4 != bytes.size()) return false;
  // The header lines, after the request line.
  std::size_t start = bytes.find("\r\n");
  // Without headers, start equals headEnd and the loop is skipped; the last header's line ends at
  // headEnd, so find always succeeds.
  while (start < headEnd) {
    start += 2;
    const std::size_t end = bytes.find("\r\n", start);
    if (announcesBody(bytes.substr(start, end - start))) return false;
    start = end;
  }
  return true;
}
