// The board's output and input lines, by what they do rather than by port bit.
#ifndef PINS_H
#define PINS_H

#include <avr/io.h>
#include <stdint.h>

#include "board_config.h"
#include "steps.h"

// All lines to their idle levels: step and direction low, drivers enabled, LED off, limit
// inputs pulled up.
void pins_init(void);

static inline void pins_set_direction(uint8_t axis, uint8_t up) {
  if (axis == AXIS_X) {
    if (up == X_DIR_UP_LEVEL)
      X_DIR_PORT |= _BV(X_DIR_BIT);
    else
      X_DIR_PORT &= (uint8_t)~_BV(X_DIR_BIT);
  } else {
    if (up == Y_DIR_UP_LEVEL)
      Y_DIR_PORT |= _BV(Y_DIR_BIT);
    else
      Y_DIR_PORT &= (uint8_t)~_BV(Y_DIR_BIT);
  }
}

static inline void pins_step_high(uint8_t axis) {
  if (axis == AXIS_X)
    X_STEP_PORT |= _BV(X_STEP_BIT);
  else
    Y_STEP_PORT |= _BV(Y_STEP_BIT);
}

static inline void pins_step_low(uint8_t axis) {
  if (axis == AXIS_X)
    X_STEP_PORT &= (uint8_t)~_BV(X_STEP_BIT);
  else
    Y_STEP_PORT &= (uint8_t)~_BV(Y_STEP_BIT);
}

// Enable is active low on A4988 and DRV8825 carriers.
static inline void pins_enable_drivers(uint8_t on) {
  if (on)
    ENABLE_PORT &= (uint8_t)~_BV(ENABLE_BIT);
  else
    ENABLE_PORT |= _BV(ENABLE_BIT);
}

static inline void pins_led(uint8_t on) {
  if (on)
    LED_PORT |= _BV(LED_BIT);
  else
    LED_PORT &= (uint8_t)~_BV(LED_BIT);
}

// A closed switch pulls its input to ground.
static inline uint8_t pins_limit_closed(uint8_t axis) {
  if (axis == AXIS_X) return !(X_LIMIT_PIN & _BV(X_LIMIT_BIT));
  return !(Y_LIMIT_PIN & _BV(Y_LIMIT_BIT));
}

#endif
