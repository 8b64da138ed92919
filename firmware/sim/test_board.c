// The firmware's behaviour on the simulated board: every step byte one step with the right
// direction and timings, nothing lost at the line's full rate, other bytes ignored, the limit
// switches, a minimum interval and the drivers' idle release.
// Usage: board_test IMAGE_DIR   (the folder holding board.elf, board-115200.elf, board-paced.elf)
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "board/board_config.h"
#include "board_sim.h"
#include "pulses.h"

#ifndef PACED_INTERVAL_US
#error "PACED_INTERVAL_US: the board-paced image's STEP_INTERVAL_US"
#endif
#ifndef PACED_RELEASE_MS
#error "PACED_RELEASE_MS: the board-paced image's DRIVER_IDLE_RELEASE_MS"
#endif

#define SECOND 16000000ull  // cycles at 16 MHz
// 16 cycles. The ull suffix carries through, so products such as 100 * US (1,600 cycles) are
// worked out in 64 bits.
#define US (SECOND / 1000000ull)

static const char* image_dir;
// Every CHECK prints it on failure, so it is set before a test runs. During the line-rate tests it
// points into main's own buffer, and rewriting that buffer changes the text reported here.
static const char* scope;  // what the current checks are about
// A failed check only adds to these and the test goes on; main turns `failures` into the exit
// status.
static int checks, failures;

// The do/while (0) makes the macro a single statement, usable after an if without braces. The
// condition is evaluated once, and the message arguments only when it fails. A failure does not
// leave the test, so code after a CHECK still has to cope with the condition being false.
#define CHECK(condition, ...)         \
  do {                                \
    checks++;                         \
    if (!(condition)) {               \
      failures++;                     \
      printf("FAIL %s: ", scope);     \
      printf(__VA_ARGS__);            \
      printf("  [%s]\n", #condition); \
    }                                 \
  } while (0)

// The order is shared with the per-code arrays made, refused and steps: index 0 is 'B', 1 'A', 2
// 'D', 3 'C'. Four characters fill the array with no terminating zero, so it must not be used as a
// string.
static const char STEP_BYTES[4] = {'B', 'A', 'D', 'C'};  // by step code

// The step code 0 to 3 of a byte, or -1 for any other byte: 'D' gives 2, 'E' gives -1. The search
// is bounded to four bytes, so a zero byte is not found either.
static int step_code(uint8_t byte) {
  const char* at = memchr(STEP_BYTES, byte, 4);
  return at ? (int)(at - STEP_BYTES) : -1;
}

// The caller owns the board and closes it. An image that does not load ends the whole run with
// status 1, since no later check could mean anything without it.
static struct sim_board* open_image(const char* name) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s.elf", image_dir, name);
  struct sim_board* board = sim_board_open(path);
  if (!board) {
    printf("FAIL %s: cannot load %s\n", scope, path);
    failures++;
    exit(1);
  }
  return board;
}

// A repeatable mixture: mostly step bytes, one in `other_every` some other byte.
static void make_bytes(uint8_t* bytes, size_t count, unsigned other_every) {
  // A fixed seed, so each run and each image gets the same bytes for the same arguments and a
  // failure can be repeated.
  uint32_t state = 12345;
  for (size_t i = 0; i < count; i++) {
    state = state * 1103515245u + 12345u;
    // The upper half is used because the low bits of such a generator repeat after very few
    // values: the lowest two have a period of at most 4.
    uint32_t pick = state >> 16;
    // Zero means step bytes only; testing it first also avoids a division by zero.
    if (other_every && pick % other_every == 0) {
      // The value may land on a step byte, and is then moved up past them: 'A' goes through 'B',
      // 'C' and 'D' to 'E'.
      uint8_t other = (uint8_t)(pick >> 4);
      while (step_code(other) >= 0) other++;
      bytes[i] = other;
    } else {
      bytes[i] = (uint8_t)STEP_BYTES[pick % 4];
    }
  }
}

