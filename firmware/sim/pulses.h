// The step pulses read back from the recorded edges: which step each one was, and the shortest
// of each timing the drivers depend on.
#ifndef PULSES_H
#define PULSES_H

#include <stddef.h>
#include <stdint.h>

#include "board_sim.h"

#define PULSE_NONE UINT64_MAX  // a minimum with nothing measured

struct pulse_figures {
  uint32_t steps[4];      // per step code: X up, X down, Y up, Y down
  uint64_t dir_setup;     // direction edge to the same axis's next step rising edge
  uint64_t step_high;     // rising to falling edge
  uint64_t step_low;      // falling edge to the same axis's next rising edge
  uint64_t interval;      // rising edge to the next rising edge, either axis
  uint32_t dir_in_pulse;  // direction edges while that axis's step line was high
};

// Fills `codes` (when not NULL, room for every step) with the step code of each rising edge in
// order, and returns their number.
size_t pulses_read(const struct sim_edge* edges, size_t count, uint8_t* codes,
                   struct pulse_figures* figures);

#endif
