// The tab walk: which control takes the focus on Tab, Shift+Tab or an arrow key on a button.
#pragma once

#include <cstddef>

// A control's present state as far as the focus is concerned.
struct TabCandidate {
  bool tabStop;
  bool visible;
  bool enabled;
};

// Index of the control after (backwards: before) `from` in `controls`, which are in tab order,
// that is a tab stop, visible and enabled; the walk wraps at either end. `from` may be -1 (no
// control has the focus): the walk then starts at the first control (backwards: the last).
// Returns -1 when no control can take the focus; may return `from` itself when it is the only one.
int nextTabStop(const TabCandidate* controls, std::size_t count, int from, bool backwards);
