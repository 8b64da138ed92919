#include "server/outbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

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
  EXPECT_EQ(s.outbox.page, nullptr);  // the page's bytes let go of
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
  emptyOutbox(s.outbox);
  EXPECT_FALSE(stalled(s.outbox, late + kStallDropMs));
  EXPECT_EQ(s.outbox.page, nullptr);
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
    EXPECT_EQ(s.outbox.page, nullptr);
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
    ASSERT_TRUE(fillOutboxWith(s.outbox, 0, [](std::string& into) { into = kPrefix; }));
    EXPECT_EQ(sendFromOutbox(s.os, kSocket, s.outbox, 0), SendProgress::Done);
    EXPECT_EQ(s.client().sent, kPrefix);
    EXPECT_FALSE(fillOutboxWith(s.outbox, 0, [](std::string&) {}));
    EXPECT_TRUE(s.outbox.empty());
  }
  {  // a send error ends the answer and releases its memory
    Sending s;
    ASSERT_TRUE(fillOutbox(s.os, s.copies, s.page, nullptr, 0, s.outbox, 0));
    s.client().closed = true;
    EXPECT_EQ(sendFromOutbox(s.os, kSocket, s.outbox, 0), SendProgress::Failed);
    EXPECT_TRUE(s.outbox.empty());
    EXPECT_EQ(s.outbox.page, nullptr);
  }
}

constexpr std::uint64_t kSecond = 10000000;  // the file clock's units: 100 ns

// A page whose copy is kept: written at 100 s, first read at 103 s.
void settle(Sending& s, const std::string& page) {
  s.os.clock = 100 * kSecond;
  s.os.rewrite("C:\\s", page);
  s.os.clock = 103 * kSecond;
}

bool readAgain(const FakeOs& os, std::size_t from) {
  return std::any_of(os.log.begin() + static_cast<long>(from), os.log.end(),
                     [](const std::string& call) { return call.rfind("ReadFile", 0) == 0; });
}

// Answers from a page's copy send its bytes, not a copy of them. When the file changes while one
// of them is still going out, the next answer reads the file afresh, and the one in flight goes
// on from the old copy, whole; the old copy lives until its last answer is out.
TEST(Outbox, TheCopyOutlivesTheAnswersThatSendFromItWhileTheFileChanges) {
  Sending s;
  const std::string before = std::string(3000, 'o') + "old", after = std::string(3000, 'n') + "new";
  settle(s, before);
  constexpr SocketHandle kOther = 8, kNext = 9;
  s.os.sockets[kOther];
  s.os.sockets[kNext];
  Outbox other, next;
  ASSERT_TRUE(fillOutbox(s.os, s.copies, s.page, nullptr, 0, s.outbox, 0));  // read, kept
  std::size_t from = s.os.log.size();
  ASSERT_TRUE(fillOutbox(s.os, s.copies, s.page, nullptr, 0, other, 0));
  EXPECT_FALSE(readAgain(s.os, from));
  EXPECT_EQ(other.page, s.outbox.page);  // the same bytes, shared
  s.client().sendRoom = 1000;
  ASSERT_EQ(sendFromOutbox(s.os, kSocket, s.outbox, 0), SendProgress::Pending);
  const std::weak_ptr<const PageBlock> oldCopy = s.outbox.page;

  s.os.clock += kSecond;
  s.os.rewrite("C:\\s", after);
  from = s.os.log.size();
  ASSERT_TRUE(fillOutbox(s.os, s.copies, s.page, nullptr, 0, next, 0));
  EXPECT_TRUE(readAgain(s.os, from));
  EXPECT_EQ(sendFromOutbox(s.os, kNext, next, 0), SendProgress::Done);
  EXPECT_EQ(s.os.sockets.at(kNext).sent, after);

  s.client().sendRoom = -1;
  EXPECT_EQ(sendFromOutbox(s.os, kSocket, s.outbox, 0), SendProgress::Done);
  EXPECT_EQ(s.client().sent, before);
  EXPECT_FALSE(oldCopy.expired());  // `other` still sends from it
  EXPECT_EQ(sendFromOutbox(s.os, kOther, other, 0), SendProgress::Done);
  EXPECT_EQ(s.os.sockets.at(kOther).sent, before);
  EXPECT_TRUE(oldCopy.expired());
}

// The program's own answers are written into the outbox's own buffer, whose memory stays: once it
// has held the largest of them, further answers allocate nothing.
TEST(Outbox, ItsOwnBufferIsReusedWithoutGrowing) {
  Sending s;
  const std::string answer(300, 'q');
  ASSERT_TRUE(fillOutboxWith(s.outbox, 0, [&answer](std::string& into) { into = answer; }));
  const char* buffer = s.outbox.own.data();
  const std::size_t capacity = s.outbox.own.capacity();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(sendFromOutbox(s.os, kSocket, s.outbox, 0), SendProgress::Done);
    EXPECT_TRUE(s.outbox.empty());
    EXPECT_EQ(s.outbox.own.capacity(), capacity);  // emptied, its memory kept
    ASSERT_TRUE(fillOutboxWith(s.outbox, 0, [&answer](std::string& into) {
      into.assign(answer.begin(), answer.end() - 1);
    }));
    EXPECT_EQ(s.outbox.own.data(), buffer);
    EXPECT_EQ(s.outbox.own.capacity(), capacity);
  }
  EXPECT_EQ(s.client().sent, answer + std::string(299, 'q') + std::string(299, 'q'));
}

}  // namespace
