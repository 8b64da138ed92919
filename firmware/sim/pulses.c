/*
 * Turns the edge log back into steps in one pass. Direction and step levels are tracked per axis,
 * starting low; each rising step edge yields a code from the direction level held then, and the
 * times since earlier edges feed the running minimums.
 */
#include "pulses.h"

// The direction level of a step up, as board_config.h has it by default.
#define DIR_UP_LEVEL 1

static void keep_least(uint64_t* least, uint64_t value) {
  if (value < *least) *least = value;
}

size_t pulses_read(const struct sim_edge* edges, size_t count, uint8_t* codes,
                   struct pulse_figures* figures) {
  *figures = (struct pulse_figures){{0}, PULSE_NONE, PULSE_NONE, PULSE_NONE, PULSE_NONE, 0};
  uint8_t dir[2] = {0, 0}, step[2] = {0, 0};
  uint8_t dir_changed[2] = {0, 0};  // a direction edge since the axis's last rising edge
  uint64_t dir_at[2] = {0, 0}, rise_at[2] = {0, 0}, fall_at[2] = {0, 0}, last_rise = 0;
  // A stored cycle of 0 could not be told from no edge yet, so these flags say whether there is
  // one to measure from.
  uint8_t fell[2] = {0, 0}, any_rise = 0;
  size_t steps = 0;
  for (size_t i = 0; i < count; i++) {
    const struct sim_edge* edge = &edges[i];
    if (edge->line == LINE_X_DIR || edge->line == LINE_Y_DIR) {
      int axis = edge->line == LINE_Y_DIR;
      dir[axis] = edge->level;
      dir_at[axis] = edge->cycle;
      dir_changed[axis] = 1;
      if (step[axis]) figures->dir_in_pulse++;
      continue;
    }
    if (edge->line != LINE_X_STEP && edge->line != LINE_Y_STEP) continue;
    int axis = edge->line == LINE_Y_STEP;
    step[axis] = edge->level;
    if (!edge->level) {
      keep_least(&figures->step_high, edge->cycle - rise_at[axis]);
      fall_at[axis] = edge->cycle;
      fell[axis] = 1;
      continue;
    }
    // A Y step with its direction low gives 2 * 1 + 1 = 3, Y down.
    uint8_t code = (uint8_t)(2 * axis + (dir[axis] == DIR_UP_LEVEL ? 0 : 1));
    figures->steps[code]++;
    if (codes) codes[steps] = code;
    steps++;
    // Measured only for the first step after a direction change, from the latest such edge.
    if (dir_changed[axis]) keep_least(&figures->dir_setup, edge->cycle - dir_at[axis]);
    if (fell[axis]) keep_least(&figures->step_low, edge->cycle - fall_at[axis]);
    if (any_rise) keep_least(&figures->interval, edge->cycle - last_rise);
    dir_changed[axis] = 0;
    rise_at[axis] = last_rise = edge->cycle;
    any_rise = 1;
  }
  return steps;
}