// Runs `bytes` through the board and checks each step byte made exactly its step, in order.
static void expect_steps_of(struct sim_board* board, const uint8_t* bytes, size_t count,
                            struct pulse_figures* figures) {
  sim_board_send(board, bytes, count);
  // Generous: a frame is at most 18,304 cycles (9600 baud), a step well under 1 ms.
  CHECK(sim_board_run_until_handled(board, 100 * US, (uint64_t)count * 20000 + SECOND),
        "not every byte was handled");
  size_t edge_count;
  const struct sim_edge* edges = sim_board_edges(board, &edge_count);
  uint8_t* made = malloc(count + 1);
  // Holds at most `count` codes, as each byte sent adds one or none.
  uint8_t* wanted = malloc(count + 1);
  size_t steps = pulses_read(edges, edge_count, made, figures);
  size_t wanted_steps = 0;
  uint32_t per_code[4] = {0}, others = 0;
  for (size_t i = 0; i < count; i++) {
    int code = step_code(bytes[i]);
    if (code < 0) {
      others++;
      continue;
    }
    per_code[code]++;
    wanted[wanted_steps++] = (uint8_t)code;
  }
  struct sim_counts counts = sim_board_counts(board);
  CHECK(steps == wanted_steps, "%zu steps on the pins for %zu step bytes", steps, wanted_steps);
  // The lengths are compared first, so memcmp only runs when both arrays hold `steps` entries.
  CHECK(steps == wanted_steps && memcmp(made, wanted, steps) == 0,
        "the steps on the pins are not the step bytes in order");
  for (int code = 0; code < 4; code++) {
    // Two separate accounts are held against the bytes sent: the steps read from the pins' edges
    // here, and the board's own counters below. A step made but not counted, or counted but not
    // made, shows up in one of them.
    CHECK(figures->steps[code] == per_code[code], "'%c': %u steps on the pins for %u bytes",
          STEP_BYTES[code], figures->steps[code], per_code[code]);
    CHECK(counts.made[code] == per_code[code], "'%c': board counted %u made for %u bytes",
          STEP_BYTES[code], counts.made[code], per_code[code]);
  }
  CHECK(counts.unknown == others, "board counted %u unknown bytes for %u sent", counts.unknown,
        others);
  CHECK(counts.lost == 0 && counts.garbled == 0, "lost %u, garbled %u", counts.lost,
        counts.garbled);
  free(made);
  free(wanted);
}

// Holds the measured figures against the minimum times in the board's header, converted from
// nanoseconds to cycles. PULSE_NONE is ruled out on its own, so a run that gave nothing to measure
// fails instead of passing.
static void expect_driver_timings(const struct pulse_figures* figures) {
  CHECK(figures->dir_setup != PULSE_NONE && figures->dir_setup >= NS_TO_CYCLES(DIR_SETUP_NS),
        "direction set-up %llu cycles, header %lu", (unsigned long long)figures->dir_setup,
        NS_TO_CYCLES(DIR_SETUP_NS));
  CHECK(figures->step_high != PULSE_NONE && figures->step_high >= NS_TO_CYCLES(STEP_HIGH_NS),
        "step high %llu cycles, header %lu", (unsigned long long)figures->step_high,
        NS_TO_CYCLES(STEP_HIGH_NS));
  CHECK(figures->step_low != PULSE_NONE && figures->step_low >= NS_TO_CYCLES(STEP_LOW_NS),
        "step low %llu cycles, header %lu", (unsigned long long)figures->step_low,
        NS_TO_CYCLES(STEP_LOW_NS));
  CHECK(figures->dir_in_pulse == 0, "%u direction edges while a step line was high",
        figures->dir_in_pulse);
}

// Only reports, checks nothing. The casts come before the division by US so that fractions
// survive: 40 cycles print as 2.500 us.
static void print_timings(const char* image, const struct pulse_figures* f) {
  printf(
      "figure: %s: direction set-up %llu cycles (%.3f us), step high %llu (%.3f us), "
      "step low %llu (%.3f us), rising to rising %llu (%.3f us)\n",
      image, (unsigned long long)f->dir_setup, (double)f->dir_setup / US,
      (unsigned long long)f->step_high, (double)f->step_high / US, (unsigned long long)f->step_low,
      (double)f->step_low / US, (unsigned long long)f->interval, (double)f->interval / US);
}

// `name` is the image's file name without .elf; `baud` sets the rate that test_full_rate demands
// of it.
struct image_case {
  const char* name;
  unsigned baud;
};

