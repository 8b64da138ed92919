#include "step_queue.h"

#include "board_config.h"

#if STEP_QUEUE_SIZE < 2 || STEP_QUEUE_SIZE > 256 || (STEP_QUEUE_SIZE & (STEP_QUEUE_SIZE - 1))
#error "STEP_QUEUE_SIZE must be a power of two from 2 to 256"
#endif

#define MASK (STEP_QUEUE_SIZE - 1)

static uint8_t slots[STEP_QUEUE_SIZE];
// Single-byte indices: each is written by one side only and read atomically by the other.
static volatile uint8_t head;  // next slot to fill, written by the producer
static volatile uint8_t tail;  // next slot to take, written by the consumer

uint8_t step_queue_push(uint8_t code) {
  uint8_t next = (uint8_t)((head + 1) & MASK);
  if (next == tail) return 0;
  slots[head] = code;
  head = next;
  return 1;
}

uint8_t step_queue_pop(uint8_t* code) {
  uint8_t at = tail;
  if (at == head) return 0;
  *code = slots[at];
  tail = (uint8_t)((at + 1) & MASK);
  return 1;
}

uint8_t step_queue_empty(void) {
  return head == tail;
}
