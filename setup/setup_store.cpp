/*
 * Applies writes to the in-memory store one key at a time and words the reason when one is
 * refused. setSetupEntry runs both validity checks before it touches the map, so a refusal leaves
 * entries and version alone. The settings file's reader uses the same checks, so a rule tightened
 * here makes a file holding a newly invalid entry fail to load as a whole.
 */
#include "setup/setup_store.h"

namespace {
bool isKeyCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

// The version after `version`: one more, and 1 after the largest.
std::uint32_t nextVersion(std::uint32_t version) {
  return version == UINT32_MAX ? 1 : version + 1;
}
}  // namespace

bool setupChangeTaken(SetupChange change) {
  return change == SetupChange::Stored || change == SetupChange::Removed ||
         change == SetupChange::Unchanged;
}

const char* setupRefusal(SetupChange change) {
  switch (change) {
    case SetupChange::BadRequest:
      return "a setting is written as /u?k=KEY&v=VALUE";
    case SetupChange::BadKey:
      return "a key is 1 to 32 letters, digits, '.', '_' or '-'";
    case SetupChange::BadValue:
      return "a value is at most 64 printable ASCII characters";
    case SetupChange::Full:
      return "the store holds 64 keys already; remove one first";
    case SetupChange::NotSaved:
      return "the settings file could not be written; nothing was changed";
    case SetupChange::FileUnread:
      return "the setup file could not be read; nothing was changed";
    case SetupChange::Stored:
    case SetupChange::Removed:
    case SetupChange::Unchanged:
      break;
  }
  return "";
}

bool validSetupKey(const std::string& key) {
  if (key.empty() || key.size() > kSetupKeyMax) return false;
  for (char c : key) {
    if (!isKeyCharacter(c)) return false;
  }
  return true;
}

bool validSetupValue(const std::string& value) {
  if (value.size() > kSetupValueMax) return false;
  for (char c : value) {
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned, they fail the second. A line feed (0x0A) fails too, as it would split the entry's
    // line in the file.
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

SetupChange setSetupEntry(SetupStore& store, const std::string& key, const std::string& value) {
  if (!validSetupKey(key)) return SetupChange::BadKey;
  if (!validSetupValue(value)) return SetupChange::BadValue;
  auto it = store.entries.find(key);
  if (value.empty()) {
    if (it == store.entries.end()) return SetupChange::Unchanged;
    store.entries.erase(it);
    store.version = nextVersion(store.version);
    return SetupChange::Removed;
  }
  if (it != store.entries.end()) {
    if (it->second == value) return SetupChange::Unchanged;
    it->second = value;
  } else {
    // Only a new key meets the bound: with 64 held, an existing key can still be changed or
    // removed.
    if (store.entries.size() >= kSetupEntriesMax) return SetupChange::Full;
    store.entries.emplace(key, value);
  }
  store.version = nextVersion(store.version);
  return SetupChange::Stored;
}
