#include "serial_rx.h"

#include <avr/interrupt.h>
#include <avr/io.h>

#include "board_config.h"
#include "counts.h"
#include "step_queue.h"
#include "steps.h"

#define BAUD BOARD_BAUD
// 115200 from 16 MHz is 2.1 % fast (U2X, UBRR 16), well inside what a UART receiver takes.
#define BAUD_TOL 3
#include <util/setbaud.h>

void serial_rx_init(void) {
  // Speed mode before the divider: the hardware does not mind the order, but simavr works out
  // its frame time when the divider is written.
#if USE_2X
  UCSR0A = _BV(U2X0);
#else
  UCSR0A = 0;
#endif
  UBRR0H = UBRRH_VALUE;
  UBRR0L = UBRRL_VALUE;
  UCSR0C = _BV(UCSZ01) | _BV(UCSZ00);  // 8 data bits, no parity, 1 stop bit
  UCSR0B = _BV(RXCIE0) | _BV(RXEN0);   // receive only: the PC never reads an answer
}

// One byte per interrupt, well inside a frame even at 1 Mbaud: the hardware holds only two.
ISR(USART_RX_vect) {
  uint8_t status = UCSR0A;  // must be read before UDR0, which moves the next frame in
  uint8_t byte = UDR0;
  if (status & _BV(DOR0)) board_counts.lost++;  // a frame before this one never reached UDR0
  if (status & _BV(FE0)) {
    board_counts.garbled++;
    return;
  }
  uint8_t code = step_code_of_byte(byte);
  if (code == STEP_NONE)
    board_counts.unknown++;
  else if (!step_queue_push(code))
    board_counts.lost++;
}
