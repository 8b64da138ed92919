// SIGINT and SIGTERM as the window's close: a flag the loop and the boxes read, and a descriptor
// that becomes readable so a waiting poll() returns at once.
#pragma once

// Installs the handlers (once, at start). False when the wake pipe cannot be made.
bool installEndSignals();
// Whether a signal has asked the program to end.
bool endAsked();
// The wake pipe's reading end; -1 before installEndSignals.
int wakeDescriptor();
