// The board's pin map and timings: the one place to change for another shield or driver.
// Every value may also be set at build time (-DNAME=value), which is how the simulator's test
// images are made.
#ifndef BOARD_CONFIG_H
#define BOARD_CONFIG_H

#ifndef F_CPU
#define F_CPU 16000000UL  // Uno and Nano crystal
#endif

// The link: 8 data bits, no parity, 1 stop bit. 9600 is what a COM port runs at when nothing
// has set its rate.
#ifndef BOARD_BAUD
#define BOARD_BAUD 9600UL
#endif

// Pins, as port register, data direction register and bit. Defaults: the common CNC shield
// (X step D2, Y step D3, X dir D5, Y dir D6, enable D8, limits D9 and D10, LED D13).
#define X_STEP_PORT PORTD
#define X_STEP_DDR DDRD
#define X_STEP_BIT 2
#define Y_STEP_PORT PORTD
#define Y_STEP_DDR DDRD
#define Y_STEP_BIT 3
#define X_DIR_PORT PORTD
#define X_DIR_DDR DDRD
#define X_DIR_BIT 5
#define Y_DIR_PORT PORTD
#define Y_DIR_DDR DDRD
#define Y_DIR_BIT 6
#define ENABLE_PORT PORTB  // shared by both drivers, active low
#define ENABLE_DDR DDRB
#define ENABLE_BIT 0
#define LED_PORT PORTB  // on while a step toward a closed limit is outstanding
#define LED_DDR DDRB
#define LED_BIT 5
#define X_LIMIT_PIN PINB  // pulled up: open switch reads high, closed reads low
#define X_LIMIT_PORT PORTB
#define X_LIMIT_BIT 1
#define Y_LIMIT_PIN PINB
#define Y_LIMIT_PORT PORTB
#define Y_LIMIT_BIT 2

// The direction pin's level for a step up ('B' on X, 'D' on Y). Set 0 for an axis wired the
// other way round instead of swapping motor wires.
#ifndef X_DIR_UP_LEVEL
#define X_DIR_UP_LEVEL 1
#endif
#ifndef Y_DIR_UP_LEVEL
#define Y_DIR_UP_LEVEL 1
#endif

// Which end of its axis each limit switch sits at: 0 at the low end (home, steps down run into
// it), 1 at the high end.
#ifndef X_LIMIT_AT_HIGH_END
#define X_LIMIT_AT_HIGH_END 0
#endif
#ifndef Y_LIMIT_AT_HIGH_END
#define Y_LIMIT_AT_HIGH_END 0
#endif

// Driver timings in nanoseconds. DRV8825: direction set-up 650 ns, step high and low at least
// 1.9 us each; A4988: 200 ns and 1 us. The defaults suit both.
#ifndef DIR_SETUP_NS
#define DIR_SETUP_NS 650UL
#endif
#ifndef STEP_HIGH_NS
#define STEP_HIGH_NS 2000UL
#endif
#ifndef STEP_LOW_NS
#define STEP_LOW_NS 2000UL
#endif

// The shortest time from one step's rising edge to the next, in microseconds. 0: as fast as the
// bytes come, the program's step delay paces the machine.
#ifndef STEP_INTERVAL_US
#define STEP_INTERVAL_US 0UL
#endif

// Milliseconds without a step after which the drivers are released (enable high, no holding
// torque); 0 keeps them enabled for good. Checked every 262 ms, so a release comes up to that
// much later. A released driver gets DRIVER_WAKE_US after enable before its next step.
#ifndef DRIVER_IDLE_RELEASE_MS
#define DRIVER_IDLE_RELEASE_MS 0UL
#endif
#ifndef DRIVER_WAKE_US
#define DRIVER_WAKE_US 1000UL
#endif

// Received steps waiting for their pulse: a power of two up to 256, one slot kept free.
#ifndef STEP_QUEUE_SIZE
#define STEP_QUEUE_SIZE 256
#endif

// Whole CPU cycles for at least `ns` nanoseconds.
#define NS_TO_CYCLES(ns) (((ns) * (F_CPU / 1000000UL) + 999UL) / 1000UL)

#endif
