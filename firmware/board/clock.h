// A free-running time base: Timer1 at F_CPU / 64, 4 us per tick at 16 MHz, widened to 32 bits
// by its overflow interrupt (about 4.8 hours before the count wraps).
#ifndef CLOCK_H
#define CLOCK_H

#include <stdint.h>

#include "board_config.h"

#define CLOCK_TICK_US (64UL * 1000000UL / F_CPU)

// Ticks that span at least `us`: one more than the rounded-up quotient, since the first tick of
// a wait may be nearly over when the wait starts.
#define CLOCK_TICKS_AT_LEAST(us) (((us) + CLOCK_TICK_US - 1) / CLOCK_TICK_US + 1)

void clock_init(void);
uint32_t clock_now(void);

#endif
