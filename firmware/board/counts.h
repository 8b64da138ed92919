// What the board has done since power-up, for a debugger or the simulator to read.
#ifndef COUNTS_H
#define COUNTS_H

#include <stdint.h>

#include "steps.h"

struct board_counts {
  uint32_t made[STEP_CODES];     // steps pulsed, per step code
  uint32_t refused[STEP_CODES];  // steps toward a closed limit switch, not made
  uint32_t unknown;              // bytes other than the four step bytes, ignored
  uint32_t lost;                 // bytes dropped: the step queue was full or the UART overran
  uint32_t garbled;              // frames with a framing error, ignored
};

// Written by the receive interrupt (unknown, lost, garbled) and the main loop (made, refused);
// each field by one of them only.
extern volatile struct board_counts board_counts;

#endif
