// Hold to run: a dead man's lease. While a client keeps renewing it, the program closes step
// boxes by itself; the moment it is released, or left unrenewed for kHoldLeaseMs, it does not.
#pragma once

#include <cstdint>

// How long one renewal keeps the lease alive: ms. The panel renews it several times within this,
// so a late renewal on a busy machine at worst holds the next box up; a panel that is gone (its
// tab closed, its network lost) stops the steps within this time.
constexpr std::uint32_t kHoldLeaseMs = 400;

struct HoldLease {
  bool held = false;            // renewed and not released since
  std::uint32_t renewedAt = 0;  // tick count of the last renewal: ms
};

// A renewal at `now` (the tick count, ms): alive until now + kHoldLeaseMs.
void renewHold(HoldLease& lease, std::uint32_t now);

// Ends the lease at once.
void releaseHold(HoldLease& lease);

// Whether the lease is alive at `now`. The tick count wraps; a lease is judged by the time passed.
bool holding(const HoldLease& lease, std::uint32_t now);
