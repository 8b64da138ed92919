#include "motion/line_stepper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "tests/unit/fake_os.h"

namespace {

struct Stepping {
  FakeOs os;
  MotionState state;
  SerialLink link{os};
  StepTally tally;
  ShownLink linkShown{os};
  ModalBoxes boxes;
  MotionContext motion{os, state, link, tally, linkShown, boxes};

  MoveResult move(std::uint32_t fromX, std::uint32_t fromY, std::uint32_t toX, std::uint32_t toY) {
    state.previousX = fromX;
    state.previousY = fromY;
    state.x = toX;
    state.y = toY;
    return moveLine(motion);
  }
  // The step codes of the move as letters, passes not marked. With the link closed every step is
  // only traced, so the trace numbers give the sequence.
  std::string steps() const { return os.stepLetters(); }
};

std::string withoutSpaces(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}

struct MoveRow {
  std::uint32_t fromX, fromY, toX, toY;
  int moveCase;
  std::uint32_t quotient, remainder, minorCount;
  const char* sequence;  // passes separated by spaces
};

// Moves with remainder 0 step exactly as the classic pass loop does. Where the remainder is not 0,
// that loop would end the move short of (or past) its point; here every move reaches its point,
// with runs of quotient or quotient + 1 spread so that after pass k the major steps so far are
// floor(k * major delta / minor count).
const MoveRow kMoves[] = {
    // Exact as the classic loop: remainder 0.
    {0, 0, 5, 5, 2, 1, 0, 5, "DB DB DB DB DB"},
    {0, 0, 1, 1, 2, 1, 0, 1, "DB"},
    {0, 0, 6, 3, 1, 2, 0, 3, "BBD BBD BBD"},
    {6, 3, 0, 0, 7, 2, 0, 3, "AAC AAC AAC"},
    {0, 3, 6, 0, 3, 2, 0, 3, "BBC BBC BBC"},
    {6, 0, 0, 3, 5, 2, 0, 3, "AAD AAD AAD"},
    {0, 0, 3, 6, 2, 2, 0, 3, "DDB DDB DDB"},
    {3, 0, 0, 6, 6, 2, 0, 3, "DDA DDA DDA"},
    {0, 6, 3, 0, 4, 2, 0, 3, "CCB CCB CCB"},
    {3, 6, 0, 0, 8, 2, 0, 3, "CCA CCA CCA"},
    {4, 4, 0, 0, 8, 1, 0, 4, "CA CA CA CA"},
    // Remainder spread: the classic loop emitted 9 major steps for a delta of 10 here.
    {0, 0, 10, 3, 1, 3, 1, 3, "BBBD BBBD BBBBD"},
    {0, 0, 3, 10, 2, 3, 1, 3, "DDDB DDDB DDDDB"},
    {10, 3, 0, 0, 7, 3, 1, 3, "AAAC AAAC AAAAC"},
    {10, 0, 0, 3, 5, 3, 1, 3, "AAAD AAAD AAAAD"},
    {0, 10, 3, 0, 4, 3, 1, 3, "CCCB CCCB CCCCB"},
    {3, 10, 0, 0, 8, 3, 1, 3, "CCCA CCCA CCCCA"},
    // The classic loop emitted 14 major steps for a delta of 13 here, overshooting by one.
    {0, 0, 13, 5, 1, 2, 3, 5, "BBD BBBD BBD BBBD BBBD"},
    {0, 0, 11, 4, 1, 2, 3, 4, "BBD BBBD BBBD BBBD"},
    // One axis only: a single run in the case's major step; the null move emits nothing.
    {0, 0, 4, 0, 3, 0, 0, 0, "BBBB"},
    {4, 0, 0, 0, 7, 0, 0, 0, "AAAA"},
    {0, 0, 0, 3, 6, 0, 0, 0, "DDD"},
    {0, 3, 0, 0, 8, 0, 0, 0, "CCC"},
    {7, 7, 7, 7, 8, 0, 0, 0, ""},
};

TEST(LineStepper, PlansAndStepsEveryCase) {
  for (const MoveRow& row : kMoves) {
    SCOPED_TRACE(testing::Message() << "(" << row.fromX << "," << row.fromY << ") to (" << row.toX
                                    << "," << row.toY << ")");
    const LineStepper plan = planLine(row.fromX, row.fromY, row.toX, row.toY);
    EXPECT_EQ(plan.moveCase, row.moveCase);
    EXPECT_EQ(plan.quotient, row.quotient);
    EXPECT_EQ(plan.remainder, row.remainder);
    EXPECT_EQ(plan.minorCount, row.minorCount);
    Stepping stepping;
    EXPECT_EQ(stepping.move(row.fromX, row.fromY, row.toX, row.toY), MoveResult::Moved);
    EXPECT_EQ(stepping.steps(), withoutSpaces(row.sequence));
  }
}

// Moves whose classic pass loop put the extra major steps in passes spread-interval apart and so
// ended off their point; here they reach it exactly.
TEST(LineStepper, LongMovesReachTheirPointExactly) {
  const struct {
    std::uint32_t x, y, minorCount;
  } moves[] = {{19, 7, 7}, {29, 10, 10}, {100, 30, 30}, {1000, 300, 300}};
  for (const auto& m : moves) {
    Stepping stepping;
    stepping.move(0, 0, m.x, m.y);
    const std::string steps = stepping.steps();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), 'B'), static_cast<long>(m.x)) << m.x;
    EXPECT_EQ(std::count(steps.begin(), steps.end(), 'D'), static_cast<long>(m.minorCount));
  }
}

