// Hold to run: a dead man's lease. While a client keeps renewing it, the program closes step
// boxes by itself; the moment it is released, or left unrenewed for kHoldLeaseMs, it does not.
#pragma once

#include <cstdint>

// How long one renewal keeps the lease alive: ms. The panel renews it several times within this,
// so a late renewal on a busy machine at worst holds the next box up; a panel that is gone (its
// tab closed, its network lost) stops the steps within this time.
constexpr std::uint32_t kHoldLeaseMs = 400;

// A hold's token: a client names each hold (one press of Hold to run) by a number of its own, its
// renewals and its release carrying it. 0 names none.
using HoldToken = std::uint32_t;

struct HoldLease {
  bool held = false;            // renewed and not released since
  std::uint32_t renewedAt = 0;  // tick count of the last renewal: ms
  // The token of the latest release. Each renewal and release goes on a connection of its own,
  // so a renewal sent just before its release can arrive after it; carrying that released token,
  // it is turned away and the hold stays ended.
  HoldToken released = 0;
};

// A renewal at `now` (the tick count, ms) for the hold `token`: alive until now + kHoldLeaseMs.
// False, and nothing renewed, when `token` is that of the latest release.
bool renewHold(HoldLease& lease, std::uint32_t now, HoldToken token = 0);

// Ends the lease at once; a `token` other than 0 turns away that hold's late renewals.
void releaseHold(HoldLease& lease, HoldToken token = 0);

// Whether the lease is alive at `now`. The tick count wraps; a lease is judged by the time passed.
bool holding(const HoldLease& lease, std::uint32_t now);
