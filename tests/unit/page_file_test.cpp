#include "server/page_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/socket_io.h"
#include "tests/unit/fake_os.h"

namespace {

// A connected socket of the fake network, as the server holds one after its accept.
struct Connected {
  FakeOs os;
  SocketHandle socket = 7;
  PagePath pagePath;
  Connected() { os.sockets[socket]; }
  FakeOs::Socket& client() { return os.sockets.at(socket); }
  std::vector<std::string> logFrom(std::size_t first) const {
    return std::vector<std::string>(os.log.begin() + static_cast<long>(first), os.log.end());
  }
};

TEST(PageFile, ReadsTheFileExclusivelyAndReleasesBlockAndFile) {
  Connected c;
  c.os.files["C:\\s"] = "0123456789";
  {
    const PageFile page(c.os, c.pagePath);
    EXPECT_EQ(std::string(static_cast<const char*>(page.bytes()), page.size()), "0123456789");
    EXPECT_EQ(c.os.openFileHandles(), 1);
    EXPECT_EQ(c.os.liveBlocks(), 1);
  }
  const FakeOs::Opened& opened = c.os.opens.at(0);
  EXPECT_EQ(opened.path, "C:\\s");
  EXPECT_EQ(opened.access, os::kGenericRead);
  EXPECT_EQ(opened.shareMode, 0u);
  EXPECT_EQ(opened.creation, os::kOpenExisting);
  EXPECT_EQ(opened.flags, 0u);
  EXPECT_EQ(c.logFrom(0), (std::vector<std::string>{
                              "CreateFile C:\\s", "GetFileSize", "GlobalAlloc 64 10", "GlobalLock",
                              "ReadFile 10", "GlobalUnlock", "GlobalFree", "CloseHandle"}));
  EXPECT_EQ(c.os.openFileHandles(), 0);
  EXPECT_EQ(c.os.liveBlocks(), 0);
}

TEST(PageFile, MissingHeldAndEmptyFilesReadAsNoBytesAndLeaveNothingOpen) {
  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant);
    Connected c;
    if (variant == 1) {
      c.os.files["C:\\s"] = "held";
      c.os.heldFiles.insert("C:\\s");
    }
    if (variant == 2) c.os.files["C:\\s"] = "";
    {
      const PageFile page(c.os, c.pagePath);
      EXPECT_EQ(page.size(), 0u);
    }
    EXPECT_EQ(c.os.openFileHandles(), 0);
    EXPECT_EQ(c.os.liveBlocks(), 0);
  }
}

TEST(PageFile, HoldsOnlyTheBytesTheReadDelivered) {
  Connected c;
  c.os.files["C:\\s"] = "0123456789";
  c.os.readLimit = 4;  // the file was cut short between its size and its read
  const PageFile page(c.os, c.pagePath);
  EXPECT_EQ(std::string(static_cast<const char*>(page.bytes()), page.size()), "0123");
}

// What the server sends of a page.
std::string sendPage(Connected& c, SendBudget& budget) {
  const PageFile page(c.os, c.pagePath);
  sendAll(c.os, c.socket, page.bytes(), page.size(), budget);
  return c.client().sent;
}

TEST(SendAll, FinishesSendsTheSocketTookInPart) {
  const std::string page(5000, 'p');
  {
    Connected c;  // every send takes 700 bytes
    c.os.files["C:\\s"] = page;
    c.client().sendLimit = 700;
    SendBudget budget;
    EXPECT_EQ(sendPage(c, budget), page);
  }
  {
    Connected c;  // the socket is full at first, then takes everything
    c.os.files["C:\\s"] = page;
    c.client().sendLimit = 0;
    c.client().writableWaits = 1;
    SendBudget budget;
    EXPECT_EQ(sendPage(c, budget), page);
  }
}

