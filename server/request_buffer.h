// The bytes of one connection's request as its receive delivered them, and how many there are.
// Each connection holds its own, so a request received while another one's move runs never
// touches that one's bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// One receive takes at most this many bytes; requests are not reassembled.
constexpr std::size_t kRequestBufferSize = 1024;

struct RequestBuffer {
  std::uint8_t bytes[kRequestBufferSize] = {};  // the receive writes from byte 0; no terminator
  std::size_t count = 0;                        // bytes the receive delivered
};

// Byte `position` of the request, or -1 past its count.
inline int requestByte(const RequestBuffer& request, std::size_t position) {
  return position < request.count ? request.bytes[position] : -1;
}
