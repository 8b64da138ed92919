// @ts-check
// Limits the program itself sets, which the pages' requests and settings must keep within.

// The program caps every pause (a request's "p=" step delay, and the one after each step) at
// this; a larger step delay would only mislead, and a longer dwell is sent in parts.
export const MAX_PAUSE_MS = 10000;
export const MAX_STEP_DELAY_MS = MAX_PAUSE_MS;

// The largest number a request carries. The program refuses a move whose X or Y delta is 2^31 or
// more, so no coordinate may reach it; line numbers stay below it too, so that no reading of
// them as signed ever turns negative.
export const MAX_REQUEST_NUMBER = 2 ** 31 - 1;
export const MAX_COORDINATE = MAX_REQUEST_NUMBER; // steps
export const MAX_LINE = MAX_REQUEST_NUMBER;
