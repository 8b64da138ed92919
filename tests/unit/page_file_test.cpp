#include "server/page_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "tests/unit/fake_os.h"

namespace {

// The bytes a page file holds, "" for none.
std::string textOf(const PageFile& page) {
  const PageBytes& bytes = page.bytes();
  return bytes ? std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()) : "";
}

// The page C:\s of a fresh program and its copies.
struct Pages {
  FakeOs os;
  PagePath pagePath;
  PageCopies copies;
  std::vector<std::string> logFrom(std::size_t first) const {
    return std::vector<std::string>(os.log.begin() + static_cast<long>(first), os.log.end());
  }
};

TEST(PageFile, ReadsTheFileExclusivelyAndClosesIt) {
  Pages c;
  c.os.files["C:\\s"] = "0123456789";
  {
    const PageFile page(c.os, c.copies, c.pagePath);
    EXPECT_EQ(textOf(page), "0123456789");
    EXPECT_EQ(c.os.openFileHandles(), 1);
  }
  const FakeOs::Opened& opened = c.os.opens.at(0);
  EXPECT_EQ(opened.path, "C:\\s");
  EXPECT_EQ(opened.access, os::kGenericRead);
  EXPECT_EQ(opened.shareMode, 0u);
  EXPECT_EQ(opened.creation, os::kOpenExisting);
  EXPECT_EQ(opened.flags, 0u);
  EXPECT_EQ(c.logFrom(0),
            (std::vector<std::string>{"CreateFile C:\\s", "PathStamp C:\\s", "GetFileSize",
                                      "FileTimes", "GlobalAlloc 0 10", "GlobalLock", "ReadFile 10",
                                      "CloseHandle", "GlobalUnlock", "GlobalFree"}));
  EXPECT_EQ(c.os.liveBlocks(), 0);
  EXPECT_EQ(c.os.openFileHandles(), 0);
}

// Also a page larger than the memory left to read it into: no bytes, no exception.
TEST(PageFile, MissingHeldEmptyAndTooLargeFilesReadAsNoBytesAndLeaveNothingOpen) {
  for (int variant = 0; variant < 4; ++variant) {
    SCOPED_TRACE(variant);
    Pages c;
    if (variant == 1) {
      c.os.files["C:\\s"] = "held";
      c.os.heldFiles.insert("C:\\s");
    }
    if (variant == 2) c.os.files["C:\\s"] = "";
    if (variant == 3) {
      c.os.files["C:\\s"] = "0123456789";
      c.os.allocLimit = 9;
    }
    {
      const PageFile page(c.os, c.copies, c.pagePath);
      EXPECT_EQ(page.size(), 0u);
    }
    EXPECT_EQ(c.os.openFileHandles(), 0);
    EXPECT_EQ(c.os.liveBlocks(), 0);
  }
}

TEST(PageFile, HoldsOnlyTheBytesTheReadDelivered) {
  Pages c;
  c.os.files["C:\\s"] = "0123456789";
  c.os.readLimit = 4;  // the file was cut short between its size and its read
  const PageFile page(c.os, c.copies, c.pagePath);
  EXPECT_EQ(textOf(page), "0123");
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

Served serveOnce(Pages& c) {
  const std::size_t first = c.os.log.size();
  Served served;
  {
    const PageFile page(c.os, c.copies, c.pagePath);
    served.bytes = textOf(page);
  }
  for (const std::string& line : c.logFrom(first)) {
    if (line.rfind("ReadFile", 0) == 0) served.read = true;
  }
  EXPECT_EQ(c.os.openFileHandles(), 0);
  return served;
}

// A page written at 100 s, served at 103 s (read, and kept) and again (from the copy).
void keepCopy(Pages& c, const std::string& page) {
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
  Pages c;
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
    Pages c;
    keepCopy(c, v1);
    c.os.clock += kSecond;
    row.make(c.os);
    EXPECT_EQ(serveOnce(c).bytes, row.served);
  }
}

// On a file system that keeps times to 2 s, two rewrites within that tick leave one stamp: a
// page read that soon after its write is not kept, so the second rewrite is served too.
TEST(PageCopy, TwoRewritesWithinOneTickOfTheFileTimesAreBothServed) {
  Pages c;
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
    Pages c;
    c.os.clock = 100 * kSecond;
    c.os.rewrite("C:\\s", std::string(row.size, 'p'));
    c.os.clock = 103 * kSecond;
    row.arrange(c.os);
    EXPECT_TRUE(serveOnce(c).read);
    c.os.readLimit = 0xFFFFFFFFu;
    EXPECT_TRUE(serveOnce(c).read);
  }
  Pages c;  // the largest page that may be copied is
  keepCopy(c, std::string(kPageCopyMaxBytes, 'p'));
}

// The panel page as the pages build makes it is answered from its copy: were it to outgrow the
// limit, every answer would read it afresh, and nothing else would fail.
TEST(PageCopy, TheBuiltPanelPageIsServedFromItsCopy) {
  std::ifstream built(RV_BUILT_PAGES_DIR "/a", std::ios::binary);
  ASSERT_TRUE(built) << RV_BUILT_PAGES_DIR "/a is missing: the pages build makes it";
  const std::string panel((std::istreambuf_iterator<char>(built)),
                          std::istreambuf_iterator<char>());
  ASSERT_GT(panel.size(), 0u);
  EXPECT_LE(panel.size(), kPageCopyMaxBytes)
      << "the built panel page no longer fits the page copy: raise kPageCopyMaxBytes";
  Pages c;
  keepCopy(c, panel);
}

}  // namespace
