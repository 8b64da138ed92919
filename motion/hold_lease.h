// Hold to run: a dead man's lease. While a client keeps renewing it, the program closes step
// boxes by itself; the moment it is released, or left unrenewed for kHoldLeaseMs, it does not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// How long one renewal keeps the lease alive: ms. The panel renews it several times within this,
// so a late renewal on a busy machine at worst holds the next box up; a panel that is gone (its
// tab closed, its network lost) stops the steps within this time.
constexpr std::uint32_t kHoldLeaseMs = 400;

// A hold's token: a client names each hold (one press of Hold to run) by a fresh random number,
// its renewals and its release carrying it. 0 names none.
using HoldToken = std::uint32_t;

// How many tokens the lease remembers. The panel draws each hold's token at random from 2^32 - 1,
// so a fresh token is taken for a remembered one with a chance of at most 1024 in 2^32 per press
// (then refused: the operator presses again). A spent token is forgotten only after 1024 others
// have been named more recently, and every refused renewal names it again, so a tab that keeps
// renewing a released hold keeps it remembered.
constexpr std::size_t kHoldTokensRemembered = 1024;

struct HoldLease {
  bool held = false;            // renewed and not released since
  std::uint32_t renewedAt = 0;  // tick count of the last renewal: ms
  // The tokens named in this run, least recently named first. `spent` marks a token that may
  // never hold again: it was released, or its hold began before a release. Each renewal and
  // release goes on a connection of its own, so a renewal sent before a release can arrive after
  // it, and a stale tab may go on renewing a hold another tab's release ended.
  struct Named {
    HoldToken token;
    bool spent;
  };
  std::vector<Named> named;
};

// How a renewal was taken.
enum class Renewal {
  Renewed,  // the lease is alive until now + kHoldLeaseMs
  Unnamed,  // no token: nothing renewed
  Spent,    // the token was released, or its hold began before a release: nothing renewed
};

// A renewal at `now` (the tick count, ms) for the hold `token`. A token not named before begins a
// hold of its own.
Renewal renewHold(HoldLease& lease, std::uint32_t now, HoldToken token);

// Ends the lease at once and spends every hold that began before it, whatever its token, and
// `token` itself (0: none, or the release named none).
void releaseHold(HoldLease& lease, HoldToken token = 0);

// Whether the lease is alive at `now`. The tick count wraps; a lease is judged by the time passed.
bool holding(const HoldLease& lease, std::uint32_t now);
