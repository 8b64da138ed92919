// An answer on its way out: the bytes of one connection's answer, sent as its socket takes them.
// The window's thread never waits on a client; what the socket does not take yet goes out on
// its later FD_WRITE events, and a client that takes nothing for kStallDropMs is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/os.h"
#include "server/page_file.h"
#include "server/page_path.h"

// A connection whose client has taken no byte of its answer for this long is dropped with an
// abortive close (a reset), so that the client cannot take a cut answer for a whole one: ms.
constexpr std::uint32_t kStallDropMs = 10000;

// One connection's answer and how far the sending has got. It copies no page: the bytes are a
// fixed prefix (ReadyResponse), then either a page's bytes, held here until the answer is out
// (the page's copy, which every answer from it shares, or what a read delivered), or an answer
// of the program's own making written into `own`, whose memory stays for the next answer.
struct Outbox {
  const char* prefix = nullptr;  // sent first; static bytes
  std::uint32_t prefixSize = 0;
  PageBytes page;             // the page sent after the prefix, or null
  std::string own;            // else this (the state answer); cleared, never released
  std::uint32_t size = 0;     // bytes of the answer in all; 0: no answer held
  std::uint32_t sent = 0;     // bytes the socket has taken so far
  std::uint32_t movedAt = 0;  // tickCount() of the last bytes taken, or of the fill: ms

  bool empty() const { return size == 0; }
};

enum class SendProgress {
  Done,     // every byte is out; the outbox is emptied
  Pending,  // the socket would block: the rest goes on its next FD_WRITE
  Failed,   // the socket refused with an error; the outbox is emptied
};

// Fills `outbox` with the answer: `prefix` (`prefixSize` static bytes, may be 0), then the bytes
// of the page file PagePath names (PageFile: opened exclusively, its bytes from the copy in
// `copies` or as far as a read delivers them, never zero filler). The file is closed again
// before the first send, so a slow client never keeps it from the next request.
// False, the outbox left empty, when there is nothing to send (no prefix, and the page file
// missing, held by another program or empty): the connection then ends with no answer. `now` is
// the answer's start, ms.
bool fillOutbox(Os& os, PageCopies& copies, const PagePath& pagePath, const char* prefix,
                std::uint32_t prefixSize, Outbox& outbox, std::uint32_t now);

// Fills `outbox` with what `write(std::string&)` writes into its own buffer. False, the outbox
// left empty, when it writes nothing.
template <typename Write>
bool fillOutboxWith(Outbox& outbox, std::uint32_t now, Write write);

// Sends what the socket takes of the rest of the answer, without waiting.
SendProgress sendFromOutbox(Os& os, SocketHandle socket, Outbox& outbox, std::uint32_t now);

// Whether the client has taken nothing for kStallDropMs up to `now`.
bool stalled(const Outbox& outbox, std::uint32_t now);

// Lets go of the answer: the page it held (the last holder of a replaced copy frees it); its own
// buffer keeps its memory. Nothing for an empty outbox.
void emptyOutbox(Outbox& outbox);

template <typename Write>
bool fillOutboxWith(Outbox& outbox, std::uint32_t now, Write write) {
  emptyOutbox(outbox);
  write(outbox.own);
  outbox.size = static_cast<std::uint32_t>(outbox.own.size());
  outbox.movedAt = now;
  return !outbox.empty();
}
