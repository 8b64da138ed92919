/*
 * Checks when requestReadWhole may say that a request has arrived completely, with nothing left to
 * read. The table feeds it heads with and without an end, an announced body or extra bytes. The
 * second test changes the count on one unchanged buffer, to show that the count decides what
 * belongs to the request.
 */
#include "server/request_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

RequestBuffer received(const std::string& bytes) {
  RequestBuffer request;
  // Longer input is cut to the buffer's size, so the copy stays in bounds and such a row arrives
  // as a full buffer.
  const std::size_t count = std::min(bytes.size(), kRequestBufferSize);
  std::memcpy(request.bytes, bytes.data(), count);
  request.count = count;
  return request;
}

TEST(RequestReadWhole, OnlyAHeadThatEndsTheBytesAndAnnouncesNoBody) {
  // The last row fits exactly: 19 bytes before the filler and 4 after it make the 23 subtracted
  // from the size. It is still not whole, although its head ends properly, so a completely filled
  // buffer counts as unfinished.
  const struct {
    const char* what;
    std::string bytes;
    bool whole;
  } requests[] = {
      {"a browser's GET", "GET / HTTP/1.1\r\nHost: cnc\r\nAccept: */*\r\n\r\n", true},
      {"no header at all", "GET /x HTTP/1.0\r\n\r\n", true},
      {"Content-Length 0", "POST /c HTTP/1.1\r\ncontent-length:  0 \r\n\r\n", true},
      {"a head not ended", "GET / HTTP/1.1\r\nHost: cnc\r\n", false},
      {"a request line cut short", "GET /s?e=1&p=0&X3", false},
      {"a body announced", "POST /c HTTP/1.1\r\nContent-Length: 5\r\n\r\n", false},
      {"a body announced, in lower case", "POST /c HTTP/1.1\r\ncontent-length:5\r\n\r\n", false},
      {"a body announced and sent", "POST /c HTTP/1.1\r\nContent-Length: 2\r\n\r\nab", false},
      {"a chunked body", "POST /c HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", false},
      {"a second request behind the first", "GET / HTTP/1.1\r\n\r\nGET /c HTTP/1.1\r\n\r\n", false},
      {"only line feeds", "GET / HTTP/1.1\nHost: cnc\n\n", false},
      {"a full buffer", "GET / HTTP/1.1\r\nCookie: " + std::string(1000, 'k') + "\r\n\r\n", false},
      {"a head that ends exactly at the buffer's size",
       "GET / HTTP/1.1\r\nX: " + std::string(kRequestBufferSize - 23, 'k') + "\r\n\r\n", false},
  };
  for (const auto& row : requests) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(requestReadWhole(received(row.bytes)), row.whole);
  }
}

// Bytes behind the count, left by a longer earlier request, are no part of this one.
TEST(RequestReadWhole, ReadsNothingPastTheCount) {
  RequestBuffer request = received("GET / HTTP/1.1\r\n\r\nContent-Length: 9\r\n\r\n");
  // The count becomes 18, just behind the empty line. If the Content-Length behind it were read,
  // the request would seem to announce a body.
  request.count = std::strlen("GET / HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(requestReadWhole(request));
  request.count -= 2;  // the same bytes, the empty line not received yet
  EXPECT_FALSE(requestReadWhole(request));
}

}  // namespace
