#include "step_pulse.h"

#include "board_config.h"
#include "clock.h"
#include "pins.h"
#include "steps.h"

// The delays are whole cycles on top of the port writes themselves, and an interrupt in between
// only lengthens them: each phase lasts at least its figure.
#define DIR_SETUP_CYCLES NS_TO_CYCLES(DIR_SETUP_NS)
#define STEP_HIGH_CYCLES NS_TO_CYCLES(STEP_HIGH_NS)
#define STEP_LOW_CYCLES NS_TO_CYCLES(STEP_LOW_NS)

#if STEP_INTERVAL_US > 0
// Taken just after the rising edge, so the time between two edges is never less than the time
// between their stamps.
static uint32_t last_rise;
static uint8_t stepped;

static void wait_interval(void) {
  if (!stepped) return;
  while (clock_now() - last_rise < CLOCK_TICKS_AT_LEAST(STEP_INTERVAL_US)) {
  }
}

static void stamp_rise(void) {
  last_rise = clock_now();
  stepped = 1;
}
#endif

void step_pulse(uint8_t code) {
  uint8_t axis = step_axis(code);
  pins_set_direction(axis, step_is_up(code));
  __builtin_avr_delay_cycles(DIR_SETUP_CYCLES);
#if STEP_INTERVAL_US > 0
  wait_interval();
#endif
  pins_step_high(axis);
#if STEP_INTERVAL_US > 0
  stamp_rise();  // part of the high time
#endif
  __builtin_avr_delay_cycles(STEP_HIGH_CYCLES);
  pins_step_low(axis);
  __builtin_avr_delay_cycles(STEP_LOW_CYCLES);
}
