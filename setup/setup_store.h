// The machine's setup as the program keeps it: a small store of named values (steps per mm,
// limits, the output mapping, work zero, ...) that every browser reads and writes one key at a
// time. The store knows nothing of files or requests; it only holds entries within fixed bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

// Bounds that keep a whole write request within the 1024 bytes the program reads together with a
// browser's headers (a value of 64 bytes is at most 192 once percent-encoded), and the whole store
// within a few kilobytes.
constexpr std::size_t kSetupKeyMax = 32;      // bytes: letters, digits, '.', '_', '-'
constexpr std::size_t kSetupValueMax = 64;    // bytes: printable ASCII, space included
constexpr std::size_t kSetupEntriesMax = 64;  // keys

struct SetupStore {
  std::map<std::string, std::string> entries;  // key: value, in key order
  // Moves on with every change, so a browser sees from one number that its copy is stale. It is
  // kept in the file with the entries, so it grows while the file lives; after 4294967295 it
  // goes on at 1 (0 is the empty store's), a number the file's reader takes as well.
  std::uint32_t version = 0;
};

// The outcome of one write.
enum class SetupChange {
  Stored,      // the key holds the new value; the version moved on
  Removed,     // an empty value removed the key; the version moved on
  Unchanged,   // the key already held that value (or an absent key was removed): nothing changed
  BadRequest,  // the request did not name a key and a value
  BadKey,      // empty, too long, or a character outside the key alphabet
  BadValue,    // too long, or a byte that is not printable ASCII
  Full,        // a new key, and the store holds kSetupEntriesMax already
  NotSaved,    // the file could not be written: the store stays as it was
  FileUnread,  // the file was there at start but could not be read: it is never overwritten
};

// Whether the change took: Stored, Removed or Unchanged.
bool setupChangeTaken(SetupChange change);

// Why a write was refused, for the operator ("" for a change that took).
const char* setupRefusal(SetupChange change);

// Whether `key` and `value` may be stored.
bool validSetupKey(const std::string& key);
bool validSetupValue(const std::string& value);

// Sets `key` to `value` in memory, an empty value removing the key; the version moves on only
// when an entry changed. Refused (BadKey, BadValue, Full) leaves the store as it was.
SetupChange setSetupEntry(SetupStore& store, const std::string& key, const std::string& value);
