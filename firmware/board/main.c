// The machine's end of the serial link: one step per byte, 'B' X up, 'A' X down, 'D' Y up,
// 'C' Y down; every other byte ignored and counted.
#include <avr/interrupt.h>
#include <avr/sleep.h>

#include "clock.h"
#include "counts.h"
#include "drivers.h"
#include "limits.h"
#include "pins.h"
#include "serial_rx.h"
#include "step_pulse.h"
#include "step_queue.h"

int main(void) {
  pins_init();
  clock_init();
  serial_rx_init();
  // Idle sleep (SM2:0 = 0; avr-libc's set_sleep_mode trips -Wconversion): the UART and Timer1
  // keep running and wake the CPU.
  SMCR = 0;
  sei();
  for (;;) {
    uint8_t code;
    if (step_queue_pop(&code)) {
      if (limits_allow(code)) {
        drivers_before_step();
        step_pulse(code);
        drivers_after_step();
        board_counts.made[code]++;
      } else {
        board_counts.refused[code]++;
      }
      continue;
    }
    drivers_idle();
    // Sleep only if no byte came in since the check: interrupts stay off until the instruction
    // after sei, so a byte arriving now wakes the CPU instead of waiting for the next one.
    cli();
    if (step_queue_empty()) {
      sleep_enable();
      sei();
      sleep_cpu();
      sleep_disable();
    }
    sei();
  }
}
