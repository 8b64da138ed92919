#include "setup/run_record.h"

#include "setup/setup_file_text.h"
#include "setup/store_file.h"

namespace {
// A file of the record's six lines is a few hundred bytes; anything much longer is no record.
constexpr std::uint32_t kRunFileMax = 1024;
constexpr char kQuit[] = "quit";
constexpr char kUnknown[] = "unknown";

// The record as the entries of a store, which the settings file's text and save take.
SetupStore runStore(const RunFacts& facts) {
  SetupStore store;
  store.entries["x"] = std::to_string(facts.x);
  store.entries["y"] = std::to_string(facts.y);
  store.entries["z"] = std::to_string(facts.z);
  store.entries["line"] = std::to_string(facts.line);
  if (!facts.program.empty()) store.entries["program"] = facts.program;
  store.entries["ended"] = facts.quit ? kQuit : kUnknown;
  return store;
}

bool readEntry(const SetupStore& store, const char* key, std::uint32_t& number) {
  const auto it = store.entries.find(key);
  return it != store.entries.end() && readFileNumber(it->second, number);
}
}  // namespace

bool sameRun(const RunFacts& a, const RunFacts& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.line == b.line && a.program == b.program;
}

bool validProgramHash(const std::string& hash) {
  if (hash.size() != kProgramHashLength) return false;
  for (char c : hash) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string runFileText(const RunFacts& facts) {
  return setupFileText(runStore(facts));
}

bool readRunFileText(const std::string& text, RunFacts& into) {
  SetupStore store;
  if (!readSetupFileText(text, store)) return false;
  RunFacts read;
  if (!readEntry(store, "x", read.x) || !readEntry(store, "y", read.y) ||
      !readEntry(store, "z", read.z) || !readEntry(store, "line", read.line)) {
    return false;
  }
  const auto ended = store.entries.find("ended");
  if (ended == store.entries.end()) return false;
  // Only a quit is believed; any other word reads as an end the program did not see.
  read.quit = ended->second == kQuit;
  const auto program = store.entries.find("program");
  if (program != store.entries.end()) {
    if (!validProgramHash(program->second)) return false;
    read.program = program->second;
  }
  into = std::move(read);
  return true;
}

void loadKeptRun(Os& os, const std::string& folder, KeptRun& run) {
  run = KeptRun{};
  if (folder.empty()) return;
  run.file = os.fileInFolder(folder, kRunFileName);
  std::string text;
  RunFacts facts;
  if (readWholeFile(os, run.file, kRunFileMax, text) == FileRead::Read &&
      readRunFileText(text, facts)) {
    run.last = facts;
  }
}

bool saveKeptRun(Os& os, const std::string& folder, KeptRun& run, const RunFacts& facts,
                 std::uint32_t now) {
  run.pending = false;
  if (run.file.empty() || !saveStore(os, folder, run.file, runStore(facts))) return false;
  run.saved = facts;
  run.savedAt = now;
  return true;
}
