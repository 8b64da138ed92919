// The board in simavr: the firmware's ELF on a simulated ATmega328P at 16 MHz, bytes fed into its
// UART as fast as the UART takes them, every edge of its output lines recorded with its cycle.
#ifndef BOARD_SIM_H
#define BOARD_SIM_H

#include <stddef.h>
#include <stdint.h>

enum sim_line {
  LINE_X_STEP,
  LINE_Y_STEP,
  LINE_X_DIR,
  LINE_Y_DIR,
  LINE_ENABLE,
  LINE_LED,
  SIM_LINES
};

struct sim_edge {
  uint64_t cycle;
  uint8_t line;   // enum sim_line
  uint8_t level;  // the level after the edge
};

// The firmware's struct board_counts, read out of its RAM.
struct sim_counts {
  uint32_t made[4];
  uint32_t refused[4];
  uint32_t unknown;
  uint32_t lost;
  uint32_t garbled;
};

struct sim_board;

typedef void (*sim_edge_hook)(const struct sim_edge* edge, const uint8_t* levels, void* context);

// NULL (with the reason on stderr) when the ELF cannot be loaded or lacks board_counts.
struct sim_board* sim_board_open(const char* elf_path);
void sim_board_close(struct sim_board* board);

uint64_t sim_board_cycle(const struct sim_board* board);
uint32_t sim_board_frequency(const struct sim_board* board);
// Queues bytes for the UART; they go in whenever it says it has room.
void sim_board_send(struct sim_board* board, const uint8_t* bytes, size_t count);
// Bytes queued and not yet taken by the UART.
size_t sim_board_unsent(const struct sim_board* board);
// Cycles at which the first and the last byte went into the UART.
uint64_t sim_board_first_sent(const struct sim_board* board);
uint64_t sim_board_last_sent(const struct sim_board* board);
// Closes (pulls low) or opens a limit switch input; axis 0 is X.
void sim_board_set_limit(struct sim_board* board, int axis, int closed);
// Runs `cycles` cycles; false when the core stopped or crashed.
int sim_board_run(struct sim_board* board, uint64_t cycles);
// Runs until every queued byte has been taken and handled (stepped, refused, counted unknown,
// garbled or lost), then `settle` cycles more; false after `limit` cycles without that.
int sim_board_run_until_handled(struct sim_board* board, uint64_t settle, uint64_t limit);
struct sim_counts sim_board_counts(const struct sim_board* board);
uint32_t sim_counts_handled(const struct sim_counts* counts);

const struct sim_edge* sim_board_edges(const struct sim_board* board, size_t* count);
uint8_t sim_board_level(const struct sim_board* board, enum sim_line line);
// Called on every edge as it happens, after it is recorded.
void sim_board_on_edge(struct sim_board* board, sim_edge_hook hook, void* context);

#endif
