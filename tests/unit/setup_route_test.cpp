// The setup's routes through the whole server: "u" writes one key, "v" reads the store, and the
// state answer carries the store's version.
#include <gtest/gtest.h>

#include <string>

#include "tests/unit/server_harness.h"

namespace {

// Where the program keeps its settings on the fake disk; the tests read the saved file here and
// plant their own before a start.
const std::string kFile = "C:\\Users\\op\\AppData\\Local\\Redo-Velto\\settings.txt";
// The head of a request from the server's own page. It is the default of get(), so a test that is
// not about the sender has its writes accepted.
const std::string kOwnPage = "Host: 127.0.0.1\r\nSec-Fetch-Site: same-origin\r\n";

std::string get(const std::string& target, const std::string& headers = kOwnPage) {
  return "GET " + target + " HTTP/1.1\r\n" + headers + "\r\n";
}

std::string bodyOf(const std::string& answer) {
  const std::size_t end = answer.find("\r\n\r\n");
  return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

std::string statusOf(const std::string& answer) {
  return answer.substr(0, answer.find("\r\n"));
}

// Asks GET /q, not the store itself, so it checks the version a client sees. A missing field gives
// "", which equals no expected number.
std::string versionInState(ServerHarness& h) {
  const std::string body = bodyOf(h.request(get("/q")));
  const std::size_t at = body.find("\"setupVersion\":");
  // The quoted name and its colon are 15 characters, so at + 15 is the first digit; the number
  // runs to the next ',' or '}'.
  return at == std::string::npos ? ""
                                 : body.substr(at + 15, body.find_first_of(",}", at) - at - 15);
}

TEST(SetupRoute, AWriteIsStoredSavedAndSeenByEveryReaderWithANewVersion) {
  ServerHarness h;
  // Chooses page c, so that the check further down can tell that neither setup route chose
  // another.
  h.request(get("/c"));
  EXPECT_EQ(versionInState(h), "0");
  EXPECT_EQ(h.request(get("/v")),
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 39\r\n"
            "Cache-Control: no-store\r\nConnection: close\r\n\r\n"
            "{\"version\":0,\"notice\":\"\",\"entries\":{}}\n");

  const std::string answer = h.request(get("/u?k=workX&v=5010"));
  EXPECT_EQ(statusOf(answer), "HTTP/1.1 200 OK");
  EXPECT_EQ(bodyOf(answer),
            "{\"ok\":true,\"reason\":\"\",\"version\":1,\"notice\":\"\","
            "\"entries\":{\"workX\":\"5010\"}}\n");
  // The length is compared with the body as received, its final line feed included.
  EXPECT_NE(answer.find("\r\nContent-Length: " + std::to_string(bodyOf(answer).size()) + "\r\n"),
            std::string::npos);
  h.request(get("/u?k=dwellUnit&v=ms"));
  EXPECT_EQ(versionInState(h), "2");
  // Entries come out in key order, not in the order written: dwellUnit stands before workX
  // although workX was stored first. The file below has the same order.
  EXPECT_EQ(
      bodyOf(h.request(get("/v"))),
      "{\"version\":2,\"notice\":\"\",\"entries\":{\"dwellUnit\":\"ms\",\"workX\":\"5010\"}}\n");
  EXPECT_EQ(h.os.files.at(kFile),
            "redo-velto settings 1\nversion 2\ndwellUnit=ms\nworkX=5010\nend 2\n");

  // Neither route moves, pauses, nor chooses the page, whatever byte 9 holds.
  h.request(get("/u?k=V&v=1"));
  // In both requests 'V' is byte 9 counted from 0: "GET " takes 0 to 3, "/v?ab" takes 4 to 8. The
  // write of V=1 above also takes the version from 2 to 3.
  h.request(get("/v?abV"));
  EXPECT_EQ(h.server.pagePath.letter(), 'c');
  EXPECT_TRUE(h.os.boxes.empty());
  EXPECT_TRUE(h.os.sleeps.empty());
  EXPECT_EQ(h.state.x, 0u);

  // Removing a key is a change too; writing what is there is none.
  EXPECT_EQ(bodyOf(h.request(get("/u?k=V&v="))).substr(0, 35),
            "{\"ok\":true,\"reason\":\"\",\"version\":4,");
  // V was stored at version 3 and removed at 4, and workX already holds 5010, so this write
  // succeeds and leaves 4. The 35 characters compared end just after the version and its comma.
  EXPECT_EQ(bodyOf(h.request(get("/u?k=workX&v=5010"))).substr(0, 35),
            "{\"ok\":true,\"reason\":\"\",\"version\":4,");
  EXPECT_EQ(versionInState(h), "4");
}

TEST(SetupRoute, AValueIsReadPercentEncodedAsABrowserWritesIt) {
  ServerHarness h;
  // encodeURIComponent('a b&c%"\\=+') and a value of 64 bytes written as 192.
  h.request(get("/u?k=note&v=a%20b%26c%25%22%5C%3d+"));
  // A '+' stays a plus sign and does not become a space, and hex digits are read in either case
  // (%5C and %3d).
  EXPECT_EQ(h.program.setup.store.entries.at("note"), "a b&c%\"\\=+");
  EXPECT_NE(bodyOf(h.request(get("/v"))).find("\"note\":\"a b&c%\\\"\\\\=+\""), std::string::npos);
  std::string encoded;
  for (int i = 0; i < 64; ++i) encoded += "%7E";
  // Key and value are both at their limit. The 64 is counted after decoding, or these 192
  // characters would be refused.
  h.request(get("/u?k=" + std::string(32, 'k') + "&v=" + encoded));
  EXPECT_EQ(h.program.setup.store.entries.at(std::string(32, 'k')), std::string(64, '~'));
}

TEST(SetupRoute, ARefusedWriteSaysWhyAndChangesNothing) {
  const struct {
    const char* name;
    // Escapes are decoded in the value alone: work%58 would decode to the valid key workX, yet it
    // is refused because '%' is outside the key alphabet.
    std::string target;
    const char* status;
    // A broken escape is reported as a badly written request, while one that decodes to a
    // forbidden byte, such as %0A, is reported as a bad value.
    const char* reason;
  } kRefused[] = {
      {"no key", "/u", "400 Bad Request", "a setting is written as /u?k=KEY&v=VALUE"},
      {"no value", "/u?k=workX", "400 Bad Request", "a setting is written as /u?k=KEY&v=VALUE"},
      {"another name", "/u?key=workX&v=1", "400 Bad Request",
       "a setting is written as /u?k=KEY&v=VALUE"},
      {"a third part", "/u?k=workX&v=1&w=2", "400 Bad Request",
       "a setting is written as /u?k=KEY&v=VALUE"},
      {"a cut escape", "/u?k=workX&v=1%4", "400 Bad Request",
       "a setting is written as /u?k=KEY&v=VALUE"},
      {"no hex escape", "/u?k=workX&v=%zz", "400 Bad Request",
       "a setting is written as /u?k=KEY&v=VALUE"},
      {"an empty key", "/u?k=&v=1", "400 Bad Request",
       "a key is 1 to 32 letters, digits, '.', '_' or '-'"},
      {"an encoded key", "/u?k=work%58&v=1", "400 Bad Request",
       "a key is 1 to 32 letters, digits, '.', '_' or '-'"},
      {"a key of 33 bytes", "/u?k=" + std::string(33, 'k') + "&v=1", "400 Bad Request",
       "a key is 1 to 32 letters, digits, '.', '_' or '-'"},
      {"a line feed in the value", "/u?k=workX&v=1%0A2", "400 Bad Request",
       "a value is at most 64 printable ASCII characters"},
      {"a value of 65 bytes", "/u?k=workX&v=" + std::string(65, '1'), "400 Bad Request",
       "a value is at most 64 printable ASCII characters"},
      {"UTF-8 in the value", "/u?k=workX&v=%C3%A9", "400 Bad Request",
       "a value is at most 64 printable ASCII characters"},
  };
  for (const auto& row : kRefused) {
    SCOPED_TRACE(row.name);
    // A fresh server for each row, brought to version 1 by one good write, so that no row depends
    // on another and a change to workX, the file or the version would show.
    ServerHarness h;
    h.request(get("/u?k=workX&v=5010"));
    const std::string file = h.os.files.at(kFile);
    const std::string answer = h.request(get(row.target));
    EXPECT_EQ(statusOf(answer), std::string("HTTP/1.1 ") + row.status);
    EXPECT_EQ(bodyOf(answer),
              std::string("{\"ok\":false,\"reason\":\"") + row.reason +
                  "\",\"version\":1,\"notice\":\"\",\"entries\":{\"workX\":\"5010\"}}\n");
    EXPECT_EQ(h.os.files.at(kFile), file);
    EXPECT_EQ(versionInState(h), "1");
  }
}

TEST(SetupRoute, AFullStoreAndAFailedSaveAreRefusedWithTheirReason) {
  ServerHarness h;
  // Fills the store to its limit with k0, k1 and so on; each write also adds one to the version.
  for (std::size_t i = 0; i < kSetupEntriesMax; ++i) {
    ASSERT_EQ(statusOf(h.request(get("/u?k=k" + std::to_string(i) + "&v=1"))), "HTTP/1.1 200 OK");
  }
  // The request itself is well formed, so the status is 409 and not the 400 of a request that
  // cannot be read.
  const std::string full = h.request(get("/u?k=one.more&v=1"));
  EXPECT_EQ(statusOf(full), "HTTP/1.1 409 Conflict");
  EXPECT_NE(bodyOf(full).find("\"reason\":\"the store holds 64 keys already; remove one first\""),
            std::string::npos);

  h.os.deviceRefuses = true;  // the disk takes no byte
  // k0 exists already, so the full store does not refuse this change and the write gets as far as
  // the save.
  const std::string notSaved = h.request(get("/u?k=k0&v=2"));
  EXPECT_EQ(statusOf(notSaved), "HTTP/1.1 500 Internal Server Error");
  EXPECT_NE(bodyOf(notSaved).find("\"reason\":\"the settings file could not be written; nothing "
                                  "was changed\""),
            std::string::npos);
  // A failed save must leave memory as it was too, or readers would see a value that the next
  // start does not load.
  EXPECT_EQ(h.program.setup.store.entries.at("k0"), "1");
  EXPECT_EQ(versionInState(h), std::to_string(kSetupEntriesMax));
}

// A write from another site, or naming a host DNS rebinding can forge, is answered 403 and
// changes nothing; the store is read whatever the head but for such a host.
TEST(SetupRoute, AWriteFromAnotherSiteIsRefusedTheStoreIsReadUnderAnyOwnHost) {
  ServerHarness h;
  h.request(get("/u?k=workX&v=5010"));
  const std::string crossSite = "Host: 127.0.0.1\r\nSec-Fetch-Site: cross-site\r\n";
  // connect and event are called apart here, in place of request(), to keep the socket and check
  // that it was closed after the 403.
  const SocketHandle refused = h.connect(get("/u?k=workX&v=0", crossSite));
  h.event(refused, os::kFdRead);
  EXPECT_EQ(statusOf(h.client(refused).sent), "HTTP/1.1 403 Forbidden");
  EXPECT_TRUE(h.client(refused).closed);
  EXPECT_EQ(statusOf(h.request(get("/u?k=workX&v=0", "Host: evil.example\r\n"))),
            "HTTP/1.1 403 Forbidden");
  EXPECT_EQ(h.program.setup.store.entries.at("workX"), "5010");
  // The same cross-site head that refused the write does not refuse a read, since its Host is
  // still the server's own.
  EXPECT_NE(bodyOf(h.request(get("/v", crossSite))).find("\"workX\":\"5010\""), std::string::npos);
  const std::string rebound = h.request(get("/v", "Host: rebind.attacker.example\r\n"));
  EXPECT_EQ(statusOf(rebound), "HTTP/1.1 403 Forbidden");
  // The refusal must not carry the store's content in its body either.
  EXPECT_EQ(rebound.find("workX"), std::string::npos);
  // A program that is no browser may write, as it may move.
  EXPECT_EQ(statusOf(h.request("GET /u?k=workX&v=1 HTTP/1.1\r\n\r\n")), "HTTP/1.1 200 OK");
}

TEST(SetupRoute, AWriteNestedInAMoveIsAnsweredAtOnceAndTheMoveGoesOn) {
  ServerHarness h;
  // A move of three steps along X. Each step shows a box, and the write arrives while the second
  // one is up.
  const SocketHandle move = h.connect(get("/s?e=1&X3&Y0&"));
  std::string nested;
  h.os.onMessageBox = [&](const FakeOs::Box&) {
    if (h.os.boxes.size() != 2) return;
    const SocketHandle write = h.connect(get("/u?k=workX&v=2"));
    h.event(write, os::kFdRead);
    // Copied inside the box, before the move has ended: had the write been kept waiting, nested
    // would be empty and the status check would fail.
    nested = h.client(write).sent;
  };
  h.event(move, os::kFdRead);
  EXPECT_EQ(statusOf(nested), "HTTP/1.1 200 OK");
  EXPECT_EQ(h.program.setup.store.entries.at("workX"), "2");
  // One 'B' for each of the three steps: the nested write neither dropped nor repeated one.
  EXPECT_EQ(h.os.stepLetters(), "BBB");
  EXPECT_EQ(h.client(move).sent, ServerHarness::kPageS);
}

TEST(SetupRoute, TheProgramLoadsTheSavedSetupAtStartAndReportsADamagedFile) {
  {
    ServerHarness first;
    first.request(get("/u?k=workX&v=5010"));
    ServerHarness next;  // a new start on the same disk
    next.os.files[kFile] = first.os.files.at(kFile);
    next.os.directories = first.os.directories;
    // The constructor has already sent a WM_CREATE, when the disk held no settings. This second
    // one is the start that finds the file, so it has to come after the copy.
    dispatchWindow1(next.program, ServerHarness::kWindow, os::kWmCreate, 0, 0);
    EXPECT_EQ(bodyOf(next.request(get("/v"))),
              "{\"version\":1,\"notice\":\"\",\"entries\":{\"workX\":\"5010\"}}\n");
    EXPECT_EQ(versionInState(next), "1");
  }
  ServerHarness damaged;
  // Cut off in the middle of an entry and without its "end" line, as a partly written file would
  // be.
  damaged.os.files[kFile] = "redo-velto settings 1\nversion 3\nwor";
  dispatchWindow1(damaged.program, ServerHarness::kWindow, os::kWmCreate, 0, 0);
  const std::string body = bodyOf(damaged.request(get("/v")));
  // JSON doubles each backslash of the path, and the C++ literal doubles them again, hence four
  // for one.
  EXPECT_EQ(body,
            "{\"version\":0,\"notice\":\"At start the settings file C:\\\\Users\\\\op\\\\AppData"
            "\\\\Local\\\\Redo-Velto\\\\settings.txt was damaged: it is kept as C:\\\\Users\\\\op"
            "\\\\AppData\\\\Local\\\\Redo-Velto\\\\settings.txt.damaged, and the program started "
            "from the defaults.\",\"entries\":{}}\n");

  // A file another program holds open at the start is kept: each write is refused with 409.
  ServerHarness held;
  held.os.files[kFile] = "redo-velto settings 1\nversion 3\nworkX=7\nend 1\n";
  held.os.heldFiles.insert(kFile);
  dispatchWindow1(held.program, ServerHarness::kWindow, os::kWmCreate, 0, 0);
  // Released before the write, so the 409 can only come from the failed read at the start, not
  // from the file being held now.
  held.os.heldFiles.clear();
  const std::string refused = held.request(get("/u?k=workX&v=5010"));
  EXPECT_EQ(statusOf(refused), "HTTP/1.1 409 Conflict");
  EXPECT_NE(bodyOf(refused).find("\"ok\":false,\"reason\":\"the setup file could not be read; "
                                 "nothing was changed\""),
            std::string::npos);
  // Had the write gone through, a store that began empty would have replaced the saved workX=7.
  EXPECT_EQ(held.os.files.at(kFile), "redo-velto settings 1\nversion 3\nworkX=7\nend 1\n");
  EXPECT_EQ(versionInState(held), "0");
}

}  // namespace