static const struct image_case LINE_RATE_IMAGES[] = {{"board", 9600}, {"board-115200", 115200}};

static void test_mixed_bytes(const struct image_case* image) {
  // An enum constant, because a static array in C needs a size that is a constant expression.
  enum { COUNT = 3000 };
  static uint8_t bytes[COUNT];
  make_bytes(bytes, COUNT, 5);
  struct sim_board* board = open_image(image->name);
  struct pulse_figures figures;
  expect_steps_of(board, bytes, COUNT, &figures);
  expect_driver_timings(&figures);
  size_t edge_count;
  const struct sim_edge* edges = sim_board_edges(board, &edge_count);
  int enable_edges = 0;
  for (size_t i = 0; i < edge_count; i++) enable_edges += edges[i].line == LINE_ENABLE;
  // Level 0 is enabled. Both halves are needed: a line that stayed high throughout would have no
  // edges either.
  CHECK(enable_edges == 0 && sim_board_level(board, LINE_ENABLE) == 0,
        "drivers not kept enabled: %d enable edges", enable_edges);
  print_timings(image->name, &figures);
  sim_board_close(board);
}

// Back to back at the line's rate: the UART is fed whenever it has room, and none is lost.
static void test_full_rate(const struct image_case* image) {
  enum { COUNT = 10000 };
  static uint8_t bytes[COUNT];
  // No other bytes, so COUNT is also the number of steps and the rate below can be taken from the
  // step edges.
  make_bytes(bytes, COUNT, 0);
  struct sim_board* board = open_image(image->name);
  struct pulse_figures figures;
  expect_steps_of(board, bytes, COUNT, &figures);
  size_t edge_count;
  const struct sim_edge* edges = sim_board_edges(board, &edge_count);
  // Ends as the cycle of the last rising step edge on either axis, the moment the last byte took
  // effect.
  uint64_t last_rise = 0;
  for (size_t i = 0; i < edge_count; i++)
    if ((edges[i].line == LINE_X_STEP || edges[i].line == LINE_Y_STEP) && edges[i].level)
      last_rise = edges[i].cycle;
  double seconds = (double)(last_rise - sim_board_first_sent(board)) / SECOND;
  double rate = COUNT / seconds;
  // simavr counts 11 bits a frame (a parity bit even without parity).
  CHECK(rate >= 0.95 * image->baud / 11, "%.0f bytes/s, the line carries %.0f", rate,
        image->baud / 11.0);
  struct sim_counts counts = sim_board_counts(board);
  printf("figure: %s: %d bytes back to back in %.3f s simulated, %.1f bytes/s, %u lost\n",
         image->name, COUNT, seconds, rate, counts.lost);
  sim_board_close(board);
}

static void test_other_bytes_make_no_step(void) {
  uint8_t bytes[256];
  size_t count = 0;
  // Leaves 252 values, zero among them.
  for (int value = 0; value < 256; value++)
    if (step_code((uint8_t)value) < 0) bytes[count++] = (uint8_t)value;
  struct sim_board* board = open_image("board");
  struct pulse_figures figures;
  expect_steps_of(board, bytes, count, &figures);
  size_t edge_count;
  sim_board_edges(board, &edge_count);
  // Stricter than finding no step: a lone direction or enable edge fails too.
  CHECK(edge_count == 0, "%zu edges on the board's lines for %zu other bytes", edge_count, count);
  sim_board_close(board);
}

// Switch positions, and the bytes sent while they hold. Null `bytes` marks a phase that is not
// used.
struct limit_phase {
  int x_closed, y_closed;
  const char* bytes;
};

// A row that gives one phase leaves the second zeroed, which ends the loop in test_limits.
// `refused` is in step code order, B A D C. In the first row "AAADCB" has its three 'A's refused,
// giving {0, 3, 0, 0}; D, C and B are made, and the X step up by 'B' leaves the LED off.
struct limit_case {
  const char* what;
  struct limit_phase phases[2];
  const char* made;  // the steps made, as their bytes, in order
  uint32_t refused[4];
  int led;  // at the end
};

