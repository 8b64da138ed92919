/*
 * Runs the firmware's ELF in simavr, feeds its UART and logs what its output pins do. Queued bytes
 * go in from sim_board_send and from the XON callback until XOFF stops them; pin callbacks append
 * level changes to a growing edge log and then call the hook. Simulated time advances only in
 * sim_board_run, and sim_board_run_until_handled repeats short runs while polling the firmware's
 * own counters in RAM. All state lives in one struct sim_board, which sim_board_open creates and
 * sim_board_close frees.
 */
#include "board_sim.h"

#include <avr_ioport.h>
#include <avr_uart.h>
#include <sim_avr.h>
#include <sim_elf.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MCU "atmega328p"
#define FREQUENCY 16000000u
#define DATA_SPACE 0x800000u  // where avr-ld puts RAM addresses in the ELF

struct line_pin {
  char port;
  int bit;
};

// The firmware's default pin map (board_config.h).
static const struct line_pin LINE_PINS[SIM_LINES] = {
    [LINE_X_STEP] = {'D', 2}, [LINE_Y_STEP] = {'D', 3}, [LINE_X_DIR] = {'D', 5},
    [LINE_Y_DIR] = {'D', 6},  [LINE_ENABLE] = {'B', 0}, [LINE_LED] = {'B', 5},
};
#define LIMIT_PORT 'B'
static const int LIMIT_BITS[2] = {1, 2};

// A simavr callback gets a single pointer of the caller's, so each watched pin has its own record
// naming both board and line.
struct line_watch {
  struct sim_board* board;
  uint8_t line;
};

struct sim_board {
  avr_t* avr;
  elf_firmware_t firmware;
  uint32_t counts_address;  // in avr->data
  struct line_watch watches[SIM_LINES];
  uint8_t levels[SIM_LINES];
  struct sim_edge* edges;
  size_t edge_count, edge_capacity;
  sim_edge_hook hook;
  void* hook_context;
  avr_irq_t* uart_input;
  int uart_full;   // between the UART's XOFF and its next XON
  int uart_ready;  // the UART has said at least once that it takes bytes
  uint8_t* input;
  // Sent bytes stay in the buffer, so input_count is the total ever queued and input_sent the
  // index of the next byte to go.
  size_t input_count, input_capacity, input_sent;
  uint64_t first_sent, last_sent;
  uint8_t limit_mask, limit_levels;  // the levels the switches hold their port's inputs at
};

static void feed(struct sim_board* board) {
  // Each byte raised may bring XOFF (the UART's buffer is full), which ends the loop.
  while (board->uart_ready && !board->uart_full && board->input_sent < board->input_count) {
    if (board->input_sent == 0) board->first_sent = board->avr->cycle;
    board->last_sent = board->avr->cycle;
    // The index moves on before the call is made, so a callback that sets uart_full or enters feed
    // again finds this byte already counted as sent.
    avr_raise_irq(board->uart_input, board->input[board->input_sent++]);
  }
}

static void on_xon(struct avr_irq_t* irq, uint32_t value, void* param) {
  (void)irq;
  struct sim_board* board = param;
  if (!value) return;
  board->uart_ready = 1;
  board->uart_full = 0;
  feed(board);
}

static void on_xoff(struct avr_irq_t* irq, uint32_t value, void* param) {
  (void)irq;
  struct sim_board* board = param;
  board->uart_full = value != 0;
}

static void on_line(struct avr_irq_t* irq, uint32_t value, void* param) {
  (void)irq;
  struct line_watch* watch = param;
  struct sim_board* board = watch->board;
  uint8_t level = value != 0;
  // A report of the level already held is dropped, so the edges of one line alternate. Levels
  // start at 0, which makes a line's first edge a rise.
  if (board->levels[watch->line] == level) return;
  board->levels[watch->line] = level;
  if (board->edge_count == board->edge_capacity) {
    // Capacity goes 4096, 8192, 16384 and so on; realloc may move the array, so older pointers
    // into it no longer hold.
    board->edge_capacity = board->edge_capacity ? board->edge_capacity * 2 : 4096;
    board->edges = realloc(board->edges, board->edge_capacity * sizeof *board->edges);
    if (!board->edges) abort();
  }
  struct sim_edge* edge = &board->edges[board->edge_count++];
  *edge = (struct sim_edge){board->avr->cycle, watch->line, level};
  // The edge and its level are stored first, so the hook sees the lines as they are after the
  // edge.
  if (board->hook) board->hook(edge, board->levels, board->hook_context);
}

