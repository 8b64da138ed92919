#include "server/outbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/unit/fake_os.h"

namespace {

constexpr SocketHandle kSocket = 7;
const char kPrefix[] = "HTTP/1.1 200 OK\r\n\r\ngata";

struct Sending {
  FakeOs os;
  PagePath page;  // "C:\s"
  PageCopies copies;
  Outbox outbox;
  std::string file = std::string(5000, 'p') + "end";

  Sending() {
    os.files["C:\\s"] = file;
    os.sockets[kSocket];
  }
  FakeOs::Socket& client() { return os.sockets.at(kSocket); }
  bool waited() const {
    return std::any_of(os.log.begin(), os.log.end(),
                       [](const std::string& call) { return call.rfind("wait", 0) == 0; });
  }
};

TEST(Outbox, SendsAsTheSocketTakesAndNeverWaits) {
  Sending s;
  ASSERT_TRUE(fillOutbox(s.os, s.copies, s.page, kPrefix, sizeof kPrefix - 1, s.outbox, 100));
  EXPECT_EQ(s.os.openFileHandles(), 0);  // the file is read at once and closed

  s.client().sendLimit = 0;  // takes nothing
  EXPECT_EQ(sendFromOutbox(s.os, kSocket, s.outbox, 200), SendProgress::Pending);
  EXPECT_EQ(s.outbox.sent, 0u);
  EXPECT_EQ(s.outbox.movedAt, 100u);

  s.client().sendLimit = -1;
  s.client().sendRoom = 1000;  // takes a little, then would block
  EXPECT_EQ(sendFromOutbox(s.os, kSocket, s.outbox, 300), SendProgress::Pending);
  EXPECT_EQ(s.outbox.sent, 1000u);
  EXPECT_EQ(s.outbox.movedAt, 300u);

  s.client().sendRoom = -1;  // takes all
  EXPECT_EQ(sendFromOutbox(s.os, kSocket, s.outbox, 400), SendProgress::Done);
  EXPECT_EQ(s.client().sent, std::string(kPrefix) + s.file);
  EXPECT_TRUE(s.outbox.empty());
  EXPECT_EQ(s.os.liveBlocks(), 0);
  EXPECT_FALSE(s.waited());
}

TEST(Outbox, AClientThatTakesNothingForTenSecondsHasStalled) {
  Sending s;
  ASSERT_TRUE(fillOutbox(s.os, s.copies, s.page, nullptr, 0, s.outbox, 1000));
  s.client().sendLimit = 0;
  EXPECT_EQ(sendFromOutbox(s.os, kSocket, s.outbox, 5000), SendProgress::Pending);
  EXPECT_FALSE(stalled(s.outbox, 1000 + kStallDropMs - 1));
  EXPECT_TRUE(stalled(s.outbox, 1000 + kStallDropMs));

  // Any byte taken starts the ten seconds again, across the wrap of the tick count.
  s.client().sendLimit = 1;
  s.client().sendRoom = 1;
  const std::uint32_t late = 0xFFFFFF00u;
  EXPECT_EQ(sendFromOutbox(s.os, kSocket, s.outbox, late), SendProgress::Pending);
  EXPECT_FALSE(stalled(s.outbox, late + kStallDropMs - 1));
  EXPECT_TRUE(stalled(s.outbox, late + kStallDropMs));
  emptyOutbox(s.os, s.outbox);
  EXPECT_FALSE(stalled(s.outbox, late + kStallDropMs));
  EXPECT_EQ(s.os.liveBlocks(), 0);
}

TEST(Outbox, WhatTheAnswerHolds) {
  {  // the prefix alone when the page file is missing, as the "x" answer was
    Sending s;
    s.os.files.erase("C:\\s");
    ASSERT_TRUE(fillOutbox(s.os, s.copies, s.page, kPrefix, sizeof kPrefix - 1, s.outbox, 0));
    EXPECT_EQ(sendFromOutbox(s.os, kSocket, s.outbox, 0), SendProgress::Done);
    EXPECT_EQ(s.client().sent, kPrefix);
  }
  {  // no prefix and no page: nothing to send
    Sending s;
    s.os.files["C:\\s"] = "";
    EXPECT_FALSE(fillOutbox(s.os, s.copies, s.page, nullptr, 0, s.outbox, 0));
    EXPECT_TRUE(s.outbox.empty());
    EXPECT_EQ(s.os.liveBlocks(), 0);
    EXPECT_EQ(s.os.openFileHandles(), 0);
  }
  {  // a read cut short sends the bytes it delivered, no zero filler
    Sending s;
    s.os.readLimit = 10;
    ASSERT_TRUE(fillOutbox(s.os, s.copies, s.page, nullptr, 0, s.outbox, 0));
    EXPECT_EQ(sendFromOutbox(s.os, kSocket, s.outbox, 0), SendProgress::Done);
    EXPECT_EQ(s.client().sent, s.file.substr(0, 10));
  }
  {  // bytes of its own, as the state answer is
    Sending s;
    ASSERT_TRUE(fillOutboxWith(s.os, kPrefix, sizeof kPrefix - 1, s.outbox, 0));
    EXPECT_EQ(sendFromOutbox(s.os, kSocket, s.outbox, 0), SendProgress::Done);
    EXPECT_EQ(s.client().sent, kPrefix);
    EXPECT_FALSE(fillOutboxWith(s.os, kPrefix, 0, s.outbox, 0));
    EXPECT_EQ(s.os.liveBlocks(), 0);
  }
  {  // a send error ends the answer and releases its memory
    Sending s;
    ASSERT_TRUE(fillOutbox(s.os, s.copies, s.page, nullptr, 0, s.outbox, 0));
    s.client().closed = true;
    EXPECT_EQ(sendFromOutbox(s.os, kSocket, s.outbox, 0), SendProgress::Failed);
    EXPECT_TRUE(s.outbox.empty());
    EXPECT_EQ(s.os.liveBlocks(), 0);
  }
}

}  // namespace
