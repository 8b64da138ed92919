/*
 * Escapes text byte by byte into JSON strings and puts an HTTP head before a finished body.
 */
#include "server/json_text.h"

#include <cstdio>

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c >= 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string jsonAnswer(const char* status, const std::string& body) {
  // Keep status short: snprintf cuts the head at 199 characters, which would lose the blank line
  // before the body.
  char head[200];
  std::snprintf(head, sizeof head,
                "HTTP/1.1 %s\r\nContent-Type: application/json\r\nContent-Length: %u\r\n"
                "Cache-Control: no-store\r\nConnection: close\r\n\r\n",
                status, static_cast<unsigned>(body.size()));
  return head + body;
}