// Counts, run lengths and the distance from the straight line, over many random moves.
TEST(LineStepper, RandomMovesKeepExactCountsShortRunsAndStayWithinOneStep) {
  std::mt19937 random(20261220);
  std::uniform_int_distribution<std::uint32_t> coordinate(0, 400);
  for (int i = 0; i < 2000; ++i) {
    const std::uint32_t fromX = coordinate(random), fromY = coordinate(random);
    const std::uint32_t toX = coordinate(random), toY = coordinate(random);
    const LineStepper plan = planLine(fromX, fromY, toX, toY);
    Stepping stepping;
    stepping.move(fromX, fromY, toX, toY);
    const std::string steps = stepping.steps();
    const char major = static_cast<char>(plan.majorStep);
    const char minor = static_cast<char>(plan.minorStep);
    ASSERT_EQ(static_cast<std::uint32_t>(std::count(steps.begin(), steps.end(), major)),
              plan.majorDelta);
    ASSERT_EQ(static_cast<std::uint32_t>(std::count(steps.begin(), steps.end(), minor)),
              plan.minorCount);
    ASSERT_EQ(steps.size(), std::size_t{plan.majorDelta} + plan.minorCount);

    std::uint64_t majorSoFar = 0, minorSoFar = 0, run = 0;
    for (char step : steps) {
      if (step == major) {
        ++majorSoFar;
        ++run;
      } else {
        ++minorSoFar;
        ASSERT_TRUE(run == plan.quotient || run == plan.quotient + 1) << run;
        run = 0;
      }
      // |minor - major * minorDelta / majorDelta| <= 1, in integers.
      const std::int64_t off = static_cast<std::int64_t>(minorSoFar * plan.majorDelta) -
                               static_cast<std::int64_t>(majorSoFar * plan.minorCount);
      ASSERT_LE(std::llabs(off), static_cast<std::int64_t>(plan.majorDelta));
    }
  }
}

TEST(LineStepper, AfterAMoveTheNextRequestWithOnlyYMovesOnlyY) {
  Stepping stepping;
  stepping.move(0, 0, 3, 3);
  EXPECT_EQ(stepping.state.previousX, 3u);
  EXPECT_EQ(stepping.state.previousY, 3u);
  stepping.os.boxes.clear();
  // A request "Y5": the parser moves Y to previous Y; X and previous X stay at 3.
  stepping.state.previousY = stepping.state.y;
  stepping.state.y = 5;
  EXPECT_EQ(moveLine(stepping.motion), MoveResult::Moved);
  EXPECT_EQ(stepping.steps(), "DD");
}

