// The link from the PC: the UART receiving 8N1 at BOARD_BAUD, every byte taken by its interrupt
// into the step queue.
#ifndef SERIAL_RX_H
#define SERIAL_RX_H

void serial_rx_init(void);

#endif
