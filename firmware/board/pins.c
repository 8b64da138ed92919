#include "pins.h"

void pins_init(void) {
  // Levels first, then directions, so no output glitches to the other level on the way.
  X_STEP_PORT &= (uint8_t)~_BV(X_STEP_BIT);
  Y_STEP_PORT &= (uint8_t)~_BV(Y_STEP_BIT);
  X_DIR_PORT &= (uint8_t)~_BV(X_DIR_BIT);
  Y_DIR_PORT &= (uint8_t)~_BV(Y_DIR_BIT);
  pins_enable_drivers(1);
  pins_led(0);
  X_LIMIT_PORT |= _BV(X_LIMIT_BIT);  // input with pull-up
  Y_LIMIT_PORT |= _BV(Y_LIMIT_BIT);
  X_STEP_DDR |= _BV(X_STEP_BIT);
  Y_STEP_DDR |= _BV(Y_STEP_BIT);
  X_DIR_DDR |= _BV(X_DIR_BIT);
  Y_DIR_DDR |= _BV(Y_DIR_BIT);
  ENABLE_DDR |= _BV(ENABLE_BIT);
  LED_DDR |= _BV(LED_BIT);
}
