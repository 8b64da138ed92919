// The drivers' shared enable: on from power-up; with DRIVER_IDLE_RELEASE_MS set, off after that
// long without a step and on again, DRIVER_WAKE_US ahead, for the next one.
#ifndef DRIVERS_H
#define DRIVERS_H

void drivers_before_step(void);
void drivers_after_step(void);
// Called while no step is waiting.
void drivers_idle(void);

#endif
