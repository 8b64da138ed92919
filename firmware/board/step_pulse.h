// One step on one driver: direction, set-up time, step high, step low, each at least as long as
// board_config.h says, and no sooner after the previous step than STEP_INTERVAL_US.
#ifndef STEP_PULSE_H
#define STEP_PULSE_H

#include <stdint.h>

void step_pulse(uint8_t code);

#endif
