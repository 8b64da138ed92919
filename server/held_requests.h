// Motion requests that arrived while a move was stepping, waiting their turn in arrival order.
#pragma once

#include <array>
#include <cstddef>

#include "server/request_buffer.h"

constexpr std::size_t kMaxHeldRequests = 16;

class HeldRequests {
 public:
  // Keeps a copy of the request (bytes, count, connection); false when kMaxHeldRequests wait.
  bool push(const RequestBuffer& request);
  // Takes the oldest held request into `into`; false when none waits.
  bool pop(RequestBuffer& into);
  // How many wait: the state answer reports it.
  std::size_t size() const { return count_; }

 private:
  std::array<RequestBuffer, kMaxHeldRequests> ring_{};
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};
