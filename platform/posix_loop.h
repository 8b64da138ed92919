// The POSIX front end's message loop: one poll() over the watched sockets, the timers and the
// messages posted, dispatched one at a time to the main window's procedure, as Windows' queue
// and WSAAsyncSelect deliver them to Project1.exe. One record, passed explicitly (Redis ae.c's
// shape); nothing else holds loop state.
//
// Socket events keep Windows Sockets' rules, which the control server is written against: an
// event is posted once and not again until the call that re-enables it (FD_READ: recv; FD_ACCEPT:
// accept; FD_WRITE: a send that would block; any of them: asyncSelect asking for it), FD_CLOSE
// at most once. So a level-triggered poll() asks for a socket's readiness only while its event is
// enabled, and for write readiness only while an answer waits for room: otherwise it would spin.
#pragma once

#include <time.h>

#include <cstdint>
#include <deque>
#include <map>

#include "platform/os.h"

struct PosixMessage {
  WindowHandle window;
  unsigned message;
  std::uintptr_t wParam;
  std::intptr_t lParam;
};

// A socket registered with asyncSelect, and which of its events may be posted now.
struct WatchedSocket {
  WindowHandle window = 0;
  unsigned message = 0;
  long events = 0;  // the FD_* mask asked for
  bool readEnabled = false;
  bool acceptEnabled = false;
  bool writeEnabled = false;
  bool closePosted = false;
};

struct PosixTimer {
  WindowHandle window = 0;
  std::uint32_t periodMs = 0;
  std::uint64_t dueMs = 0;  // on the monotonic clock
};

// The procedure the loop dispatches every message to (the form procedure's shape).
using PosixWindowProc = std::intptr_t (*)(void* context, WindowHandle window, unsigned message,
                                          std::uintptr_t wParam, std::intptr_t lParam);

struct PosixLoop {
  std::deque<PosixMessage> queue;  // posted, not yet dispatched, oldest first
  std::map<int, WatchedSocket> sockets;
  std::map<std::uintptr_t, PosixTimer> timers;  // by id; one window has timers
  PosixWindowProc procedure = nullptr;
  void* context = nullptr;
  int wakeFd = -1;  // readable when a signal asks the program to end (posix_signals.h)
};

// Milliseconds on the monotonic clock.
std::uint64_t monotonicMs();
// A time of the realtime clock (now, or a file's stamp) as Windows counts system time: 100 ns
// since 1601-01-01.
std::uint64_t systemTicks(const timespec& time);

// Looks for what happened without waiting (poll with no timeout) and posts the socket events
// and due timers it finds, behind the messages already queued.
void collectEvents(PosixLoop& loop);

// One turn: posts the socket events and due timers that have happened, behind the messages
// already queued, then dispatches the oldest; with none queued, first waits (at most `waitMs`,
// and never past the next timer) for a socket, a timer or the wake descriptor. Returns at once
// when nothing came in time.
void runOneTurn(PosixLoop& loop, int waitMs);

// What asyncSelect does: replaces the socket's registration (events 0: none) and enables the
// events asked for, so one that has happened already is posted at the next look.
void watchSocket(PosixLoop& loop, int fd, WindowHandle window, unsigned message, long events);
void forgetSocket(PosixLoop& loop, int fd);
// The calls that re-enable an event, as Windows Sockets re-enables it.
void readCalled(PosixLoop& loop, int fd);
void acceptCalled(PosixLoop& loop, int fd);
void sendWouldBlock(PosixLoop& loop, int fd);
