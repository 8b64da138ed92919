#include "server/setup_answer.h"

#include <cstdint>
#include <cstdio>

namespace {
// `text` as a JSON string. Keys and values are printable ASCII, so only the quote and the
// backslash need escaping; the notice may hold a Windows path.
std::string jsonString(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    if (static_cast<unsigned char>(c) < 0x20) continue;  // no control character is ever written
    quoted += c;
  }
  return quoted + "\"";
}

// The store's fields, without the braces around them.
std::string storeFields(const MachineSetup& setup) {
  std::string fields = "\"version\":" + std::to_string(setup.store.version) +
                       ",\"notice\":" + jsonString(setup.notice) + ",\"entries\":{";
  bool first = true;
  for (const auto& [key, value] : setup.store.entries) {
    if (!first) fields += ',';
    first = false;
    fields += jsonString(key) + ":" + jsonString(value);
  }
  return fields + "}";
}

const char* statusLine(SetupChange change) {
  switch (change) {
    case SetupChange::BadRequest:
    case SetupChange::BadKey:
    case SetupChange::BadValue:
      return "400 Bad Request";
    case SetupChange::Full:
      return "409 Conflict";
    case SetupChange::NotSaved:
      return "500 Internal Server Error";
    case SetupChange::Stored:
    case SetupChange::Removed:
    case SetupChange::Unchanged:
      break;
  }
  return "200 OK";
}

std::string jsonAnswer(const char* status, const std::string& body) {
  char head[192];
  std::snprintf(head, sizeof head,
                "HTTP/1.1 %s\r\nContent-Type: application/json\r\nContent-Length: %u\r\n"
                "Cache-Control: no-store\r\nConnection: close\r\n\r\n",
                status, static_cast<unsigned>(body.size()));
  return head + body;
}
}  // namespace

std::string setupAnswer(const MachineSetup& setup) {
  return jsonAnswer("200 OK", "{" + storeFields(setup) + "}\n");
}

std::string setupWriteAnswer(const MachineSetup& setup, SetupChange change) {
  const bool taken = setupChangeTaken(change);
  return jsonAnswer(statusLine(change), std::string("{\"ok\":") + (taken ? "true" : "false") +
                                            ",\"reason\":" + jsonString(setupRefusal(change)) +
                                            "," + storeFields(setup) + "}\n");
}
