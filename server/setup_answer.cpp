/*
 * Turns the settings store into the JSON body of a read's or a write's answer. Both answers wrap
 * the same run of fields in their own braces, which lets the write's answer put its outcome in
 * front. The store is only read here: a write is over by then, and its result comes in as
 * `change`.
 */
#include "server/setup_answer.h"

#include <cstdint>
#include <cstdio>

#include "server/json_text.h"

namespace {
// The store's fields, without the braces around them.
std::string storeFields(const MachineSetup& setup) {
  std::string fields = "\"version\":" + std::to_string(setup.store.version) +
                       ",\"notice\":" + jsonString(setup.notice) + ",\"entries\":{";
  bool first = true;
  for (const auto& [key, value] : setup.store.entries) {
    // The comma goes before every entry but the first, so an empty store gives "entries":{} and no
    // comma trails.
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
    case SetupChange::FileUnread:
      return "409 Conflict";
    case SetupChange::NotSaved:
      return "500 Internal Server Error";
    // These leave the switch for the 200 below; an unchanged value is no error.
    case SetupChange::Stored:
    case SetupChange::Removed:
    case SetupChange::Unchanged:
      break;
  }
  return "200 OK";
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
