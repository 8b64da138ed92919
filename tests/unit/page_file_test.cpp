#include "server/page_file.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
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
  PageCopies copies;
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
    const PageFile page(c.os, c.copies, c.pagePath);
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
  EXPECT_EQ(c.logFrom(0),
            (std::vector<std::string>{"CreateFile C:\\s", "PathStamp C:\\s", "GetFileSize",
                                      "FileTimes", "GlobalAlloc 64 10", "GlobalLock", "ReadFile 10",
                                      "GlobalUnlock", "GlobalFree", "CloseHandle"}));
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
      const PageFile page(c.os, c.copies, c.pagePath);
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
  const PageFile page(c.os, c.copies, c.pagePath);
  EXPECT_EQ(std::string(static_cast<const char*>(page.bytes()), page.size()), "0123");
}

// --- The page's copy ---------------------------------------------------------------------------

constexpr std::uint64_t kSecond = 10000000;  // the clock's units: 100 ns

// One answer's page: its bytes, and whether they were read from the file (else: the copy).
struct Served {
  std::string bytes;
  bool read = false;
  bool operator==(const Served& other) const { return bytes == other.bytes && read == other.read; }
};
void PrintTo(const Served& served, std::ostream* out) {
  *out << '"' << served.bytes << (served.read ? "\" read" : "\" from the copy");
}

Served serveOnce(Connected& c) {
  const std::size_t first = c.os.log.size();
  Served served;
  {
    const PageFile page(c.os, c.copies, c.pagePath);
    served.bytes.assign(static_cast<const char*>(page.bytes()), page.size());
  }
  for (const std::string& line : c.logFrom(first)) {
    if (line.rfind("ReadFile", 0) == 0) served.read = true;
  }
  EXPECT_EQ(c.os.openFileHandles(), 0);
  EXPECT_EQ(c.os.liveBlocks(), 0);
  return served;
}

// A page written at 100 s, served at 103 s (read, and kept) and again (from the copy).
void keepCopy(Connected& c, const std::string& page) {
  c.os.clock = 100 * kSecond;
  c.os.rewrite("C:\\s", page);
  c.os.clock = 103 * kSecond;
  const Served first = serveOnce(c);
  EXPECT_TRUE(first.read);
  EXPECT_EQ(first.bytes, page);
  const Served second = serveOnce(c);
  EXPECT_FALSE(second.read);
  EXPECT_EQ(second.bytes, page);
}

// From the copy, an answer costs the exclusive open, a stamp of the path and the close: no size,
// no block, no read.
TEST(PageCopy, ASettledPageIsServedFromItsCopyAfterTheExclusiveOpen) {
  Connected c;
  keepCopy(c, "settled page");
  const std::size_t first = c.os.log.size();
  EXPECT_EQ(serveOnce(c).bytes, "settled page");
  EXPECT_EQ(c.logFrom(first),
            (std::vector<std::string>{"CreateFile C:\\s", "PathStamp C:\\s", "CloseHandle"}));
  EXPECT_EQ(c.os.opens.back().shareMode, 0u);

  c.pagePath.choose('a');  // each page has a copy of its own
  c.os.rewrite("C:\\a", "page a");
  c.os.clock += 3 * kSecond;
  EXPECT_TRUE(serveOnce(c).read);
  EXPECT_FALSE(serveOnce(c).read);
  c.pagePath.choose('s');
  EXPECT_EQ(serveOnce(c), (Served{"settled page", false}));
}

// Whatever another program does to a page once its copy is kept, the next answer is the file's
// content then, or nothing where the file cannot be opened for the program alone.
TEST(PageCopy, EveryChangeToTheFileIsServedAtTheNextAnswer) {
  const std::string v1 = "page one", v2 = "page two";  // the same size
  const struct {
    const char* change;
    std::function<void(FakeOs&)> make;
    std::string served;
  } changes[] = {
      {"a same-size rewrite that puts the old last-write time back",
       [&](FakeOs& os) {
         os.rewrite("C:\\s", v2);
         os.setLastWrite("C:\\s", 100 * kSecond);
       },
       v2},
      {"a same-size file with the old last-write time renamed over it",
       [&](FakeOs& os) {
         os.rewrite("C:\\s.new", v2);
         os.setLastWrite("C:\\s.new", 100 * kSecond);
         os.renameOver("C:\\s.new", "C:\\s");
       },
       v2},
      {"a same-size rewrite after the clock was set back past the copy's times",
       [&](FakeOs& os) {
         os.clock = 50 * kSecond;
         os.rewrite("C:\\s", v2);
       },
       v2},
      {"deleted", [](FakeOs& os) { os.files.erase("C:\\s"); }, ""},
      {"held by another program", [](FakeOs& os) { os.heldFiles.insert("C:\\s"); }, ""},
  };
  for (const auto& row : changes) {
    SCOPED_TRACE(row.change);
    Connected c;
    keepCopy(c, v1);
    c.os.clock += kSecond;
    row.make(c.os);
    EXPECT_EQ(serveOnce(c).bytes, row.served);
  }
}

// On a file system that keeps times to 2 s, two rewrites within that tick leave one stamp: a
// page read that soon after its write is not kept, so the second rewrite is served too.
TEST(PageCopy, TwoRewritesWithinOneTickOfTheFileTimesAreBothServed) {
  Connected c;
  c.os.timeGranularity = 2 * kSecond;
  c.os.clock = 100 * kSecond;
  c.os.rewrite("C:\\s", "first");
  c.os.clock = 101 * kSecond;
  EXPECT_EQ(serveOnce(c), (Served{"first", true}));
  c.os.clock = 101 * kSecond + kSecond / 2;
  c.os.rewrite("C:\\s", "other");  // recorded at 100 s again
  EXPECT_EQ(serveOnce(c), (Served{"other", true}));
  c.os.clock = 102 * kSecond + kSecond / 2;  // 2.5 s past the recorded times: settled
  EXPECT_EQ(serveOnce(c), (Served{"other", true}));
  EXPECT_EQ(serveOnce(c), (Served{"other", false}));
  c.os.rewrite("C:\\s", "third");  // recorded at 102 s: another stamp
  EXPECT_EQ(serveOnce(c), (Served{"third", true}));
}

// Reads that cannot prove their bytes are the file's settled content keep no copy: the next
// answer reads again.
TEST(PageCopy, NoCopyIsKeptOfAReadThatCannotProveItself) {
  const struct {
    const char* why;
    std::size_t size;
    std::function<void(FakeOs&)> arrange;
  } reads[] = {
      {"times after the clock (it was set back since the write)", 10,
       [](FakeOs& os) { os.clock = 40 * kSecond; }},
      {"the read delivered less than the size", 10, [](FakeOs& os) { os.readLimit = 4; }},
      {"larger than a copy may be", kPageCopyMaxBytes + 1, [](FakeOs&) {}},
  };
  for (const auto& row : reads) {
    SCOPED_TRACE(row.why);
    Connected c;
    c.os.clock = 100 * kSecond;
    c.os.rewrite("C:\\s", std::string(row.size, 'p'));
    c.os.clock = 103 * kSecond;
    row.arrange(c.os);
    EXPECT_TRUE(serveOnce(c).read);
    c.os.readLimit = 0xFFFFFFFFu;
    EXPECT_TRUE(serveOnce(c).read);
  }
  Connected c;  // the largest page that may be copied is
  keepCopy(c, std::string(kPageCopyMaxBytes, 'p'));
}

// What the server sends of a page.
std::string sendPage(Connected& c, SendBudget& budget) {
  const PageFile page(c.os, c.copies, c.pagePath);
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