// A client that reads 1000 bytes a wait: 100 ms a wait gets the whole page, 1000 ms a wait gets
// what fits in the answer's waiting time, and one that reads nothing gets its first 1000 bytes
// only. None waits longer than kSendWaitMs in all.
TEST(SendAll, WaitsForASlowClientAtMostTheSendWaitInAll) {
  const std::string page(10000, 'p');
  const struct {
    int roomPerWait;
    std::uint32_t msPerWait;
    std::size_t received;
    std::uint32_t elapsedMs;
  } clients[] = {
      {1000, 100, 10000, 9 * 100},
      {1000, 1000, 4000, kSendWaitMs},
      {0, 0, 1000, kSendWaitMs},
  };
  for (const auto& slow : clients) {
    SCOPED_TRACE(slow.msPerWait);
    Connected c;
    c.os.files["C:\\s"] = page;
    c.client().sendRoom = 1000;
    c.client().roomPerWait = slow.roomPerWait;
    c.client().msPerWait = slow.msPerWait;
    SendBudget budget;
    EXPECT_EQ(sendPage(c, budget), page.substr(0, slow.received));
    EXPECT_EQ(c.os.now, slow.elapsedMs);
  }
}

TEST(ShutDownAndReadOff, ReadsOffWhatTheClientStillSendsBeforeClosing) {
  Connected c;
  c.client().incoming = std::string(3000, 'h');  // the rest of a long request
  EXPECT_EQ(shutDownAndReadOff(c.os, c.socket), ConnectionEnd::Closed);
  EXPECT_EQ(c.client().incoming, "");
  EXPECT_TRUE(c.client().shutDown);
  EXPECT_TRUE(c.client().closed);
  EXPECT_EQ(c.os.log.front(), "shutdown 7 1");
  EXPECT_EQ(c.os.log.back(), "closesocket 7");
}

TEST(ShutDownAndReadOff, ClosesAtTheClientsCloseAnErrorOrTheDrainBound) {
  {
    Connected c;  // the client closes its side: no waiting at all
    c.client().peerClosed = true;
    EXPECT_EQ(shutDownAndReadOff(c.os, c.socket), ConnectionEnd::Closed);
    EXPECT_EQ(c.logFrom(0), (std::vector<std::string>{"shutdown 7 1", "recv 7", "closesocket 7"}));
  }
  {
    Connected c;  // a reset
    c.client().closesOnShutdown = false;
    c.client().recvError = 10054;
    EXPECT_EQ(shutDownAndReadOff(c.os, c.socket), ConnectionEnd::Closed);
    EXPECT_TRUE(c.client().closed);
  }
  {
    Connected c;  // a client that never stops sending: one event reads no more than the bound
    c.client().incoming = std::string(kDrainMaxBytes * 2, 'u');
    EXPECT_EQ(shutDownAndReadOff(c.os, c.socket), ConnectionEnd::Closed);
    EXPECT_EQ(c.client().incoming.size(), kDrainMaxBytes);
    EXPECT_TRUE(c.client().closed);
  }
}

// A client that stays after its answer is not waited for: the connection is left open, read off
// on each later event, and closed once the client closes too.
TEST(ShutDownAndReadOff, LeavesAClientThatStaysToDrainWithoutWaiting) {
  Connected c;
  c.client().closesOnShutdown = false;
  EXPECT_EQ(shutDownAndReadOff(c.os, c.socket), ConnectionEnd::Draining);
  EXPECT_EQ(c.logFrom(0), (std::vector<std::string>{"shutdown 7 1", "recv 7"}));
  EXPECT_FALSE(c.client().closed);
  EXPECT_EQ(c.os.now, 0u);

  c.client().incoming = std::string(700, 'b');  // more of its request comes late
  EXPECT_EQ(readOff(c.os, c.socket), ConnectionEnd::Draining);
  EXPECT_EQ(c.client().incoming, "");
  EXPECT_FALSE(c.client().closed);

  c.client().peerClosed = true;
  EXPECT_EQ(readOff(c.os, c.socket), ConnectionEnd::Closed);
  EXPECT_TRUE(c.client().closed);
  EXPECT_EQ(c.os.log.back(), "closesocket 7");
}

}  // namespace
