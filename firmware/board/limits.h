// The limit switches: a step toward a closed switch is refused, the LED stays on until that axis
// steps away again; the other axis is not affected.
#ifndef LIMITS_H
#define LIMITS_H

#include <stdint.h>

// True when the step may be made.
uint8_t limits_allow(uint8_t code);

#endif
