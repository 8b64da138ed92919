// The latest received request: its bytes, how many there are, and the connection they came from.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os.h"

// One receive takes at most this many bytes; requests are not reassembled.
constexpr std::size_t kRequestBufferSize = 1024;

struct RequestBuffer {
  std::uint8_t bytes[kRequestBufferSize] = {};  // a receive writes from byte 0; no terminator
  std::size_t count = 0;                        // bytes of the latest receive that delivered any
  SocketHandle socket = os::kInvalidSocket;     // the connection those bytes came from
};

// Byte `position` of the request, or -1 past its count: bytes an earlier, longer request left
// behind are no part of this one.
inline int requestByte(const RequestBuffer& request, std::size_t position) {
  return position < request.count ? request.bytes[position] : -1;
}
