// A simulated board on a byte stream: what comes in on stdin goes into the board's UART, each
// step the board makes is printed as it happens, and at the end of input what the board counted.
// Usage: board_relay BOARD.elf < bytes
// Prints "ready", then "step CODE CYCLE" per step (CODE the byte that asks for that step: B, A,
// D or C, read from the direction line at the rising edge), and after end of input
// "counts made B A D C refused B A D C unknown U lost L garbled G" and a "timings" line.
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <unistd.h>

#include "board_sim.h"
#include "pulses.h"

#define SLICE 16000  // cycles simulated between looks at stdin: 1 ms at 16 MHz

static void print_step(const struct sim_edge* edge, const uint8_t* levels, void* context) {
  (void)context;
  if (!edge->level) return;
  if (edge->line == LINE_X_STEP)
    printf("step %c %llu\n", levels[LINE_X_DIR] ? 'B' : 'A', (unsigned long long)edge->cycle);
  else if (edge->line == LINE_Y_STEP)
    printf("step %c %llu\n", levels[LINE_Y_DIR] ? 'D' : 'C', (unsigned long long)edge->cycle);
}

static int busy(const struct sim_board* board, size_t received) {
  struct sim_counts counts = sim_board_counts(board);
  return sim_board_unsent(board) > 0 || sim_counts_handled(&counts) < received;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s BOARD.elf < bytes\n", argv[0]);
    return 2;
  }
  setvbuf(stdout, NULL, _IOLBF, 0);
  struct sim_board* board = sim_board_open(argv[1]);
  if (!board) return 1;
  sim_board_on_edge(board, print_step, NULL);
  printf("ready\n");
  size_t received = 0;
  for (;;) {
    // While the board has nothing to do, its time stands still until the next byte comes.
    struct pollfd input = {.fd = STDIN_FILENO, .events = POLLIN};
    int ready = poll(&input, 1, busy(board, received) ? 0 : 100);
    if (ready < 0 && errno != EINTR) return 1;
    if (ready > 0) {
      uint8_t bytes[4096];
      ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
      if (got < 0 && errno != EINTR && errno != EAGAIN) return 1;
      if (got == 0) break;
      if (got > 0) {
        sim_board_send(board, bytes, (size_t)got);
        received += (size_t)got;
      }
    }
    if (busy(board, received) && !sim_board_run(board, SLICE)) {
      fprintf(stderr, "the simulated core stopped\n");
      return 1;
    }
  }
  // The rest of the input, however long the line takes for it: given up only after a simulated
  // second in which the board handled nothing.
  for (;;) {
    struct sim_counts before = sim_board_counts(board);
    if (sim_board_run_until_handled(board, 1600, 16000000)) break;
    struct sim_counts after = sim_board_counts(board);
    if (sim_counts_handled(&after) == sim_counts_handled(&before)) {
      fprintf(stderr, "the board did not handle every byte\n");
      return 1;
    }
  }
  struct sim_counts c = sim_board_counts(board);
  printf("counts made %u %u %u %u refused %u %u %u %u unknown %u lost %u garbled %u\n", c.made[0],
         c.made[1], c.made[2], c.made[3], c.refused[0], c.refused[1], c.refused[2], c.refused[3],
         c.unknown, c.lost, c.garbled);
  size_t edge_count;
  const struct sim_edge* edges = sim_board_edges(board, &edge_count);
  struct pulse_figures f;
  pulses_read(edges, edge_count, NULL, &f);
  printf("timings dir_setup %llu step_high %llu step_low %llu interval %llu dir_in_pulse %u\n",
         (unsigned long long)f.dir_setup, (unsigned long long)f.step_high,
         (unsigned long long)f.step_low, (unsigned long long)f.interval, f.dir_in_pulse);
  sim_board_close(board);
  return 0;
}