TEST(LineStepper, RefusesADeltaOfTwoToTheThirtyFirstOrMore) {
  const struct {
    std::uint32_t fromX, fromY, toX, toY;
    MoveResult result;
  } cases[] = {
      {0, 0, 0x80000000u, 0, MoveResult::Refused},
      {5, 0, 0xFFFFFFFBu, 1, MoveResult::Refused},  // X-5 after X5
      {0, 0x80000000u, 0, 0, MoveResult::Refused},
      {0, 0, 1, 0x80000000u, MoveResult::Refused},
  };
  for (const auto& c : cases) {
    Stepping stepping;
    EXPECT_EQ(stepping.move(c.fromX, c.fromY, c.toX, c.toY), c.result);
    EXPECT_TRUE(stepping.os.boxes.empty());
    EXPECT_EQ(stepping.state.previousX, c.fromX);  // a refused move leaves the registers
  }
  const LineStepper widest = planLine(0, 0, kMaxDelta, 1);
  EXPECT_EQ(widest.xDelta, kMaxDelta);
  EXPECT_EQ(majorRun(widest, 1), kMaxDelta);  // no overflow in the spread at the limit
}

// With p=10000 and hundreds of steps left, carrying on would keep the process alive for hours
// after its window closed, writing steps nobody confirmed.
// A move ends at the step whose box the end of the program closed (that step not made), or at the
// step whose byte the device did not take (the link closed, no later box): no step after it.
TEST(LineStepper, AMoveStopsAtTheStepThatWasNotMade) {
  const struct {
    std::uint32_t toX, toY;
    std::size_t atBox;  // counting from 1
    const char* written;
  } cases[] = {
      {12, 4, 3, "BB"},   // in a run of major steps
      {12, 4, 4, "BBB"},  // at the minor step ending a pass
      {12, 4, 1, ""},     // at the first step
      {0, 9, 5, "DDDD"},  // a move along one axis
  };
  for (const MoveResult how : {MoveResult::Ending, MoveResult::LinkLost}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.atBox) + (how == MoveResult::Ending ? " quit" : " lost"));
      Stepping stepping;
      stepping.os.files[kCom1] = "";
      ASSERT_TRUE(stepping.link.open("COM1"));
      stepping.os.onMessageBox = [&](const FakeOs::Box&) {
        if (stepping.os.boxes.size() != c.atBox) return;
        if (how == MoveResult::Ending) stepping.os.quitPosted = true;
        if (how == MoveResult::LinkLost) stepping.os.deviceRefuses = true;
      };
      EXPECT_EQ(stepping.move(0, 0, c.toX, c.toY), how);
      EXPECT_EQ(stepping.os.boxes.size(), c.atBox);
      EXPECT_EQ(stepping.os.written(kCom1), c.written);
      EXPECT_EQ(stepping.link.isOpen(), how == MoveResult::Ending);
      EXPECT_EQ(stepping.linkShown.closed, how == MoveResult::LinkLost ? 1 : 0);
      EXPECT_FALSE(stepping.tally.moving);
      // The move did not reach its point: the next one plans from the same start.
      EXPECT_EQ(stepping.state.previousX, 0u);
      EXPECT_EQ(stepping.state.previousY, 0u);
    }
  }
}

