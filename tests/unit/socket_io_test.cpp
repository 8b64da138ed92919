#include "server/socket_io.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/unit/fake_os.h"

namespace {

// A connected socket of the fake network, as the server holds one after its accept.
struct Connected {
  FakeOs os;
  SocketHandle socket = 7;
  Connected() { os.sockets[socket]; }
  FakeOs::Socket& client() { return os.sockets.at(socket); }
  std::vector<std::string> logFrom(std::size_t first) const {
    return std::vector<std::string>(os.log.begin() + static_cast<long>(first), os.log.end());
  }
};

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
