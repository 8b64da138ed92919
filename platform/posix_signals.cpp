#include "platform/posix_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {
// The only state a signal handler may touch: a flag and a pipe.
volatile sig_atomic_t ended = 0;
int wakePipe[2] = {-1, -1};

void onEndSignal(int) {
  ended = 1;
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(wakePipe[1], &byte, 1);
}
}  // namespace

bool installEndSignals() {
  if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  struct sigaction action {};
  action.sa_handler = onEndSignal;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGINT, &action, nullptr);
  ::sigaction(SIGTERM, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);  // a client gone away is a failed send, not the end
  return true;
}

bool endAsked() {
  return ended != 0;
}

int wakeDescriptor() {
  return wakePipe[0];
}