// The simulated CPU's sleep costs no wall time: simavr's default sleeps in real time.
static void no_wall_sleep(avr_t* avr, avr_cycle_count_t how_long) {
  (void)avr;
  (void)how_long;
}

static int find_counts(struct sim_board* board) {
  for (uint32_t i = 0; i < board->firmware.symbolcount; i++) {
    const avr_symbol_t* symbol = board->firmware.symbol[i];
    // The linker adds 0x800000 to RAM addresses, so 0x800100 becomes index 0x100 in avr->data; a
    // symbol below that offset is not in RAM.
    if (strcmp(symbol->symbol, "board_counts") == 0 && symbol->addr >= DATA_SPACE) {
      board->counts_address = symbol->addr - DATA_SPACE;
      return 1;
    }
  }
  return 0;
}

struct sim_board* sim_board_open(const char* elf_path) {
  struct sim_board* board = calloc(1, sizeof *board);
  if (!board) return NULL;
  if (elf_read_firmware(elf_path, &board->firmware) != 0) {
    fprintf(stderr, "%s: not a firmware ELF simavr can read\n", elf_path);
    free(board);
    return NULL;
  }
  if (!find_counts(board)) {
    fprintf(stderr, "%s: no board_counts symbol in RAM\n", elf_path);
    free(board);
    return NULL;
  }
  board->avr = avr_make_mcu_by_name(MCU);
  if (!board->avr || avr_init(board->avr) != 0) {
    fprintf(stderr, "simavr has no %s\n", MCU);
    free(board);
    return NULL;
  }
  board->avr->log = LOG_ERROR;
  avr_load_firmware(board->avr, &board->firmware);
  board->avr->frequency = FREQUENCY;
  board->avr->sleep = no_wall_sleep;

