/*
 * Checks how settings outlive a run: the text form of the settings file, its loading at start and
 * the saving of one change. The first tests work on text alone, through setupFileText and
 * readSetupFileText; the later ones run loadMachineSetup and then writeSetting on a FakeOs that
 * keeps files, folders, open handles and a log of calls. A restart is played by copying one run's
 * files and folders into a fresh Loaded and loading that. The load has to come before a write,
 * because it gives the setup its file path, its store and its notice.
 */
#include "setup/machine_setup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/setup_file_text.h"
#include "tests/unit/fake_os.h"

namespace {

// The part before the last folder must agree with the local application data path FakeOs starts
// with, since the load is expected to arrive at exactly this path.
const std::string kFolder = "C:\\Users\\op\\AppData\\Local\\Redo-Velto";
const std::string kFile = kFolder + "\\settings.txt";
// A save writes here first and renames the result over kFile, so this name exists after a save
// only if the rename did not happen.
const std::string kNew = kFile + ".new";
const std::string kDamaged = kFile + ".damaged";

// Puts any version straight into a store, so a test can stand just before 4294967295 without
// making that many writes.
SetupStore storeOf(std::map<std::string, std::string> entries, std::uint32_t version) {
  SetupStore store;
  store.entries = std::move(entries);
  store.version = version;
  return store;
}

TEST(SetupFileText, IsPlainLinesAndReadsBackTheSameStore) {
  // The value "a = b" holds the separator itself: the line is split at its first '=', giving the
  // key "note" and the rest, spaces included, as the value.
  const SetupStore store = storeOf({{"workX", "5010"}, {"limitX", "20000"}, {"note", "a = b"}}, 12);
  const std::string text = setupFileText(store);
  // The lines follow the map's key order, not the order given above: limitX, note, workX. The
  // closing "end 3" counts the entries, which lets the reader notice a lost line.
  EXPECT_EQ(text,
            "redo-velto settings 1\nversion 12\nlimitX=20000\nnote=a = b\nworkX=5010\nend 3\n");
  SetupStore read;
  ASSERT_TRUE(readSetupFileText(text, read));
  EXPECT_EQ(read.entries, store.entries);
  EXPECT_EQ(read.version, 12u);

  // No entries and version 0 make a valid file; an empty store must not be taken for damage.
  SetupStore empty;
  ASSERT_TRUE(readSetupFileText("redo-velto settings 1\nversion 0\nend 0\n", empty));
  EXPECT_TRUE(empty.entries.empty());
  SetupStore edited;  // saved again by an editor on Windows
  ASSERT_TRUE(
      readSetupFileText("redo-velto settings 1\r\nversion 3\r\nworkY=7\r\nend 1\r\n", edited));
  // A carriage return left on the line would make this "7\r", so the reader has to drop it along
  // with the line feed.
  EXPECT_EQ(edited.entries.at("workY"), "7");
}

TEST(SetupFileText, ADamagedFileIsRefusedWhole) {
  const std::string whole = "redo-velto settings 1\nversion 4\nlimitX=20000\nworkX=5010\nend 2\n";
  // The cuts come from the valid text above. Dropping just the last line feed is enough for a
  // refusal. Cutting three characters into "=5010" leaves "workX=50", which looks like a sound
  // entry; without the end line it would pass as a setting of 50.
  const struct {
    const char* name;
    std::string text;
  } kDamagedTexts[] = {
      {"empty", ""},
      {"cut inside the last line", whole.substr(0, whole.size() - 1)},
      {"cut after an entry", whole.substr(0, whole.find("workX"))},
      {"cut inside an entry", whole.substr(0, whole.find("=5010") + 3)},
      {"zeros where the disk lost a block", std::string(whole.size(), '\0')},
      {"another header", "redo-velto settings 2\nversion 4\nend 0\n"},
      {"no version", "redo-velto settings 1\nlimitX=20000\nend 1\n"},
      {"a version that is no number", "redo-velto settings 1\nversion 4a\nend 0\n"},
      {"a version past 32 bits", "redo-velto settings 1\nversion 9999999999\nend 0\n"},
      {"a count that does not match", "redo-velto settings 1\nversion 4\nlimitX=20000\nend 2\n"},
      {"a line without '='", "redo-velto settings 1\nversion 4\nlimitX 20000\nend 1\n"},
      {"a bad key", "redo-velto settings 1\nversion 4\nlimit X=20000\nend 1\n"},
      {"an empty value", "redo-velto settings 1\nversion 4\nlimitX=\nend 1\n"},
      {"a value too long",
       "redo-velto settings 1\nversion 4\nlimitX=" + std::string(65, '1') + "\nend 1\n"},
      {"a control byte in a value", "redo-velto settings 1\nversion 4\nlimitX=2\x01\nend 1\n"},
      {"a key twice", "redo-velto settings 1\nversion 4\nworkX=1\nworkX=2\nend 2\n"},
      {"bytes after the end", whole + "workY=3\n"},
  };
  for (const auto& row : kDamagedTexts) {
    SCOPED_TRACE(row.name);
    // Filled beforehand so that a partial read shows: a reader storing entries as it goes would
    // leave a second entry or another version behind when it fails on a later line.
    SetupStore into = storeOf({{"kept", "1"}}, 9);
    EXPECT_FALSE(readSetupFileText(row.text, into));
    EXPECT_EQ(into.entries.size(), 1u);  // left as it was
    EXPECT_EQ(into.version, 9u);
  }
  std::string tooMany = "redo-velto settings 1\nversion 1\n";
  // The bound is inclusive, so this writes one entry more than the limit. The end line states that
  // same number, which leaves the limit as the reason for the refusal.
  for (std::size_t i = 0; i <= kSetupEntriesMax; ++i) tooMany += "k" + std::to_string(i) + "=1\n";
  tooMany += "end " + std::to_string(kSetupEntriesMax + 1) + "\n";
  SetupStore into;
  EXPECT_FALSE(readSetupFileText(tooMany, into));
}

// The numbers of the settings file and of the run record: digits only, within 32 bits.
TEST(SetupFileText, ReadsANumberOnlyAsTheFileWritesIt) {
  // Length and range are separate rules. Ten digits are read, so "0000000007" gives 7, while the
  // same value in eleven digits is refused. "4294967296" also has ten digits and is refused for
  // being one past the largest 32-bit number.
  const struct {
    const char* text;
    bool read;
    std::uint32_t number;
  } kCases[] = {
      {"0", true, 0},
      {"4294967295", true, 4294967295u},
      {"0000000007", true, 7},
      {"4294967296", false, 0},
      {"00000000007", false, 0},
      {"", false, 0},
      {"+7", false, 0},
      {"-7", false, 0},
      {" 7", false, 0},
      {"7 ", false, 0},
      {"7a", false, 0},
      {"0x7", false, 0},
  };
  for (const auto& row : kCases) {
    SCOPED_TRACE(row.text);
    // No row expects 99, so a number written in spite of a refusal is seen.
    std::uint32_t number = 99;
    EXPECT_EQ(readFileNumber(row.text, number), row.read);
    EXPECT_EQ(number, row.read ? row.number : 99u);  // untouched when not read
  }
}

// A machine setup on the fake, loaded as at start-up.
struct Loaded {
  FakeOs os;
  MachineSetup setup;
  // A step of its own, so that a test can first put files, folders or failures into os.
  void load() { loadMachineSetup(os, setup); }
};

TEST(MachineSetup, TheFirstRunStartsEmptyAndTheFirstSaveMakesTheFolderAndTheFile) {
  Loaded run;
  run.load();
  EXPECT_EQ(run.setup.file, kFile);
  EXPECT_TRUE(run.setup.store.entries.empty());
  EXPECT_EQ(run.setup.notice, "");
  // A missing file is an ordinary first run: the load gives no notice and creates nothing.
  EXPECT_EQ(run.os.files.count(kFile), 0u);

  EXPECT_EQ(writeSetting(run.os, run.setup, "workX", "5010"), SetupChange::Stored);
  EXPECT_EQ(run.os.directories.count(kFolder), 1u);
  EXPECT_EQ(run.os.files.at(kFile), "redo-velto settings 1\nversion 1\nworkX=5010\nend 1\n");
  EXPECT_EQ(run.os.files.count(kNew), 0u);  // renamed into place
  EXPECT_EQ(run.os.openFileHandles(), 0);
}

TEST(MachineSetup, ASaveWritesAFileOfItsOwnFlushesItThenRenamesItOverTheOldOne) {
  Loaded run;
  run.load();
  ASSERT_EQ(writeSetting(run.os, run.setup, "workX", "5010"), SetupChange::Stored);
  // Drops the calls of the load and of the first save, so the comparison covers one save alone.
  run.os.log.clear();
  run.os.opens.clear();
  ASSERT_EQ(writeSetting(run.os, run.setup, "workY", "5000"), SetupChange::Stored);
  // The order is what protects the old settings. Flushing before the rename keeps kFile from
  // naming text that has not reached the disk, and the handle is closed first because Windows does
  // not rename a file held open without sharing. The folder is asked for on each save, also when
  // it exists.
  const std::vector<std::string> expected = {
      "CreateDirectory " + kFolder,
      "CreateFile " + kNew,
      "WriteFile redo-velto settings 1\nversion 2\nworkX=5010\nworkY=5000\nend 2\n",
      "FlushFileBuffers",
      "CloseHandle",
      "MoveFileEx " + kNew + " " + kFile,
  };
  EXPECT_EQ(run.os.log, expected);
  ASSERT_EQ(run.os.opens.size(), 1u);
  EXPECT_EQ(run.os.opens[0].access, os::kGenericWrite);
  EXPECT_EQ(run.os.opens[0].shareMode, 0u);
  EXPECT_EQ(run.os.opens[0].creation, os::kCreateAlways);  // a new file left by a crash is redone

  // A change that changes nothing writes nothing.
  run.os.log.clear();
  EXPECT_EQ(writeSetting(run.os, run.setup, "workY", "5000"), SetupChange::Unchanged);
  EXPECT_TRUE(run.os.log.empty());
}

TEST(MachineSetup, ThePreviousRunsSettingsAreLoadedAtStart) {
  Loaded first;
  first.load();
  ASSERT_EQ(writeSetting(first.os, first.setup, "workX", "5010"), SetupChange::Stored);
  ASSERT_EQ(writeSetting(first.os, first.setup, "limitX", "30000"), SetupChange::Stored);
  // An empty value removes the key. The removal is a write like the others and takes version 3,
  // after 1 and 2 for the two stores.
  ASSERT_EQ(writeSetting(first.os, first.setup, "limitX", ""), SetupChange::Removed);

  Loaded next;
  // Only what is on the disk passes to the next run; the first run's store stays behind.
  next.os.files = first.os.files;
  next.os.directories = first.os.directories;
  next.load();
  EXPECT_EQ(next.setup.store.entries, (std::map<std::string, std::string>{{"workX", "5010"}}));
  EXPECT_EQ(next.setup.store.version, 3u);  // it goes on growing from where it was
  EXPECT_EQ(next.setup.notice, "");
  EXPECT_EQ(next.os.opens.at(0).access, os::kGenericRead);
  EXPECT_EQ(next.os.openFileHandles(), 0);
}

TEST(MachineSetup, ACrashBetweenTheWriteAndTheRenameLeavesTheOldSettingsWhole) {
  Loaded first;
  first.load();
  ASSERT_EQ(writeSetting(first.os, first.setup, "workX", "5010"), SetupChange::Stored);
  const std::string saved = first.os.files.at(kFile);
  // The fake throws at the rename, when the new text is already written under kNew.
  first.os.crashAtMove = true;
  EXPECT_THROW(writeSetting(first.os, first.setup, "workX", "9999"), FakeOs::SimulatedCrash);
  EXPECT_EQ(first.os.files.at(kFile), saved);
  EXPECT_EQ(first.os.files.count(kNew), 1u);  // the new text, never put in place

  Loaded next;  // the program started again
  next.os.files = first.os.files;
  next.os.directories = first.os.directories;
  next.load();
  EXPECT_EQ(next.setup.store.entries.at("workX"), "5010");
  // The load reads kFile alone: the 9999 waiting in the .new file is not picked up, and the
  // version is still that of the last finished save.
  EXPECT_EQ(next.setup.store.version, 1u);
  EXPECT_EQ(next.setup.notice, "");
  // Its next save replaces the file the crash left.
  ASSERT_EQ(writeSetting(next.os, next.setup, "workY", "7"), SetupChange::Stored);
  EXPECT_EQ(next.os.files.count(kNew), 0u);
  EXPECT_EQ(next.os.files.at(kFile),
            "redo-velto settings 1\nversion 2\nworkX=5010\nworkY=7\nend 2\n");
}

TEST(MachineSetup, ADamagedFileGivesTheDefaultsAndANoticeAndIsKeptAside) {
  Loaded run;
  run.os.directories.insert(kFolder);
  run.os.files[kFile] = "redo-velto settings 1\nversion 4\nworkX=50";  // cut short
  run.load();
  // The readable start of the file gives nothing either: neither version 4 nor workX=50 is taken.
  EXPECT_TRUE(run.setup.store.entries.empty());
  EXPECT_EQ(run.setup.store.version, 0u);
  EXPECT_EQ(run.setup.notice, "At start the settings file " + kFile +
                                  " was damaged: it is kept as " + kDamaged +
                                  ", and the program started from the defaults.");
  EXPECT_EQ(run.os.files.at(kDamaged), "redo-velto settings 1\nversion 4\nworkX=50");
  // The damaged file was moved, not copied, so the next save finds kFile free.
  EXPECT_EQ(run.os.files.count(kFile), 0u);

  // A save afterwards leaves the damaged file for the operator.
  ASSERT_EQ(writeSetting(run.os, run.setup, "workX", "1"), SetupChange::Stored);
  EXPECT_EQ(run.os.files.at(kDamaged), "redo-velto settings 1\nversion 4\nworkX=50");
  EXPECT_NE(run.setup.notice.find("was damaged"), std::string::npos);  // said for the whole run
}

// A file that is there but could not be read whole may hold every setting the operator made: it
// is kept as it is, and every write is refused until a start reads it.
TEST(MachineSetup, AFileThatCannotBeReadIsNeverOverwritten) {
  const std::string saved = "redo-velto settings 1\nversion 7\nlimitX=20000\nworkX=1\nend 2\n";
  // The second text begins with a valid file and adds kSetupFileMax characters, so it passes the
  // limit whatever that limit is. It counts as unread, not as damaged, and is therefore not moved
  // aside.
  const struct {
    const char* what;
    std::string text;
    bool held;  // another program holds it open unshared
  } cases[] = {
      {"held open by another program", saved, true},
      {"longer than any settings file", saved + std::string(kSetupFileMax, '#'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded run;
    run.os.directories.insert(kFolder);
    run.os.files[kFile] = c.text;
    if (c.held) run.os.heldFiles.insert(kFile);
    run.load();
    EXPECT_TRUE(run.setup.store.entries.empty());
    EXPECT_EQ(run.os.openFileHandles(), 0);
    EXPECT_NE(run.setup.notice.find(" could not be read ("), std::string::npos) << run.setup.notice;
    EXPECT_NE(run.setup.notice.find("it is kept as it is"), std::string::npos);
    EXPECT_NE(run.setup.notice.find("then start this program again"), std::string::npos);
    // The refusal is remembered in the setup since the load; the disk is not asked again.
    run.os.heldFiles.clear();  // let go of by now: still nothing is written before a new start
    run.os.log.clear();
    // A set, a removal and a new key. The store is empty, so removing limitX would look like no
    // change; the refusal has to be decided before that comparison.
    for (const auto& [key, value] :
         {std::pair<std::string, std::string>{"workX", "5010"}, {"limitX", ""}, {"new", "1"}}) {
      EXPECT_EQ(writeSetting(run.os, run.setup, key, value), SetupChange::FileUnread) << key;
    }
    EXPECT_TRUE(run.os.log.empty());  // not even the new file is made
    EXPECT_EQ(run.os.files.at(kFile), c.text);
    EXPECT_EQ(run.setup.store.version, 0u);
    EXPECT_STREQ(setupRefusal(SetupChange::FileUnread),
                 "the setup file could not be read; nothing was changed");
  }
  // The next start that reads it takes its settings and writes again.
  Loaded next;
  next.os.directories.insert(kFolder);
  next.os.files[kFile] = saved;
  next.load();
  EXPECT_EQ(next.setup.store.entries.at("limitX"), "20000");
  EXPECT_EQ(writeSetting(next.os, next.setup, "workX", "5010"), SetupChange::Stored);
  // Counted on from the 7 in the file, not from the 0 of a start without settings.
  EXPECT_EQ(next.setup.store.version, 8u);
}

TEST(MachineSetup, ADamagedFileThatCannotBeKeptAsideStillGivesTheDefaultsAndSaysSo) {
  Loaded run;
  run.os.files[kFile] = "garbage";
  // The move to the .damaged name fails, so the notice must not claim that a copy was kept.
  run.os.failMoves = true;
  run.load();
  EXPECT_TRUE(run.setup.store.entries.empty());
  EXPECT_EQ(run.setup.notice, "At start the settings file " + kFile +
                                  " was damaged: the program started from the defaults.");
}

// Every version a write can give is one the next start reads: the count goes on past nine digits
// and after the largest 32-bit number at 1, never to a file the reader calls damaged.
TEST(MachineSetup, EveryVersionWrittenIsReadAgain) {
  // Plain unsigned addition would turn 4294967295 into 0, the version of a store that loaded
  // nothing; the count skips it and goes to 1. The first row crosses from nine digits to ten.
  const struct {
    std::uint32_t before;
    std::uint32_t after;
  } cases[] = {{999999999u, 1000000000u}, {4294967294u, 4294967295u}, {4294967295u, 1u}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    Loaded first;
    first.os.directories.insert(kFolder);
    first.os.files[kFile] = setupFileText(storeOf({{"workX", "1"}}, c.before));
    first.load();
    ASSERT_EQ(first.setup.store.version, c.before);
    ASSERT_EQ(writeSetting(first.os, first.setup, "workX", "2"), SetupChange::Stored);
    EXPECT_EQ(first.setup.store.version, c.after);
    Loaded next;
    next.os.files = first.os.files;
    next.os.directories = first.os.directories;
    next.load();
    EXPECT_EQ(next.setup.notice, "");
    EXPECT_EQ(next.setup.store.version, c.after);
    EXPECT_EQ(next.setup.store.entries.at("workX"), "2");
  }
}

TEST(MachineSetup, AChangeThatCannotBeSavedIsUndoneAndSaidSo) {
  const struct {
    const char* name;
    void (*breakIt)(FakeOs&);
  } kFailures[] = {
      {"the disk takes no byte", [](FakeOs& os) { os.deviceRefuses = true; }},
      {"the rename fails", [](FakeOs& os) { os.failMoves = true; }},
      {"the folder cannot be made", [](FakeOs& os) { os.directories.clear(); }},
  };
  for (const auto& row : kFailures) {
    SCOPED_TRACE(row.name);
    Loaded run;
    run.load();
    ASSERT_EQ(writeSetting(run.os, run.setup, "workX", "5010"), SetupChange::Stored);
    const std::string saved = run.os.files.at(kFile);
    // Broken only after one good save, so there is an earlier value and version to fall back to.
    row.breakIt(run.os);
    EXPECT_EQ(writeSetting(run.os, run.setup, "workX", "6000"), SetupChange::NotSaved);
    // Store and file must agree after a failure. Keeping 6000 in memory would show a setting that
    // the next start turns back to 5010.
    EXPECT_EQ(run.setup.store.entries.at("workX"), "5010");
    EXPECT_EQ(run.setup.store.version, 1u);
    EXPECT_EQ(run.os.files.at(kFile), saved);
    EXPECT_EQ(run.os.openFileHandles(), 0);
  }
}

TEST(MachineSetup, WithoutALocalApplicationDataFolderNothingCanBeKept) {
  Loaded run;
  run.os.localAppData = "";
  run.load();
  EXPECT_EQ(run.setup.file, "");
  EXPECT_EQ(run.setup.notice,
            "The system names no local application data folder: the settings cannot be kept, and "
            "the program started from the defaults.");
  EXPECT_EQ(writeSetting(run.os, run.setup, "workX", "1"), SetupChange::NotSaved);
  // The change is taken back as after any failed save, so the run does not work with a value that
  // it could not keep.
  EXPECT_TRUE(run.setup.store.entries.empty());
}

}  // namespace
