/*
 * A fixed ring that refuses a new entry when full instead of overwriting the oldest.
 */
#include "server/held_requests.h"

bool HeldRequests::push(SocketHandle socket) {
  if (count_ == kMaxHeldRequests) return false;
  // With first_ 14 and count_ 3, this is slot 1.
  ring_[(first_ + count_) % kMaxHeldRequests] = socket;
  ++count_;
  return true;
}

bool HeldRequests::pop(SocketHandle& socket) {
  if (count_ == 0) return false;
  socket = ring_[first_];
  first_ = (first_ + 1) % kMaxHeldRequests;
  --count_;
  return true;
}
