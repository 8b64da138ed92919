#include "motion/step_output.h"

#include <gtest/gtest.h>

#include "tests/unit/fake_os.h"

namespace {

struct Output {
  FakeOs os;
  MotionState state;
  SerialLink link{os};
  StepTally tally;
  ShownLink linkShown{os};
  ModalBoxes boxes;
  MotionContext motion{os, state, link, tally, linkShown, boxes};
};

TEST(StepOutput, TracesEachCodeInAnUnownedNDebugBox) {
  Output out;
  for (StepCode code : {StepCode::XUp, StepCode::XDown, StepCode::YUp, StepCode::YDown}) {
    emitStep(out.motion, code);
  }
  ASSERT_EQ(out.os.boxes.size(), 4u);
  const char* texts[] = {"0", "1", "2", "3"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(out.os.boxes[i].text, texts[i]);
    EXPECT_EQ(out.os.boxes[i].caption, "nDebug");
    EXPECT_EQ(out.os.boxes[i].owner, 0u);
    EXPECT_EQ(out.os.boxes[i].style, os::kMbOk);
  }
  // With the link closed nothing is written and nothing pauses.
  EXPECT_TRUE(out.os.sleeps.empty());
  EXPECT_EQ(out.os.log.size(), 4u);
}

TEST(StepOutput, TraceTextIsUnsignedDecimal) {
  Output out;
  StepTrace(out.motion, 4294967295u);
  EXPECT_EQ(out.os.boxes.at(0).text, "4294967295");
}

TEST(StepOutput, OpenLinkWritesTheByteAfterTheBoxThenPauses) {
  Output out;
  out.os.files[kCom1] = "";
  ASSERT_TRUE(out.link.open("COM1"));
  out.state.stepDelay = 0;
  emitStep(out.motion, StepCode::XUp);
  out.state.stepDelay = 20000;
  emitStep(out.motion, StepCode::YDown);
  EXPECT_EQ(out.os.written(kCom1), "BC");
  EXPECT_EQ(out.os.sleeps, (std::vector<std::uint32_t>{0, kMaxPauseMs}));
  const std::vector<std::string> tail(out.os.log.end() - 6, out.os.log.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"MessageBox nDebug 0", "WriteFile B", "Sleep 0",
                                            "MessageBox nDebug 3", "WriteFile C", "Sleep 10000"}));
}

// Closing the main window ends the open box and every later one at once: such a step has not been
// seen by the operator and is not made.
TEST(StepOutput, AStepWhoseBoxEndedWithTheProgramIsNotMade) {
  Output out;
  out.os.files[kCom1] = "";
  ASSERT_TRUE(out.link.open("COM1"));
  out.state.stepDelay = 20;
  EXPECT_EQ(emitStep(out.motion, StepCode::XUp), StepResult::Made);
  out.os.onMessageBox = [&](const FakeOs::Box&) { out.os.quitPosted = true; };
  EXPECT_EQ(emitStep(out.motion, StepCode::YUp), StepResult::Ending);
  EXPECT_EQ(out.os.boxes.size(), 2u);
  EXPECT_EQ(out.os.written(kCom1), "B");
  EXPECT_EQ(out.os.sleeps, std::vector<std::uint32_t>{20});
}

// A device that does not take a step's byte (unplugged, gone away) closes the link as "!" would,
// tells what shows the link, and pauses no more: every later byte would be lost too.
TEST(StepOutput, AByteTheDeviceDidNotTakeClosesTheLink) {
  Output out;
  out.os.files[kCom1] = "";
  ASSERT_TRUE(out.link.open("COM1"));
  out.state.stepDelay = 20;
  EXPECT_EQ(emitStep(out.motion, StepCode::XUp), StepResult::Made);
  out.os.deviceRefuses = true;
  EXPECT_EQ(emitStep(out.motion, StepCode::XUp), StepResult::LinkLost);
  EXPECT_FALSE(out.link.isOpen());
  EXPECT_EQ(out.linkShown.closed, 1);
  EXPECT_EQ(out.os.openFileHandles(), 0);
  EXPECT_EQ(out.os.sleeps, std::vector<std::uint32_t>{20});
  EXPECT_EQ(out.tally.writtenX, 1u);
}

TEST(SerialLink, OpensWithExclusiveSynchronousReadWrite) {
  FakeOs os;
  os.files[kCom1] = "";
  SerialLink link(os);
  EXPECT_FALSE(link.isOpen());
  ASSERT_TRUE(link.open("COM1"));
  EXPECT_TRUE(link.isOpen());
  const FakeOs::Opened& opened = os.opens.at(0);
  EXPECT_EQ(opened.path, kCom1);
  EXPECT_EQ(opened.access, os::kGenericRead | os::kGenericWrite);
  EXPECT_EQ(opened.shareMode, 0u);
  EXPECT_EQ(opened.creation, os::kOpenExisting);
  EXPECT_EQ(opened.flags, 0u);
}

// A write to a device that stops taking bytes must return: the link bounds each write at open,
// and a device that takes no bound is no link, as a device that is no serial port is none.
TEST(SerialLink, BoundsEveryWriteAtOpenOrDoesNotOpen) {
  FakeOs os;
  os.files[kCom1] = "";
  SerialLink link(os);
  ASSERT_TRUE(link.open("COM1"));
  EXPECT_EQ(os.writeBounds.at(kCom1), kSerialWriteBoundMs);
  os.unboundable.insert(kCom1);
  EXPECT_FALSE(link.open("COM1"));
  EXPECT_FALSE(link.isOpen());
  EXPECT_EQ(os.openFileHandles(), 0);
}

TEST(SerialLink, OpeningAnOpenLinkReopensIt) {
  FakeOs os;
  os.files[kCom1] = "";
  SerialLink link(os);
  ASSERT_TRUE(link.open("COM1"));
  ASSERT_TRUE(link.open("COM1"));
  EXPECT_TRUE(link.isOpen());
  EXPECT_EQ(os.openFileHandles(), 1);
  EXPECT_EQ(os.opens.size(), 2u);
}

TEST(SerialLink, FailedOpenLeavesNoLinkOpen) {
  FakeOs os;
  os.files[kCom1] = "";
  SerialLink link(os);
  ASSERT_TRUE(link.open("COM1"));
  EXPECT_FALSE(link.open("COM7"));
  EXPECT_FALSE(link.isOpen());
  EXPECT_EQ(os.openFileHandles(), 0);
  EXPECT_FALSE(link.open(""));
  EXPECT_FALSE(link.isOpen());
}

TEST(SerialLink, ClosingAClosedLinkDoesNothing) {
  FakeOs os;
  SerialLink link(os);
  link.close();
  EXPECT_TRUE(os.log.empty());
}

}  // namespace
