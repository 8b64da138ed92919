// An answer on its way out: the bytes of one connection's answer, sent as its socket takes them.
// The window's thread never waits on a client; what the socket does not take yet goes out on
// its later FD_WRITE events, and a client that takes nothing for kStallDropMs is dropped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os.h"
#include "server/page_file.h"
#include "server/page_path.h"

// A connection whose client has taken no byte of its answer for this long is dropped with an
// abortive close (a reset), so that the client cannot take a cut answer for a whole one: ms.
constexpr std::uint32_t kStallDropMs = 10000;

// One connection's answer: a block of global memory holding the bytes to send, and how far the
// sending has got. At most one per connection.
struct Outbox {
  MemoryHandle block = 0;     // 0: no answer held
  std::uint32_t size = 0;     // bytes of the answer
  std::uint32_t sent = 0;     // bytes the socket has taken so far
  std::uint32_t movedAt = 0;  // tickCount() of the last bytes taken, or of the fill: ms

  bool empty() const { return block == 0; }
};

enum class SendProgress {
  Done,     // every byte is out; the block is released
  Pending,  // the socket would block: the rest goes on its next FD_WRITE
  Failed,   // the socket refused with an error; the block is released
};

// Fills `outbox` with the answer: `prefix` (`prefixSize` bytes, may be 0), then the bytes of
// the page file PagePath names (PageFile: opened exclusively, its bytes from the copy in `copies`
// or as far as a read delivers them, never zero filler). The file is closed again before the
// first send, so a slow client never keeps it from the next request.
// False, the outbox left empty, when there is nothing to send (no prefix, and the page file
// missing, held by another program or empty) or no memory: the connection then ends with no
// answer. `now` is the answer's start, ms.
bool fillOutbox(Os& os, PageCopies& copies, const PagePath& pagePath, const char* prefix,
                std::uint32_t prefixSize, Outbox& outbox, std::uint32_t now);

// Fills `outbox` with a copy of the `size` bytes at `bytes`. False, the outbox left empty, for no
// bytes or no memory.
bool fillOutboxWith(Os& os, const void* bytes, std::uint32_t size, Outbox& outbox,
                    std::uint32_t now);

// Sends what the socket takes of the rest of the answer, without waiting.
SendProgress sendFromOutbox(Os& os, SocketHandle socket, Outbox& outbox, std::uint32_t now);

// Whether the client has taken nothing for kStallDropMs up to `now`.
bool stalled(const Outbox& outbox, std::uint32_t now);

// Releases the answer's memory; nothing for an empty outbox.
void emptyOutbox(Os& os, Outbox& outbox);
