// The connections whose motion requests arrived while a move was stepping, waiting their turn in
// arrival order. Each request's bytes stay in its own connection.
#pragma once

#include <array>
#include <cstddef>

#include "platform/os.h"

constexpr std::size_t kMaxHeldRequests = 16;

class HeldRequests {
 public:
  // Queues the connection on `socket`; false when kMaxHeldRequests wait.
  bool push(SocketHandle socket);
  // Takes the connection held longest into `socket`; false when none waits.
  bool pop(SocketHandle& socket);
  // How many wait: the state answer reports it.
  std::size_t size() const { return count_; }

 private:
  std::array<SocketHandle, kMaxHeldRequests> ring_{};
  std::size_t first_ = 0;
  std::size_t count_ = 0;
};
