/*
 * Defines the board's one shared tally, zeroed at start-up as static storage.
 */
#include "counts.h"

volatile struct board_counts board_counts;
