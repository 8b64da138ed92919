// Received step codes waiting for their pulse: one producer (the receive interrupt), one consumer
// (the main loop), so neither needs to block the other.
#ifndef STEP_QUEUE_H
#define STEP_QUEUE_H

#include <stdint.h>

// False when the queue is full: the code is not stored.
uint8_t step_queue_push(uint8_t code);
// False when the queue is empty.
uint8_t step_queue_pop(uint8_t* code);
uint8_t step_queue_empty(void);

#endif
