/*
 * Takes a run record through its text form, its load at a start and its save, on a FakeOs whose
 * file map stands in for the disk. RunFacts become text with runFileText and come back through
 * readRunFileText, which returns false for a bad text. loadKeptRun puts the file's path and the
 * last record into a KeptRun; saveKeptRun replaces the file and notes what it saved and when.
 */
#include "setup/run_record.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/unit/fake_os.h"

namespace {

const std::string kFolder = "C:\\Users\\op\\AppData\\Local\\Redo-Velto";
const std::string kRun = kFolder + "\\run.txt";

TEST(RunFileText, IsTheSettingsFormatAndReadsBackTheSameRecord) {
  const RunFacts facts{1294, 1131, 7, 14, "9c1f0e22a4b7d3e1", true};
  const std::string text = runFileText(facts);
  // Keys stand in alphabetical order, and the closing line counts them: ended, line, program, x, y
  // and z give "end 6".
  EXPECT_EQ(text,
            "redo-velto settings 1\nversion 0\nended=quit\nline=14\nprogram=9c1f0e22a4b7d3e1\n"
            "x=1294\ny=1131\nz=7\nend 6\n");
  RunFacts read;
  ASSERT_TRUE(readRunFileText(text, read));
  EXPECT_TRUE(sameRun(read, facts));
  EXPECT_TRUE(read.quit);

  // No program run: no program line; a run that did not quit; coordinates of 32 bits.
  const RunFacts plain{4294967295u, 0, 0, 0, "", false};
  ASSERT_TRUE(readRunFileText(runFileText(plain), read));
  EXPECT_TRUE(sameRun(read, plain));
  EXPECT_FALSE(read.quit);
}

TEST(RunFileText, ARecordMissingAPartOrOutOfRangeIsNoRecord) {
  // Apart from the first two, each text has a sound head and an end count that matches its lines,
  // so only the named fault can get it refused.
  const std::string head = "redo-velto settings 1\nversion 0\n";
  const struct {
    const char* name;
    std::string text;
  } kBad[] = {
      {"empty", ""},
      {"cut short", runFileText(RunFacts{1, 2, 3, 4, "", true}).substr(0, 40)},
      {"no x", head + "ended=quit\nline=0\ny=1\nz=0\nend 4\n"},
      {"no ended", head + "line=0\nx=1\ny=1\nz=0\nend 4\n"},
      {"a coordinate past 32 bits", head + "ended=quit\nline=0\nx=4294967296\ny=1\nz=0\nend 5\n"},
      {"a coordinate with a sign", head + "ended=quit\nline=0\nx=-3\ny=1\nz=0\nend 5\n"},
      {"a program that is no hash",
       head + "ended=quit\nline=0\nprogram=xyz\nx=1\ny=1\nz=0\nend 6\n"},
  };
  for (const auto& bad : kBad) {
    SCOPED_TRACE(bad.name);
    // Starting from 9s exposes a partial read: if x were stored before the fault was found, it
    // would no longer be 9.
    RunFacts read{9, 9, 9, 9, "", true};
    EXPECT_FALSE(readRunFileText(bad.text, read));
    EXPECT_EQ(read.x, 9u);  // left as it was
  }
  // Any end but a quit is an end the program did not see.
  RunFacts read;
  ASSERT_TRUE(readRunFileText(head + "ended=quit?\nline=0\nx=1\ny=2\nz=0\nend 5\n", read));
  EXPECT_FALSE(read.quit);
}

TEST(LoadKeptRun, ReadsTheRecordBesideTheSettingsFileAndNothingElse) {
  FakeOs os;
  KeptRun run;
  loadKeptRun(os, kFolder, run);  // a first run: no file
  EXPECT_EQ(run.file, kRun);
  EXPECT_FALSE(run.last);

  os.files[kRun] = runFileText(RunFacts{10, 20, 0, 3, "", true});
  run.program = "0123456789abcdef";
  loadKeptRun(os, kFolder, run);
  ASSERT_TRUE(run.last);
  EXPECT_EQ(run.last->x, 10u);
  EXPECT_EQ(run.last->y, 20u);
  EXPECT_TRUE(run.last->quit);
  EXPECT_EQ(run.program, "");  // a start knows no running program
  EXPECT_FALSE(run.saved);

  // On the first pass run.last still holds the record loaded above, so a damaged text has to clear
  // it.
  for (const std::string& text : {std::string("damaged"), std::string(2000, 'x')}) {
    os.files[kRun] = text;
    loadKeptRun(os, kFolder, run);
    EXPECT_FALSE(run.last);
    EXPECT_EQ(run.file, kRun);  // the next save replaces it
  }
  os.files[kRun] = runFileText(RunFacts{10, 20, 0, 3, "", true});
  // The text is sound again, so only the hold can leave run.last empty.
  os.heldFiles.insert(kRun);
  loadKeptRun(os, kFolder, run);
  EXPECT_FALSE(run.last);

  loadKeptRun(os, "", run);  // the system named no folder: nothing is kept
  EXPECT_EQ(run.file, "");
  EXPECT_FALSE(saveKeptRun(os, "", run, RunFacts{}, 0));
}

TEST(SaveKeptRun, ReplacesTheFileAtomicallyOrLeavesItAsItWas) {
  FakeOs os;
  os.directories.insert(kFolder);
  KeptRun run;
  loadKeptRun(os, kFolder, run);
  const RunFacts facts{5, 6, 0, 2, "", false};
  ASSERT_TRUE(saveKeptRun(os, kFolder, run, facts, 4000));
  EXPECT_EQ(os.files.at(kRun), runFileText(facts));
  EXPECT_EQ(os.files.count(kRun + ".new"), 0u);
  ASSERT_TRUE(run.saved);
  EXPECT_EQ(run.savedAt, 4000u);

  // The rename over the old file now fails: disk, run.saved and run.savedAt must all keep the save
  // of 4000, with x 5 and not 7.
  os.failMoves = true;
  run.pending = true;
  EXPECT_FALSE(saveKeptRun(os, kFolder, run, RunFacts{7, 8, 0, 2, "", false}, 5000));
  EXPECT_EQ(os.files.at(kRun), runFileText(facts));
  EXPECT_EQ(run.saved->x, 5u);
  EXPECT_EQ(run.savedAt, 4000u);
  EXPECT_FALSE(run.pending);  // a failed save waits for no timer: the next change tries again
}

}  // namespace
