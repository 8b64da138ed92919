#include "limits.h"

#include "board_config.h"
#include "pins.h"
#include "steps.h"

static uint8_t blocked;  // bit per axis: a step toward its switch was refused, none away since

static uint8_t toward_switch(uint8_t axis, uint8_t up) {
  return up == (axis == AXIS_X ? X_LIMIT_AT_HIGH_END : Y_LIMIT_AT_HIGH_END);
}

uint8_t limits_allow(uint8_t code) {
  uint8_t axis = step_axis(code);
  uint8_t bit = (uint8_t)(1u << axis);
  if (toward_switch(axis, step_is_up(code))) {
    if (!pins_limit_closed(axis)) return 1;
    blocked |= bit;
    pins_led(1);
    return 0;
  }
  blocked &= (uint8_t)~bit;
  pins_led(blocked != 0);
  return 1;
}
