#include "clock.h"

#include <avr/interrupt.h>
#include <avr/io.h>
#include <util/atomic.h>

static volatile uint16_t overflows;

ISR(TIMER1_OVF_vect) {
  overflows++;
}

void clock_init(void) {
  TCCR1A = 0;
  TCCR1B = _BV(CS11) | _BV(CS10);  // normal mode, clock / 64
  TIMSK1 = _BV(TOIE1);
}

uint32_t clock_now(void) {
  uint16_t high, low;
  ATOMIC_BLOCK(ATOMIC_RESTORESTATE) {
    high = overflows;
    low = TCNT1;
    // An overflow after interrupts went off is still pending: count it if the low half has
    // already wrapped past it.
    if ((TIFR1 & _BV(TOV1)) && low < 0x8000) high++;
  }
  return ((uint32_t)high << 16) | low;
}
