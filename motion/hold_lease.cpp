#include "motion/hold_lease.h"

void renewHold(HoldLease& lease, std::uint32_t now) {
  lease.held = true;
  lease.renewedAt = now;
}

void releaseHold(HoldLease& lease) {
  lease.held = false;
}

bool holding(const HoldLease& lease, std::uint32_t now) {
  return lease.held && now - lease.renewedAt < kHoldLeaseMs;
}
