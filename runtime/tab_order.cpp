#include "runtime/tab_order.h"

int nextTabStop(const TabCandidate* controls, std::size_t count, int from, bool backwards) {
  const int n = static_cast<int>(count);
  if (n == 0) return -1;
  // Start one step before the first candidate so that the loop's first step lands on it.
  int at = (from < 0 || from >= n) ? (backwards ? 0 : n - 1) : from;
  for (int step = 0; step < n; ++step) {
    at = backwards ? (at + n - 1) % n : (at + 1) % n;
    const TabCandidate& c = controls[at];
    if (c.tabStop && c.visible && c.enabled) return at;
  }
  return -1;
}