// The switches sit at each axis's low end: 'A' and 'C' run into them.
static const struct limit_case LIMIT_CASES[] = {
    {"X closed: X down refused, Y and X up go on", {{1, 0, "AAADCB"}}, "DCB", {0, 3, 0, 0}, 0},
    {"X closed: X up, then X down refused again", {{1, 0, "BA"}}, "B", {0, 1, 0, 0}, 1},
    {"Y closed: X steps leave the LED on", {{0, 1, "CCCAB"}}, "AB", {0, 0, 0, 3}, 1},
    {"both closed: a step away on each clears the LED", {{1, 1, "ACDB"}}, "DB", {0, 1, 0, 1}, 0},
    {"X opened again: steps down go on, LED on until a step up",
     {{1, 0, "A"}, {0, 0, "AA"}},
     "AA",
     {0, 1, 0, 0},
     1},
    {"X opened again, then a step up", {{1, 0, "A"}, {0, 0, "AB"}}, "AB", {0, 1, 0, 0}, 0},
};

static void test_limits(void) {
  for (size_t i = 0; i < sizeof LIMIT_CASES / sizeof *LIMIT_CASES; i++) {
    const struct limit_case* c = &LIMIT_CASES[i];
    scope = c->what;
    // A fresh board for each row, so no counter, LED state or edge carries over from the row
    // before.
    struct sim_board* board = open_image("board");
    for (int p = 0; p < 2 && c->phases[p].bytes; p++) {
      sim_board_set_limit(board, 0, c->phases[p].x_closed);
      sim_board_set_limit(board, 1, c->phases[p].y_closed);
      sim_board_send(board, (const uint8_t*)c->phases[p].bytes, strlen(c->phases[p].bytes));
      // Each phase is handled to its last byte before the switches change, so a byte is always
      // judged under its own phase's positions.
      CHECK(sim_board_run_until_handled(board, 100 * US, SECOND), "bytes not handled");
    }
    size_t edge_count;
    const struct sim_edge* edges = sim_board_edges(board, &edge_count);
    uint8_t made[16];
    struct pulse_figures figures;
    size_t steps = pulses_read(edges, edge_count, made, &figures);
    // Zeroed and one longer than the 16 characters copied at most, so it stays a terminated string
    // for strcmp.
    char made_bytes[17] = {0};
    for (size_t s = 0; s < steps && s < 16; s++) made_bytes[s] = STEP_BYTES[made[s]];
    CHECK(strcmp(made_bytes, c->made) == 0, "steps made \"%s\", wanted \"%s\"", made_bytes,
          c->made);
    struct sim_counts counts = sim_board_counts(board);
    // Compares all four counters together, so a refusal counted under the wrong byte fails even
    // when the total is right.
    CHECK(memcmp(counts.refused, c->refused, sizeof counts.refused) == 0,
          "refused %u %u %u %u (B A D C), wanted %u %u %u %u", counts.refused[0], counts.refused[1],
          counts.refused[2], counts.refused[3], c->refused[0], c->refused[1], c->refused[2],
          c->refused[3]);
    CHECK(sim_board_level(board, LINE_LED) == c->led, "LED %d, wanted %d",
          sim_board_level(board, LINE_LED), c->led);
    sim_board_close(board);
  }
}

