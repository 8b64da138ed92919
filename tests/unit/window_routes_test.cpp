// The window from a browser, through the whole server: closing the box that is up by its serial
// number, hold to run, and the link buttons with the port name typed in the panel.
#include "server/window_routes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/form/control_ids.h"
#include "tests/unit/server_harness.h"

namespace {

constexpr char kCom1Path[] = "\\\\.\\COM1";

// A server whose boxes' loops dispatch the messages the program posts itself, as Windows does.
struct Rig : ServerHarness {
  Rig() {
    os.texts[IDC_INPUT_COM] = "COM1";
    os.enabled[IDC_BTN_SET_COM] = true;  // the form's disconnected state
    os.enabled[IDC_BTN_STOP_COM] = false;
    os.dispatchPosted = [this](const FakeOs::Posted& posted) {
      dispatchWindow1(program, kWindow, posted.message, posted.wParam, posted.lParam);
    };
  }
  std::string get(const std::string& path) { return request("GET " + path + " HTTP/1.1\r\n\r\n"); }
  std::uint64_t serialUp() {
    const ShownBox* box = boxUp(program.boxes);
    return box == nullptr ? 0 : box->serial;
  }
};

std::string statusOf(const std::string& answer) {
  return answer.substr(0, answer.find("\r\n"));
}

std::string bodyOf(const std::string& answer) {
  const std::size_t end = answer.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Inside the box of a step, a close request names a serial number: only the box up is closed.
TEST(CloseBoxRoute, ClosesOnlyTheBoxUpWhenItsSerialNumberIsNamed) {
  const struct {
    const char* what;
    int offset;  // the serial named, against the box up
    const char* status;
  } cases[] = {
      {"the box up", 0, "HTTP/1.1 200 OK"},
      {"a box already gone", -1, "HTTP/1.1 409 Conflict"},
      {"a box not shown yet", 1, "HTTP/1.1 409 Conflict"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig h;
    std::string answer;
    h.os.onMessageBox = [&](const FakeOs::Box&) {
      if (h.os.boxes.size() != 2) return;
      answer = h.get("/k?" + std::to_string(static_cast<int>(h.serialUp()) + c.offset));
    };
    h.get("/s?e=1&X3&Y0&");
    EXPECT_EQ(statusOf(answer), c.status);
    EXPECT_EQ(h.os.boxes[1].oks, c.offset == 0 ? 1 : 0);
    EXPECT_EQ(h.os.boxes[0].oks + h.os.boxes[2].oks, 0);
  }
}

// A close answered after its box has gone reports what is up now; a repeated request arrives in
// the next box's loop and must not close that one.
TEST(CloseBoxRoute, ARepeatedRequestNeverClosesTheNextBox) {
  Rig h;
  std::vector<std::string> answers;
  h.os.onMessageBox = [&](const FakeOs::Box&) {
    if (h.os.boxes.size() == 1) {
      answers.push_back(h.get("/k?1"));  // closes box 1
      answers.push_back(h.get("/k?1"));  // the same request again, still in box 1's loop
    } else if (h.os.boxes.size() == 2) {
      answers.push_back(h.get("/k?1"));  // late: box 2 is up now
    }
  };
  h.get("/s?e=1&X2&Y0&");
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(statusOf(answers[0]), "HTTP/1.1 200 OK");
  EXPECT_TRUE(has(bodyOf(answers[0]), "\"box\":null,")) << answers[0];
  for (int i : {1, 2}) {
    EXPECT_EQ(statusOf(answers[i]), "HTTP/1.1 409 Conflict");
    EXPECT_EQ(bodyOf(answers[i]), "{\"refused\":\"no box of that number is up\"}\n");
  }
  EXPECT_EQ(h.os.boxes[0].oks, 1);
  EXPECT_EQ(h.os.boxes[1].oks, 0);
}

TEST(CloseBoxRoute, RefusesWithNoBoxUpAndWithoutAPlainNumber) {
  Rig h;
  EXPECT_EQ(statusOf(h.get("/k?1")), "HTTP/1.1 409 Conflict");
  for (const char* path : {"/k", "/k?", "/k?1a", "/k?-1", "/k?12345678901234567890"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(statusOf(h.get(path)), "HTTP/1.1 400 Bad Request");
  }
  // A request line without its HTTP version has no end to its number.
  EXPECT_EQ(statusOf(h.request("GET /k?1\r\n\r\n")), "HTTP/1.1 400 Bad Request");
}

// The result box of ">" is owned by the window and nests on a step's box: only the top one is up.
TEST(CloseBoxRoute, OnlyTheInnermostOfNestedBoxesIsUp) {
  Rig h;
  h.os.files[kCom1Path] = "";
  std::string outer, inner;
  h.os.onMessageBox = [&](const FakeOs::Box& box) {
    if (box.caption == "nDebug" && h.os.boxes.size() == 1) {
      h.get("/o?COM1");  // its SUCCES! box is box 2, nested in this one
    } else if (box.caption == "SUCCES!") {
      outer = h.get("/k?1");
      inner = h.get("/k?2");
    }
  };
  h.get("/s?e=1&X1&Y0&");
  EXPECT_EQ(statusOf(outer), "HTTP/1.1 409 Conflict");
  EXPECT_EQ(statusOf(inner), "HTTP/1.1 200 OK");
  // Answered once the result box is going: the step's box is the one up again.
  EXPECT_TRUE(has(bodyOf(inner),
                  "\"box\":{\"serial\":1,\"kind\":\"step\",\"caption\":\"nDebug\","
                  "\"text\":\"0\",\"step\":1}"))
      << inner;
  EXPECT_EQ(h.os.boxes[0].oks, 0);
  EXPECT_EQ(h.os.boxes[1].oks, 1);
}

// The front end is asked to close the box by its caption; what it cannot find stays up.
TEST(ModalBoxes, ClosesTheBoxTheFrontEndFinds) {
  Rig h;
  h.os.onMessageBox = [&](const FakeOs::Box&) {
    EXPECT_EQ(closeBox(h.os, h.program.boxes, 1), CloseResult::Closed);
  };
  h.get("/s?e=1&X1&Y0&");
  EXPECT_EQ(h.os.boxes[0].oks, 1);
  // What the route gives when the front end finds no box for the one up.
  ModalBoxes records;
  records.open.push_back(ShownBox{BoxKind::Step, "nDebug", "0", 7, 1, false});
  EXPECT_EQ(closeBox(h.os, records, 7), CloseResult::NotFound);
  EXPECT_FALSE(records.open[0].closing);
}

// The serial number grows with every box the program shows, of every kind; a step's box also
// carries its step's number within its move.
TEST(ModalBoxes, EachBoxHasTheNextSerialNumberAndAStepItsNumberInTheMove) {
  Rig h;
  std::vector<std::string> ups;
  h.os.onMessageBox = [&](const FakeOs::Box&) { ups.push_back(bodyOf(h.get("/q"))); };
  h.get("/s?e=1&X2&Y0&");
  dispatchWindow1(h.program, ServerHarness::kWindow, os::kWmCommand, 40000, 0);  // About
  h.get("/s?e=2&X2&Y1&");
  ASSERT_EQ(ups.size(), 4u);
  EXPECT_TRUE(has(ups[0],
                  "\"box\":{\"serial\":1,\"kind\":\"step\",\"caption\":\"nDebug\","
                  "\"text\":\"0\",\"step\":1}"));
  EXPECT_TRUE(has(ups[1],
                  "\"serial\":2,\"kind\":\"step\",\"caption\":\"nDebug\",\"text\":\"0\","
                  "\"step\":2}"));
  EXPECT_TRUE(has(ups[2],
                  "\"serial\":3,\"kind\":\"about\",\"caption\":\"Redo-Velto Server pt "
                  "CNC v0.3\",\"text\":\"Redo-Velto Server V0.3\\n\\nDrives"));
  EXPECT_TRUE(has(ups[3],
                  "\"serial\":4,\"kind\":\"step\",\"caption\":\"nDebug\",\"text\":\"2\","
                  "\"step\":1}"));
  EXPECT_TRUE(has(bodyOf(h.get("/q")), "\"box\":null,"));
}

// --- Hold to run ------------------------------------------------------------------------------

// A move of `steps` steps on an open link, each box 10 ms after the last; `atBox` runs in each
// box's loop before anything else, with the box's number (from 1).
struct HeldMove : Rig {
  std::vector<int> operatorSaw;  // the boxes the program left up for the operator
  std::vector<std::size_t> writtenAt;
  explicit HeldMove(std::function<void(int)> atBox) {
    os.files[kCom1Path] = "";
    EXPECT_TRUE(link.open("COM1"));
    os.dispatchPosted = [this, atBox](const FakeOs::Posted& posted) {
      atBox(static_cast<int>(os.boxes.size()));
      dispatchWindow1(program, kWindow, posted.message, posted.wParam, posted.lParam);
    };
    os.onMessageBox = [this](const FakeOs::Box&) {
      operatorSaw.push_back(static_cast<int>(os.boxes.size()));
      writtenAt.push_back(os.written(kCom1Path).size());
    };
  }
  void run(int steps) {
    os.now = 0;
    get("/s?e=1&p=10&X" + std::to_string(steps) + "&Y0&");
  }
  std::size_t bytes() { return os.written(kCom1Path).size(); }
};

TEST(HoldToRun, WhileTheLeaseIsRenewedTheProgramClosesEveryStepBox) {
  HeldMove h([&](int) {});
  h.os.dispatchPosted = nullptr;
  EXPECT_EQ(statusOf(h.get("/g?1")), "HTTP/1.1 200 OK");
  HeldMove* rig = &h;
  h.os.dispatchPosted = [rig](const FakeOs::Posted& posted) {
    rig->os.now += 10;  // each box 10 ms after the last
    rig->get("/g?1");   // the panel renews
    dispatchWindow1(rig->program, ServerHarness::kWindow, posted.message, posted.wParam,
                    posted.lParam);
  };
  h.get("/s?e=1&X10&Y0&");
  EXPECT_EQ(h.bytes(), 10u);
  EXPECT_TRUE(h.operatorSaw.empty());
  for (const FakeOs::Box& box : h.os.boxes) EXPECT_EQ(box.oks, 1);
}

// The lease runs out kHoldLeaseMs after its last renewal, and a release ends it at once: from
// then on the next step's box stays up for the operator, and nothing more is written meanwhile.
TEST(HoldToRun, AnExpiredOrReleasedLeaseLeavesTheNextBoxUp) {
  const struct {
    const char* what;
    std::function<void(HeldMove&, int)> atBox;
    int firstLeftUp;
  } cases[] = {
      {"renewed, then no more renewals: expired at 400 ms",
       [](HeldMove& h, int box) {
         h.os.now = static_cast<std::uint32_t>(box) * 100;  // boxes at 100, 200, 300, 400 ms
       },
       4},
      {"released after the third box was closed",
       [](HeldMove& h, int box) {
         if (box == 4) h.get("/n");
       },
       4},
      {"released while the box's confirmation waited in the queue",
       [](HeldMove& h, int box) {
         if (box == 2) h.get("/n");
       },
       2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HeldMove* rig = nullptr;
    HeldMove h([&](int box) { c.atBox(*rig, box); });
    rig = &h;
    h.os.now = 0;
    h.get("/g?1");
    h.get("/s?e=1&X6&Y0&");
    ASSERT_FALSE(h.operatorSaw.empty());
    EXPECT_EQ(h.operatorSaw.front(), c.firstLeftUp);
    // Exactly the steps before the box left up went out: none after the lease ended.
    EXPECT_EQ(h.writtenAt.front(), static_cast<std::size_t>(c.firstLeftUp - 1));
  }
}

// A release whose socket events wait in the queue ahead of a box's confirmation ends the lease
// before the confirmation is handled: the box stays up, and no step follows the release.
TEST(HoldToRun, AReleaseQueuedBeforeTheConfirmationIsServedFirst) {
  HeldMove h([](int) {});
  bool released = false;
  h.os.dispatchPosted = [&](const FakeOs::Posted& posted) {
    if (posted.message == WM_CONFIRM_STEP && h.os.boxes.size() == 3 && !released) {
      // The release's connection has been accepted and its FD_READ waits behind this box's
      // confirmation.
      released = true;
      const SocketHandle release = h.connect("GET /n HTTP/1.1\r\n\r\n");
      h.os.posted.push_back(
          FakeOs::Posted{ServerHarness::kWindow, WM_SERVER_SOCKET, release, os::kFdRead});
    }
    dispatchWindow1(h.program, ServerHarness::kWindow, posted.message, posted.wParam,
                    posted.lParam);
  };
  h.get("/g?1");
  h.get("/s?e=1&X6&Y0&");
  ASSERT_FALSE(h.operatorSaw.empty());
  EXPECT_EQ(h.operatorSaw.front(), 3);
  EXPECT_EQ(h.writtenAt.front(), 2u);
  EXPECT_FALSE(holding(h.program.boxes.hold, h.os.now));
}

// Each renewal and release travels on a connection of its own, so a renewal sent before a release
// may arrive after it, and a stale tab may go on renewing: after a release, nothing a client sends
// but a fresh press closes a step box. Each sequence runs during a move of 12 steps, its
// requests in the loop of the box they are listed at (50 ms apart), the lease held from the
// start; it counts the boxes the program closed itself from the last release on.
TEST(HoldToRun, NoRenewalButAFreshPressHoldsAfterARelease) {
  const struct {
    const char* what;
    std::vector<std::pair<int, std::string>> script;  // at box N (from 1): GET path
    int closedAfterRelease;
  } cases[] = {
      {"a renewal without a number after n?444",
       {{1, "/g?444"}, {3, "/n?444"}, {3, "/g"}, {5, "/g"}, {7, "/g"}, {9, "/g"}},
       0},
      {"a late renewal of hold 222 after a later hold 333 was released",
       {{1, "/g?222"},
        {2, "/n?222"},
        {3, "/g?333"},
        {4, "/g?333"},
        {5, "/n?333"},
        {5, "/g?222"},
        {6, "/g?222"},
        {8, "/g?222"}},
       0},
      {"a stale tab renewing its released hold every 350 ms after another tab's release",
       {{1, "/g?555"}, {2, "/n?555"}, {3, "/g?666"}, {4, "/n?666"}, {4, "/g?555"}, {11, "/g?555"}},
       0},
      {"a stale tab renewing a hold it never released, after another tab's release",
       {{1, "/g?555"}, {3, "/n?777"}, {3, "/g?555"}, {4, "/g?555"}, {6, "/g?555"}},
       0},
      {"a release that names no hold ends hold 999",
       {{1, "/g?999"}, {3, "/n"}, {3, "/g?999"}, {5, "/g?999"}},
       0},
      {"a malformed release ends hold 999", {{1, "/g?999"}, {3, "/n?-1"}, {4, "/g?999"}}, 0},
      {"the release overtakes its hold's first renewal",
       {{1, "/g?100"}, {2, "/n?100"}, {3, "/n?101"}, {3, "/g?101"}, {4, "/g?101"}},
       0},
      // The control: a hold that began after the release holds as ever.
      {"a fresh press after the release",
       {{1, "/g?1"}, {3, "/n?1"}, {4, "/g?2"}, {6, "/g?2"}, {8, "/g?2"}, {10, "/g?2"}},
       9},
  };
  constexpr int kSteps = 12;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HeldMove* rig = nullptr;
    std::set<int> ran;  // the boxes whose requests were sent
    auto atBox = [&](int box) {
      if (!ran.insert(box).second) return;
      rig->os.now = static_cast<std::uint32_t>(box) * 50;
      for (const auto& [at, path] : c.script) {
        if (at == box) rig->get(path);
      }
    };
    HeldMove h(atBox);
    rig = &h;
    h.os.onMessageBox = [&](const FakeOs::Box&) { atBox(static_cast<int>(h.os.boxes.size())); };
    int lastRelease = 0;
    for (const auto& [at, path] : c.script) {
      if (path.rfind("/n", 0) == 0) lastRelease = at;
    }
    h.get(c.script.front().second);  // the press before the move
    h.run(kSteps);
    ASSERT_EQ(h.os.boxes.size(), static_cast<std::size_t>(kSteps));
    EXPECT_EQ(h.bytes(), static_cast<std::size_t>(kSteps));
    int closed = 0;
    for (int box = lastRelease; box <= kSteps; ++box) closed += h.os.boxes[box - 1].oks;
    EXPECT_EQ(closed, c.closedAfterRelease);
  }
}

// A renewal the program does not take is answered 409 and says why; a malformed number is 400.
TEST(HoldToRun, ARenewalOfAReleasedOrUnnamedHoldIsRefused) {
  Rig h;
  EXPECT_EQ(statusOf(h.get("/g?7")), "HTTP/1.1 200 OK");
  EXPECT_EQ(statusOf(h.get("/g?8")), "HTTP/1.1 200 OK");  // a second tab's hold beside it
  EXPECT_EQ(statusOf(h.get("/n?7")), "HTTP/1.1 200 OK");
  for (const char* path : {"/g?7", "/g?8"}) {
    SCOPED_TRACE(path);
    const std::string late = h.get(path);
    EXPECT_EQ(statusOf(late), "HTTP/1.1 409 Conflict");
    EXPECT_EQ(bodyOf(late), "{\"refused\":\"that hold was released\"}\n");
  }
  const std::string bare = h.get("/g");
  EXPECT_EQ(statusOf(bare), "HTTP/1.1 409 Conflict");
  EXPECT_TRUE(has(bodyOf(bare), "a renewal names its hold"));
  EXPECT_FALSE(holding(h.program.boxes.hold, h.os.now));
  EXPECT_EQ(statusOf(h.get("/g?9")), "HTTP/1.1 200 OK");
  EXPECT_TRUE(holding(h.program.boxes.hold, h.os.now));
  for (const char* path : {"/g?", "/g?x", "/g?4294967296"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(statusOf(h.get(path)), "HTTP/1.1 400 Bad Request");
  }
  EXPECT_TRUE(holding(h.program.boxes.hold, h.os.now));
}

// The lease remembers kHoldTokensRemembered tokens: a spent one stays spent while it is renewed,
// live holds are forgotten before spent ones, and a spent one only after as many newer spent ones.
TEST(HoldLease, RemembersSpentTokensWithinItsBound) {
  HoldLease lease;
  ASSERT_EQ(renewHold(lease, 0, 1), Renewal::Renewed);
  releaseHold(lease, 1);
  for (HoldToken fresh = 2; fresh < 2 + 3 * kHoldTokensRemembered; ++fresh) {
    ASSERT_EQ(renewHold(lease, 0, fresh), Renewal::Renewed);  // a live hold, never released
    if (fresh % 100 == 0) {
      EXPECT_EQ(renewHold(lease, 0, 1), Renewal::Spent) << fresh;
    }
  }
  EXPECT_EQ(renewHold(lease, 0, 1), Renewal::Spent);
  EXPECT_LE(lease.named.size(), kHoldTokensRemembered);
  // A release spends every hold remembered; then fresh spent ones push the oldest out.
  releaseHold(lease);
  for (HoldToken fresh = 100000; fresh < 100000 + kHoldTokensRemembered; ++fresh) {
    releaseHold(lease, fresh);
  }
  EXPECT_EQ(renewHold(lease, 0, 1), Renewal::Renewed);  // forgotten: 1024 newer spent tokens
  EXPECT_EQ(renewHold(lease, 0, 100000 + kHoldTokensRemembered - 1), Renewal::Spent);
  EXPECT_EQ(lease.named.size(), kHoldTokensRemembered);
  EXPECT_EQ(renewHold(lease, 0, 0), Renewal::Unnamed);
}

// A box shown while the lease had run out is closed by the next renewal; the lease never closes
// a box that is not a step's (the result of ">", About).
TEST(HoldToRun, ARenewalClosesTheStepBoxUpAndNoOtherKind) {
  Rig h;
  h.os.files[kCom1Path] = "";
  std::vector<std::string> seen;
  h.os.onMessageBox = [&](const FakeOs::Box& box) {
    if (box.caption == "nDebug") {
      h.get("/g?1");  // the operator presses Hold to run while the box is up
    } else {
      seen.push_back(box.caption);
      h.get("/g?1");
      EXPECT_EQ(statusOf(h.get("/k?" + std::to_string(h.serialUp()))), "HTTP/1.1 200 OK");
    }
  };
  h.get("/s?e=1&X2&Y0&");
  EXPECT_EQ(h.os.boxes[0].oks, 1);
  EXPECT_EQ(h.os.boxes[1].oks, 1);  // shown while alive: its own posted confirmation
  h.os.now += kHoldLeaseMs;
  h.get("/o?COM1");
  dispatchWindow1(h.program, ServerHarness::kWindow, os::kWmCommand, 40000, 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"SUCCES!", "Redo-Velto Server pt CNC v0.3"}));
  // Each was closed once, by its close request, not by the renewal before it.
  EXPECT_EQ(h.os.boxes[2].oks, 1);
  EXPECT_EQ(h.os.boxes[3].oks, 1);
  EXPECT_TRUE(has(bodyOf(h.get("/q")), "\"holding\":true,"));
  h.get("/n");
  EXPECT_TRUE(has(bodyOf(h.get("/q")), "\"holding\":false,"));
}

// A confirmation that comes to a box other than its own (a box on top of the step's, or the
// step's box gone) closes nothing.
TEST(HoldToRun, AConfirmationClosesOnlyItsOwnStepBox) {
  Rig h;
  h.get("/g?1");
  h.os.onMessageBox = [&](const FakeOs::Box&) {};
  ModalBoxes& boxes = h.program.boxes;
  boxes.open.push_back(ShownBox{BoxKind::Step, "nDebug", "0", 5, 1, false});
  boxes.open.push_back(ShownBox{BoxKind::About, "About", "text", 6, 0, false});
  EXPECT_FALSE(confirmStep(h.os, boxes, 5, WM_SERVER_SOCKET));  // About is on top
  EXPECT_FALSE(confirmStep(h.os, boxes, 6, WM_SERVER_SOCKET));  // not a step's box
  boxes.open.pop_back();
  EXPECT_FALSE(confirmStep(h.os, boxes, 4, WM_SERVER_SOCKET));  // an earlier step's
  EXPECT_EQ(h.os.log.end() - std::find(h.os.log.begin(), h.os.log.end(), "CloseBox nDebug"), 0);
}

// --- The link buttons -------------------------------------------------------------------------

TEST(LinkRoutes, OpenTypesTheNameIntoInputComAndPressesOpen) {
  const struct {
    const char* path;
    const char* typed;  // inputCom afterwards
    const char* box;    // the result box's caption
  } cases[] = {
      {"/o?COM1", "COM1", "SUCCES!"},  {"/o?%43O%4d1", "COM1", "SUCCES!"},  // escapes decoded
      {"/o", "COM1", "SUCCES!"},                                 // no name: inputCom as it is
      {"/o?COM9", "COM9", "Nasol :("}, {"/o?", "", "Nasol :("},  // an empty field, as at the window
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Rig h;
    h.os.files[kCom1Path] = "";
    std::string during;
    h.os.onMessageBox = [&](const FakeOs::Box&) { during = bodyOf(h.get("/q")); };
    const std::string answer = h.get(c.path);
    EXPECT_EQ(h.os.texts[IDC_INPUT_COM], c.typed);
    ASSERT_EQ(h.os.boxes.size(), 1u);
    EXPECT_EQ(h.os.boxes[0].caption, c.box);
    EXPECT_EQ(h.os.boxes[0].owner, ServerHarness::kWindow);
    EXPECT_TRUE(has(during, "\"kind\":\"link\",\"caption\":\"" + std::string(c.box)));
    // Answered after the result box: the state with the link as the open left it.
    const bool opened = std::string(c.box) == "SUCCES!";
    EXPECT_EQ(statusOf(answer), "HTTP/1.1 200 OK");
    EXPECT_TRUE(has(bodyOf(answer), std::string("\"linkOpen\":") + (opened ? "true" : "false")));
    EXPECT_TRUE(has(bodyOf(answer), "\"box\":null,"));
    EXPECT_TRUE(has(bodyOf(answer), std::string("\"window\":{\"inputCom\":\"") + c.typed +
                                        "\",\"setCom\":" + (opened ? "false" : "true") +
                                        ",\"stopCom\":" + (opened ? "true" : "false") + "}"));
    EXPECT_EQ(h.link.isOpen(), opened);
  }
}

TEST(LinkRoutes, RefusedWhileTheButtonCouldNotBePressed) {
  const struct {
    const char* what;
    const char* path;
    bool linkOpen;
    bool aboutUp;
    const char* status;
  } cases[] = {
      {"a name longer than inputCom holds", "/o?COM123", false, false, "400 Bad Request"},
      {"a control character", "/o?CO%0A1", false, false, "400 Bad Request"},
      {"a broken escape", "/o?CO%4", false, false, "400 Bad Request"},
      {"> while the link is open", "/o?COM1", true, false, "409 Conflict"},
      {"> while About is up", "/o?COM1", false, true, "409 Conflict"},
      {"! while the link is closed", "/j", false, false, "409 Conflict"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig h;
    h.os.files[kCom1Path] = "";
    if (c.linkOpen) h.get("/o?COM1");
    h.os.texts[IDC_INPUT_COM] = "COM7";
    const std::size_t boxes = h.os.boxes.size();
    std::string answer;
    if (c.aboutUp) {
      h.os.onMessageBox = [&](const FakeOs::Box&) { answer = h.get(c.path); };
      dispatchWindow1(h.program, ServerHarness::kWindow, os::kWmCommand, 40000, 0);
    } else {
      answer = h.get(c.path);
    }
    EXPECT_EQ(statusOf(answer), std::string("HTTP/1.1 ") + c.status);
    EXPECT_TRUE(has(bodyOf(answer), "{\"refused\":\""));
    EXPECT_EQ(h.os.texts[IDC_INPUT_COM], "COM7");
    EXPECT_EQ(h.os.boxes.size(), boxes + (c.aboutUp ? 1 : 0));
    EXPECT_EQ(h.link.isOpen(), c.linkOpen);
  }
}

// "!" closes the link also inside a step's box, and the rest of the move writes nothing.
TEST(LinkRoutes, CloseActsInsideAMove) {
  Rig h;
  h.os.files[kCom1Path] = "";
  h.get("/o?COM1");
  h.os.onMessageBox = [&](const FakeOs::Box&) {
    if (h.os.boxes.size() == 3) {
      const std::string answer = h.get("/j");
      EXPECT_TRUE(has(bodyOf(answer), "\"linkOpen\":false,"));
      EXPECT_TRUE(has(bodyOf(answer), "\"setCom\":true,\"stopCom\":false}"));
    }
  };
  h.get("/s?e=1&X4&Y0&");
  EXPECT_EQ(h.os.written(kCom1Path), "B");  // the second step's box was box 3
  EXPECT_FALSE(h.link.isOpen());
}

// Each window route changes the machine: from a page of another site it is refused (403) and
// touches nothing, no box closed, no lease, no link.
TEST(WindowRoutes, FromAnotherSiteTouchNothing) {
  const std::string crossSite =
      " HTTP/1.1\r\nHost: 127.0.0.1\r\nSec-Fetch-Site: cross-site\r\n\r\n";
  Rig h;
  h.os.files[kCom1Path] = "";
  std::vector<std::string> answers;
  h.os.onMessageBox = [&](const FakeOs::Box&) {
    answers.push_back(h.request("GET /k?1" + crossSite));
    answers.push_back(h.request("GET /g?1" + crossSite));
  };
  h.get("/s?e=1&X1&Y0&");
  answers.push_back(h.request("GET /o?COM1" + crossSite));
  h.get("/o?COM1");
  h.os.onMessageBox = nullptr;
  h.get("/g?1");
  answers.push_back(h.request("GET /n" + crossSite));
  answers.push_back(h.request("GET /j" + crossSite));
  for (const std::string& answer : answers) EXPECT_EQ(statusOf(answer), "HTTP/1.1 403 Forbidden");
  EXPECT_EQ(h.os.boxes[0].oks, 0);
  EXPECT_TRUE(h.link.isOpen());
  EXPECT_TRUE(holding(h.program.boxes.hold, h.os.now));
}

}  // namespace
