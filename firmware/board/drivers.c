/*
 * Keeps the last step's time and the released state between the main loop's calls; with a release
 * time of 0 all three calls are empty.
 */
#include "drivers.h"

#include <stdint.h>

#include "board_config.h"

#if DRIVER_IDLE_RELEASE_MS > 0
#include <util/delay.h>

#include "clock.h"
#include "pins.h"

static uint8_t released;
static uint32_t last_step;

void drivers_before_step(void) {
  if (!released) return;
  pins_enable_drivers(1);
  released = 0;
  _delay_us(DRIVER_WAKE_US);
}

void drivers_after_step(void) {
  last_step = clock_now();
}

void drivers_idle(void) {
  if (released) return;
  /* Unsigned subtraction keeps the elapsed time right across a wrap of the tick count. */
  if (clock_now() - last_step < CLOCK_TICKS_AT_LEAST(DRIVER_IDLE_RELEASE_MS * 1000UL)) return;
  pins_enable_drivers(0);
  released = 1;
}
#else
void drivers_before_step(void) {}
void drivers_after_step(void) {}
void drivers_idle(void) {}
#endif
