// What each byte from the PC means: one step of one axis in one direction.
#ifndef STEPS_H
#define STEPS_H

#include <stdint.h>

// The step codes, in the order the counts keep them: axis = code >> 1, down = code & 1.
enum step_code { STEP_X_UP, STEP_X_DOWN, STEP_Y_UP, STEP_Y_DOWN, STEP_CODES, STEP_NONE = 0xff };

enum axis { AXIS_X, AXIS_Y };

static inline uint8_t step_code_of_byte(uint8_t byte) {
  switch (byte) {
    case 'B':
      return STEP_X_UP;
    case 'A':
      return STEP_X_DOWN;
    case 'D':
      return STEP_Y_UP;
    case 'C':
      return STEP_Y_DOWN;
    default:
      return STEP_NONE;
  }
}

static inline uint8_t step_axis(uint8_t code) {
  return code >> 1;
}
static inline uint8_t step_is_up(uint8_t code) {
  return !(code & 1);
}

#endif