TEST(LineStepper, ChangesDuringAStepActOnTheFollowingStepsButNotOnThePlan) {
  Stepping stepping;
  stepping.os.files[kCom1] = "";
  ASSERT_TRUE(stepping.link.open("COM1"));
  stepping.state.stepDelay = 5;
  int box = 0;
  stepping.os.onMessageBox = [&](const FakeOs::Box&) {
    ++box;
    if (box == 2) {
      stepping.state.stepDelay = 7;
      // A request nested in the move rewrites the registers; the running move keeps its plan.
      stepping.state.x = 100;
      stepping.state.y = 100;
    }
    if (box == 3) stepping.link.close();
    if (box == 5) stepping.link.open("COM1");
  };
  stepping.move(0, 0, 3, 3);  // DB DB DB: six steps
  EXPECT_EQ(stepping.steps(), "DBDBDB");
  // Written: steps 1 and 2, then 5 and 6 after the reopen; each pause read at its step.
  EXPECT_EQ(stepping.os.written(kCom1), "DBDB");
  EXPECT_EQ(stepping.os.sleeps, (std::vector<std::uint32_t>{5, 7, 7, 7}));
  EXPECT_EQ(stepping.state.previousX, 3u);  // where this move ended
}

}  // namespace

namespace {
// Stop ends a move at the box that is up. That box is shown before its step's byte is written,
// so Stop at box N leaves N - 1 steps made: the box goes (its OK given), its byte and every later
// step's are never written, and the next move plans from the point the made steps reached.
TEST(LineStepper, StopEndsTheMoveAtTheBoxThatIsUp) {
  const struct {
    std::uint32_t fromX, fromY, toX, toY;
    std::size_t atBox;  // counting from 1
    const char* written;
    std::uint32_t reachedX, reachedY;
  } cases[] = {
      {0, 0, 10, 0, 3, "BB", 2, 0},     // one axis: 10 steps, 2 made
      {0, 0, 12, 4, 4, "BBB", 3, 0},    // at the minor step ending a pass
      {0, 0, 12, 4, 5, "BBBD", 3, 1},   // just after it
      {12, 4, 0, 0, 6, "AAACA", 8, 3},  // down on both axes
      {0, 0, 3, 3, 1, "", 0, 0},        // at the first step: nothing made
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    Stepping stepping;
    stepping.os.files[kCom1] = "";
    ASSERT_TRUE(stepping.link.open("COM1"));
    bool stopped = false;
    stepping.os.onMessageBox = [&](const FakeOs::Box&) {
      if (stepping.os.boxes.size() == c.atBox) stopped = stopMove(stepping.motion);
    };
    EXPECT_EQ(stepping.move(c.fromX, c.fromY, c.toX, c.toY), MoveResult::Stopped);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(stepping.os.boxes.size(), c.atBox);      // no box after the one up
    EXPECT_EQ(stepping.os.boxes.back().oks, 1);        // that one was closed as its OK does
    EXPECT_EQ(stepping.os.written(kCom1), c.written);  // exactly atBox - 1 bytes
    EXPECT_EQ(stepping.tally.stepsDone, c.atBox - 1);
    EXPECT_TRUE(stepping.tally.stopped);
    EXPECT_FALSE(stepping.tally.moving);
    EXPECT_TRUE(stepping.link.isOpen());  // Stop is no "!"
    EXPECT_EQ(stepping.state.previousX, c.reachedX);
    EXPECT_EQ(stepping.state.previousY, c.reachedY);
  }
}

// A Stop with no move running has nothing to end; the next move is whole and not marked stopped.
TEST(LineStepper, AStopBetweenMovesReachesNoLaterMove) {
  Stepping stepping;
  EXPECT_FALSE(stopMove(stepping.motion));
  EXPECT_EQ(stepping.move(0, 0, 4, 0), MoveResult::Moved);
  EXPECT_EQ(stepping.steps(), "BBBB");
  EXPECT_FALSE(stepping.tally.stopped);
  // A stopped move's mark lasts until the next one begins.
  stepping.os.onMessageBox = [&](const FakeOs::Box&) { stopMove(stepping.motion); };
  EXPECT_EQ(stepping.move(4, 0, 0, 0), MoveResult::Stopped);
  EXPECT_TRUE(stepping.tally.stopped);
  stepping.os.onMessageBox = nullptr;
  EXPECT_EQ(stepping.move(4, 0, 6, 0), MoveResult::Moved);
  EXPECT_FALSE(stepping.tally.stopped);
}
}  // namespace
