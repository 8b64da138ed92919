#include "motion/hold_lease.h"

#include <algorithm>

namespace {
// The entry of `token`, moved to the end as the one named most recently; a new one, not spent,
// when the token was not remembered. When full, the least recently named live hold is forgotten
// first (its lease has long run out, and forgetting it lets nothing hold that could not), and a
// spent token only when every remembered token is spent.
HoldLease::Named& name(HoldLease& lease, HoldToken token) {
  auto& named = lease.named;
  auto it = std::find_if(named.begin(), named.end(),
                         [token](const HoldLease::Named& n) { return n.token == token; });
  HoldLease::Named entry{token, false};
  if (it != named.end()) {
    entry = *it;
    named.erase(it);
  } else if (named.size() >= kHoldTokensRemembered) {
    auto oldest = std::find_if(named.begin(), named.end(),
                               [](const HoldLease::Named& n) { return !n.spent; });
    named.erase(oldest != named.end() ? oldest : named.begin());
  }
  named.push_back(entry);
  return named.back();
}
}  // namespace

Renewal renewHold(HoldLease& lease, std::uint32_t now, HoldToken token) {
  if (token == 0) return Renewal::Unnamed;
  if (name(lease, token).spent) return Renewal::Spent;
  lease.held = true;
  lease.renewedAt = now;
  return Renewal::Renewed;
}

void releaseHold(HoldLease& lease, HoldToken token) {
  lease.held = false;
  for (HoldLease::Named& n : lease.named) n.spent = true;
  if (token != 0) name(lease, token).spent = true;
}

bool holding(const HoldLease& lease, std::uint32_t now) {
  return lease.held && now - lease.renewedAt < kHoldLeaseMs;
}
