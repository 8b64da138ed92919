#include "motion/hold_lease.h"

bool renewHold(HoldLease& lease, std::uint32_t now, HoldToken token) {
  if (token != 0 && token == lease.released) return false;
  lease.held = true;
  lease.renewedAt = now;
  return true;
}

void releaseHold(HoldLease& lease, HoldToken token) {
  lease.held = false;
  if (token != 0) lease.released = token;
}

bool holding(const HoldLease& lease, std::uint32_t now) {
  return lease.held && now - lease.renewedAt < kHoldLeaseMs;
}