  uint32_t flags = 0;  // no console echo, no wall-time sleep while the firmware polls
  avr_ioctl(board->avr, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
  board->uart_input = avr_io_getirq(board->avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT);
  avr_irq_register_notify(avr_io_getirq(board->avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XON),
                          on_xon, board);
  avr_irq_register_notify(avr_io_getirq(board->avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUT_XOFF),
                          on_xoff, board);
  for (int line = 0; line < SIM_LINES; line++) {
    // simavr keeps this address for its callbacks, so the record lives inside the board and not on
    // the stack.
    board->watches[line] = (struct line_watch){board, (uint8_t)line};
    avr_irq_t* pin = avr_io_getirq(board->avr, AVR_IOCTL_IOPORT_GETIRQ(LINE_PINS[line].port),
                                   LINE_PINS[line].bit);
    avr_irq_register_notify(pin, on_line, &board->watches[line]);
  }
  for (int axis = 0; axis < 2; axis++) sim_board_set_limit(board, axis, 0);
  return board;
}

void sim_board_close(struct sim_board* board) {
  if (!board) return;
  avr_terminate(board->avr);
  free(board->avr);
  for (uint32_t i = 0; i < board->firmware.symbolcount; i++) free(board->firmware.symbol[i]);
  free(board->firmware.symbol);
  free(board->firmware.flash);
  free(board->firmware.eeprom);
  free(board->firmware.fuse);
  free(board->firmware.lockbits);
  free(board->edges);
  free(board->input);
  free(board);
}

uint64_t sim_board_cycle(const struct sim_board* board) {
  return board->avr->cycle;
}
uint32_t sim_board_frequency(const struct sim_board* board) {
  return board->avr->frequency;
}

void sim_board_send(struct sim_board* board, const uint8_t* bytes, size_t count) {
  if (board->input_count + count > board->input_capacity) {
    board->input_capacity = (board->input_count + count) * 2;
    board->input = realloc(board->input, board->input_capacity);
    if (!board->input) abort();
  }
  memcpy(board->input + board->input_count, bytes, count);
  board->input_count += count;
  // Feeds at once, since a UART that already has room need not send another XON; before the first
  // XON the bytes simply wait.
  feed(board);
}

size_t sim_board_unsent(const struct sim_board* board) {
  return board->input_count - board->input_sent;
}
uint64_t sim_board_first_sent(const struct sim_board* board) {
  return board->first_sent;
}
uint64_t sim_board_last_sent(const struct sim_board* board) {
  return board->last_sent;
}

// simavr sets an input with its pull-up on back to high at every write to its port unless the
// level is also given as the port's external state.
void sim_board_set_limit(struct sim_board* board, int axis, int closed) {
  uint8_t bit = (uint8_t)(1u << LIMIT_BITS[axis]);
  board->limit_mask |= bit;
  // Closed clears the axis's bit and open sets it, leaving the other axis alone: with both open
  // the levels are 6, and closing X (bit 1) gives 4.
  board->limit_levels = closed ? (uint8_t)(board->limit_levels & ~bit) : board->limit_levels | bit;
  avr_ioport_external_t external = {
      .name = LIMIT_PORT, .mask = board->limit_mask, .value = board->limit_levels};
  avr_ioctl(board->avr, AVR_IOCTL_IOPORT_SET_EXTERNAL(LIMIT_PORT), &external);
  avr_raise_irq(avr_io_getirq(board->avr, AVR_IOCTL_IOPORT_GETIRQ(LIMIT_PORT), LIMIT_BITS[axis]),
                closed ? 0 : 1);
}

int sim_board_run(struct sim_board* board, uint64_t cycles) {
  uint64_t end = board->avr->cycle + cycles;
  // avr_run is not cut short at the target, so a run may end a little past it.
  while (board->avr->cycle < end) {
    int state = avr_run(board->avr);
    if (state == cpu_Done || state == cpu_Crashed) return 0;
  }
  return 1;
}

static uint32_t read_u32(const struct sim_board* board, uint32_t address) {
  const uint8_t* at = board->avr->data + address;
  // AVR stores the low byte first, and shifts give the same value on any host: bytes 2C 01 00 00
  // read as 300.
  return (uint32_t)at[0] | (uint32_t)at[1] << 8 | (uint32_t)at[2] << 16 | (uint32_t)at[3] << 24;
}

struct sim_counts sim_board_counts(const struct sim_board* board) {
  struct sim_counts counts;
  uint32_t* fields = (uint32_t*)&counts;  // both are plain runs of uint32_t, in the same order
  // Fields are 4 bytes apart: made starts at offset 0, refused at 16, unknown at 32, lost at 36
  // and garbled at 40. The two structs must therefore change together.
  for (size_t i = 0; i < sizeof counts / sizeof(uint32_t); i++)
    fields[i] = read_u32(board, board->counts_address + (uint32_t)(4 * i));
  return counts;
}

uint32_t sim_counts_handled(const struct sim_counts* counts) {
  uint32_t total = counts->unknown + counts->lost + counts->garbled;
  for (int code = 0; code < 4; code++) total += counts->made[code] + counts->refused[code];
  return total;
}

int sim_board_run_until_handled(struct sim_board* board, uint64_t settle, uint64_t limit) {
  uint64_t end = board->avr->cycle + limit;
  const uint64_t slice = 1000;  // about 60 us between looks at the counts
  while (board->avr->cycle < end) {
    struct sim_counts counts = sim_board_counts(board);
    // An empty input queue is not enough, as a byte may still be in the UART or waiting in the
    // firmware's step queue. The settle cycles come on top of the limit.
    if (sim_board_unsent(board) == 0 && sim_counts_handled(&counts) == board->input_count)
      return sim_board_run(board, settle);
    if (!sim_board_run(board, slice)) return 0;
  }
  return 0;
}

// The pointer holds only until the board runs again, as a new edge may move the array; it is NULL
// while no edge has been recorded.
const struct sim_edge* sim_board_edges(const struct sim_board* board, size_t* count) {
  *count = board->edge_count;
  return board->edges;
}

uint8_t sim_board_level(const struct sim_board* board, enum sim_line line) {
  return board->levels[line];
}

// One hook at a time: a new one replaces the last, and NULL turns it off.
void sim_board_on_edge(struct sim_board* board, sim_edge_hook hook, void* context) {
  board->hook = hook;
  board->hook_context = context;
}
