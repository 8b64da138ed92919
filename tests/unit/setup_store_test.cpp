/*
 * Checks the rules of the settings store on plain SetupStore values, with no server and no disk.
 * setSetupEntry applies one write and returns a SetupChange; setupChangeTaken and setupRefusal
 * turn that result into a yes or no and a text for the client. The version goes up by one for a
 * write that changes the entries and stays put for the others, so a reader can tell from it
 * whether to read again.
 */
#include "setup/setup_store.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct WriteRow {
  const char* name;
  std::string key;
  std::string value;
  // Unchanged covers two cases: writing the value already held, and removing a key that is not
  // there.
  SetupChange change;
};

// Against a store holding workX=5010 at version 7.
const WriteRow kWrites[] = {
    {"a new key", "limitX", "20000", SetupChange::Stored},
    {"a new value for a key", "workX", "5020", SetupChange::Stored},
    {"the value it holds", "workX", "5010", SetupChange::Unchanged},
    {"an empty value removes the key", "workX", "", SetupChange::Removed},
    {"removing a key that is not there", "homeX", "", SetupChange::Unchanged},
    {"the key alphabet", "a.B_9-z", "1", SetupChange::Stored},
    {"a key of 32 bytes", std::string(32, 'k'), "1", SetupChange::Stored},
    {"a value of 64 bytes, every printable character", "mix",
     std::string(" !\"#$%&'()*+,-./09:;<=>?@AZ[\\]^_`az{|}~") + std::string(25, 'x'),
     SetupChange::Stored},
    {"an empty key", "", "1", SetupChange::BadKey},
    {"a key of 33 bytes", std::string(33, 'k'), "1", SetupChange::BadKey},
    {"a key with a space", "work X", "1", SetupChange::BadKey},
    {"a key with '='", "a=b", "1", SetupChange::BadKey},
    {"a key with '%'", "a%41", "1", SetupChange::BadKey},
    {"a value of 65 bytes", "workX", std::string(65, '1'), SetupChange::BadValue},
    {"a value with a line feed", "workX", "50\n10", SetupChange::BadValue},
    {"a value with a tab", "workX", "50\t10", SetupChange::BadValue},
    {"a value with DEL", "workX", "50\x7f", SetupChange::BadValue},
    {"a value with a byte past ASCII", "workX", "5\xc3\xa9", SetupChange::BadValue},
};

TEST(SetupStore, EachWriteStoresRemovesOrIsRefusedAndOnlyAChangeMovesTheVersion) {
  for (const WriteRow& row : kWrites) {
    SCOPED_TRACE(row.name);
    // A fresh store for each row, starting at 7 so that a version reset to 0 or 1 would show as
    // well as one left alone.
    SetupStore store;
    store.entries["workX"] = "5010";
    store.version = 7;
    const SetupStore before = store;
    const SetupChange change = setSetupEntry(store, row.key, row.value);
    EXPECT_EQ(change, row.change);
    // The reason is empty exactly when the write was taken, and Unchanged counts as taken: asking
    // for what is already so is no error.
    EXPECT_EQ(setupChangeTaken(change), std::string(setupRefusal(change)).empty());
    switch (change) {
      case SetupChange::Stored:
        EXPECT_EQ(store.entries.at(row.key), row.value);
        EXPECT_EQ(store.version, 8u);
        break;
      case SetupChange::Removed:
        // An empty value removes the key and is not stored as an empty entry, so none is left
        // under it.
        EXPECT_EQ(store.entries.count(row.key), 0u);
        EXPECT_EQ(store.version, 8u);
        break;
      default:  // nothing changed, the version included
        EXPECT_EQ(store.entries, before.entries);
        EXPECT_EQ(store.version, 7u);
        break;
    }
  }
}

TEST(SetupStore, RefusalsSayWhy) {
  EXPECT_STREQ(setupRefusal(SetupChange::BadKey),
               "a key is 1 to 32 letters, digits, '.', '_' or '-'");
  EXPECT_STREQ(setupRefusal(SetupChange::BadValue),
               "a value is at most 64 printable ASCII characters");
  EXPECT_STREQ(setupRefusal(SetupChange::Full),
               "the store holds 64 keys already; remove one first");
  EXPECT_STREQ(setupRefusal(SetupChange::NotSaved),
               "the settings file could not be written; nothing was changed");
  EXPECT_STREQ(setupRefusal(SetupChange::BadRequest), "a setting is written as /u?k=KEY&v=VALUE");
}

TEST(SetupStore, AFullStoreRefusesANewKeyButTakesChangesAndRemovals) {
  SetupStore store;
  for (std::size_t i = 0; i < kSetupEntriesMax; ++i) {
    ASSERT_EQ(setSetupEntry(store, "k" + std::to_string(i), "v"), SetupChange::Stored);
  }
  EXPECT_EQ(store.version, kSetupEntriesMax);
  // The limit is on new keys alone, which is why the change of k3 below still succeeds in a full
  // store.
  EXPECT_EQ(setSetupEntry(store, "one.more", "v"), SetupChange::Full);
  EXPECT_EQ(store.entries.size(), kSetupEntriesMax);
  EXPECT_EQ(store.entries.count("one.more"), 0u);
  EXPECT_EQ(store.version, kSetupEntriesMax);
  EXPECT_EQ(setSetupEntry(store, "k3", "changed"), SetupChange::Stored);
  // Frees the one place that the refused key then takes.
  EXPECT_EQ(setSetupEntry(store, "k5", ""), SetupChange::Removed);
  EXPECT_EQ(setSetupEntry(store, "one.more", "v"), SetupChange::Stored);
  EXPECT_EQ(store.entries.size(), kSetupEntriesMax);
  // Three writes since the store filled up count: the change, the removal and the late insert. The
  // refused one does not.
  EXPECT_EQ(store.version, kSetupEntriesMax + 3);
}

}  // namespace
