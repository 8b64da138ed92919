#include "server/held_requests.h"

bool HeldRequests::push(const RequestBuffer& request) {
  if (count_ == kMaxHeldRequests) return false;
  ring_[(first_ + count_) % kMaxHeldRequests] = request;
  ++count_;
  return true;
}

bool HeldRequests::pop(RequestBuffer& into) {
  if (count_ == 0) return false;
  into = ring_[first_];
  first_ = (first_ + 1) % kMaxHeldRequests;
  --count_;
  return true;
}