// Steps slower than the bytes: the minimum interval holds, the bytes the queue has no room for
// are counted lost and make no step; idle, the drivers let go, and wake ahead of the next step.
static void test_paced(void) {
  enum { COUNT = 2000 };
  static uint8_t bytes[COUNT];
  make_bytes(bytes, COUNT, 0);
  struct sim_board* board = open_image("board-paced");
  sim_board_send(board, bytes, COUNT);
  CHECK(sim_board_run_until_handled(board, 100 * US, 2 * SECOND), "bytes not handled");
  struct sim_counts counts = sim_board_counts(board);
  size_t edge_count;
  const struct sim_edge* edges = sim_board_edges(board, &edge_count);
  struct pulse_figures figures;
  // No array for the steps: which bytes get lost is not predicted here, so only their number is
  // compared, not their order.
  size_t steps = pulses_read(edges, edge_count, NULL, &figures);
  uint32_t made = counts.made[0] + counts.made[1] + counts.made[2] + counts.made[3];
  // Without a loss the queue was never overrun, and the sum below would prove nothing about how
  // lost bytes are counted.
  CHECK(counts.lost > 0, "no byte lost while steps came slower than bytes");
  CHECK(made + counts.lost == COUNT, "made %u + lost %u for %d bytes", made, counts.lost, COUNT);
  CHECK(steps == made, "%zu steps on the pins, board counted %u", steps, made);
  CHECK(figures.interval >= PACED_INTERVAL_US * US, "rising to rising %llu cycles, header %llu",
        (unsigned long long)figures.interval, PACED_INTERVAL_US * US);
  expect_driver_timings(&figures);
  printf(
      "figure: board-paced: %u of %d bytes lost at %u us per step; shortest rising to rising "
      "%llu cycles (%.1f us)\n",
      counts.lost, COUNT, (unsigned)PACED_INTERVAL_US, (unsigned long long)figures.interval,
      (double)figures.interval / US);

  // Taken before the board runs on, while the last edge still belongs to the steps; the idle time
  // is measured from it.
  uint64_t last_step = edges[edge_count - 1].cycle;
  // The 600 ms beyond the release time is the margin within which the release has to show up.
  CHECK(sim_board_run(board, (PACED_RELEASE_MS + 600) * 1000 * US), "core stopped");
  edges = sim_board_edges(board, &edge_count);
  const struct sim_edge* release = &edges[edge_count - 1];
  CHECK(release->line == LINE_ENABLE && release->level == 1, "drivers not released when idle");
  uint64_t idle = release->cycle - last_step;
  CHECK(idle >= PACED_RELEASE_MS * 1000 * US, "released after %.1f ms idle, header %u ms",
        (double)idle / (1000 * US), (unsigned)PACED_RELEASE_MS);

  sim_board_send(board, (const uint8_t*)"B", 1);
  CHECK(sim_board_run_until_handled(board, 100 * US, SECOND), "byte after the release");
  // Has to be saved before the next call overwrites edge_count; it is then the index of the first
  // edge the new byte causes.
  size_t before = edge_count;
  edges = sim_board_edges(board, &edge_count);
  // At least three: enable going low, the step line rising and falling. A direction edge may come
  // between, so the wake is found from the front and the rise, second to last, from the back.
  CHECK(edge_count >= before + 3, "no enable and step edges after the release");
  // CHECK does not stop the test, so this guard keeps the indexing below within the edges there
  // are.
  if (edge_count >= before + 3) {
    const struct sim_edge* wake = &edges[before];
    const struct sim_edge* rise = &edges[edge_count - 2];
    CHECK(wake->line == LINE_ENABLE && wake->level == 0, "drivers not enabled for the step");
    CHECK(rise->line == LINE_X_STEP && rise->level == 1, "no step after waking");
    CHECK(rise->cycle - wake->cycle >= DRIVER_WAKE_US * US, "step %llu cycles after enable",
          (unsigned long long)(rise->cycle - wake->cycle));
    printf(
        "figure: board-paced: drivers released %.1f ms after the last step, step %.1f us "
        "after waking\n",
        (double)idle / (1000 * US), (double)(rise->cycle - wake->cycle) / US);
  }
  sim_board_close(board);
}

// Exit status 0 when every check passed, 1 when one failed or an image did not load, 2 for a wrong
// command line.
int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s IMAGE_DIR\n", argv[0]);
    return 2;
  }
  image_dir = argv[1];
  char what[128];
  for (size_t i = 0; i < sizeof LINE_RATE_IMAGES / sizeof *LINE_RATE_IMAGES; i++) {
    snprintf(what, sizeof what, "%s: mixed bytes", LINE_RATE_IMAGES[i].name);
    scope = what;
    test_mixed_bytes(&LINE_RATE_IMAGES[i]);
    // `scope` still points at this buffer, so the new text applies without setting it again.
    snprintf(what, sizeof what, "%s: full rate", LINE_RATE_IMAGES[i].name);
    test_full_rate(&LINE_RATE_IMAGES[i]);
  }
  scope = "other bytes";
  test_other_bytes_make_no_step();
  test_limits();
  scope = "paced";
  test_paced();
  printf("%d checks, %d failed\n", checks, failures);
  // Reduced to 0 or 1, because an exit status commonly keeps only its low 8 bits and 256 failures
  // would read as success.
  return failures != 0;
}
