#include "platform/posix_loop.h"

#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {
// The events a socket's registration lets poll() ask for now; 0: leave the socket out (a closed
// peer reports POLLHUP whatever is asked, so one that has had its FD_CLOSE and waits for no room
// would wake every poll).
short interestOf(const WatchedSocket& w) {
  short events = 0;
  if ((w.events & os::kFdAccept) != 0 && w.acceptEnabled) events |= POLLIN;
  if ((w.events & os::kFdRead) != 0 && w.readEnabled) events |= POLLIN;
  // A peer's close shows as readable too, but that is asked only while FD_READ is enabled: with
  // unread bytes waiting, POLLIN would report them again at every poll. POLLRDHUP tells the
  // close alone.
  if ((w.events & os::kFdClose) != 0 && !w.closePosted) events |= POLLRDHUP;
  if ((w.events & os::kFdWrite) != 0 && w.writeEnabled) events |= POLLOUT;
  return events;
}

void post(PosixLoop& loop, const WatchedSocket& w, int fd, long event, int error = 0) {
  loop.queue.push_back(PosixMessage{w.window, w.message, static_cast<std::uintptr_t>(fd),
                                    static_cast<std::intptr_t>(event | (error << 16))});
}

// What a ready socket's revents mean, as Windows Sockets would report them.
void postSocketEvents(PosixLoop& loop, int fd, WatchedSocket& w, short revents) {
  if ((w.events & os::kFdAccept) != 0) {
    if ((revents & POLLIN) != 0 && w.acceptEnabled) {
      w.acceptEnabled = false;
      post(loop, w, fd, os::kFdAccept);
    }
    return;
  }
  const short ended = POLLRDHUP | POLLHUP | POLLERR;
  if ((revents & (POLLIN | ended)) != 0) {
    char byte;
    const ssize_t peeked = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    const bool wouldBlock = peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    const int error = peeked < 0 && !wouldBlock ? errno : 0;
    bool closed = peeked == 0 || error != 0;
    if (peeked > 0 && w.readEnabled && (w.events & os::kFdRead) != 0) {
      w.readEnabled = false;
      post(loop, w, fd, os::kFdRead);
    } else if (peeked > 0 && (revents & ended) != 0) {
      // The client has closed with bytes still unread and FD_READ not enabled: FD_CLOSE now, and
      // its handler reads them (asking for the close again would wake every poll).
      closed = true;
    }
    if (closed) {
      w.readEnabled = false;
      if (!w.closePosted && (w.events & os::kFdClose) != 0) {
        w.closePosted = true;
        post(loop, w, fd, os::kFdClose, error);
      }
    }
  }
  if ((revents & (POLLOUT | POLLHUP | POLLERR)) != 0 && w.writeEnabled &&
      (w.events & os::kFdWrite) != 0) {
    w.writeEnabled = false;  // the failed send, if it failed, tells the rest
    post(loop, w, fd, os::kFdWrite);
  }
}

bool timerQueued(const PosixLoop& loop, std::uintptr_t id) {
  return std::any_of(loop.queue.begin(), loop.queue.end(), [id](const PosixMessage& m) {
    return m.message == os::kWmTimer && m.wParam == id;
  });
}

// Posts WM_TIMER for each timer that is due, one at a time per timer, as Windows does.
void postDueTimers(PosixLoop& loop, std::uint64_t now) {
  for (auto& [id, timer] : loop.timers) {
    if (timer.dueMs > now || timerQueued(loop, id)) continue;
    loop.queue.push_back(PosixMessage{timer.window, os::kWmTimer, id, 0});
    timer.dueMs = now + timer.periodMs;
  }
}

// Waits at most `waitMs` (-1: until something comes) and posts what came.
void pollAndPost(PosixLoop& loop, int waitMs) {
  std::vector<pollfd> fds;
  fds.reserve(loop.sockets.size() + 1);
  if (loop.wakeFd >= 0) fds.push_back(pollfd{loop.wakeFd, POLLIN, 0});
  for (const auto& [fd, watched] : loop.sockets) {
    const short events = interestOf(watched);
    if (events != 0) fds.push_back(pollfd{fd, events, 0});
  }
  int timeout = waitMs;
  const std::uint64_t now = monotonicMs();
  for (const auto& entry : loop.timers) {
    const std::uint64_t until = entry.second.dueMs > now ? entry.second.dueMs - now : 0;
    if (timeout < 0 || until < static_cast<std::uint64_t>(timeout)) {
      timeout = static_cast<int>(until);
    }
  }
  const int ready = ::poll(fds.data(), fds.size(), timeout);
  if (ready > 0) {
    for (const pollfd& p : fds) {
      if (p.revents == 0 || p.fd == loop.wakeFd) continue;
      auto it = loop.sockets.find(p.fd);
      if (it != loop.sockets.end()) postSocketEvents(loop, p.fd, it->second, p.revents);
    }
  }
  postDueTimers(loop, monotonicMs());
}
}  // namespace

std::uint64_t monotonicMs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

std::uint64_t systemTicks(const timespec& time) {
  constexpr std::uint64_t kEpochDifferenceS = 11644473600ull;  // 1601-01-01 to 1970-01-01
  return (static_cast<std::uint64_t>(time.tv_sec) + kEpochDifferenceS) * 10000000u +
         static_cast<std::uint64_t>(time.tv_nsec) / 100u;
}

void collectEvents(PosixLoop& loop) {
  pollAndPost(loop, 0);
}

void runOneTurn(PosixLoop& loop, int waitMs) {
  // Windows posts a socket's event as it happens, so it lands between messages the program posts
  // itself; here it is posted when looked for. Looking at every turn, not only once the queue
  // is empty, keeps a program that posts to itself turn after turn (held requests, a held
  // step's confirmation) from starving its sockets.
  pollAndPost(loop, loop.queue.empty() ? waitMs : 0);
  if (loop.queue.empty()) return;
  const PosixMessage next = loop.queue.front();
  loop.queue.pop_front();
  if (loop.procedure != nullptr) {
    loop.procedure(loop.context, next.window, next.message, next.wParam, next.lParam);
  }
}

void watchSocket(PosixLoop& loop, int fd, WindowHandle window, unsigned message, long events) {
  if (events == 0) {
    forgetSocket(loop, fd);
    return;
  }
  WatchedSocket& w = loop.sockets[fd];
  w.window = window;
  w.message = message;
  w.events = events;
  w.readEnabled = (events & os::kFdRead) != 0;
  w.acceptEnabled = (events & os::kFdAccept) != 0;
  w.writeEnabled = (events & os::kFdWrite) != 0;
}

void forgetSocket(PosixLoop& loop, int fd) {
  loop.sockets.erase(fd);
}

void readCalled(PosixLoop& loop, int fd) {
  auto it = loop.sockets.find(fd);
  if (it != loop.sockets.end() && !it->second.closePosted) it->second.readEnabled = true;
}

void acceptCalled(PosixLoop& loop, int fd) {
  auto it = loop.sockets.find(fd);
  if (it != loop.sockets.end()) it->second.acceptEnabled = true;
}

void sendWouldBlock(PosixLoop& loop, int fd) {
  auto it = loop.sockets.find(fd);
  if (it != loop.sockets.end()) it->second.writeEnabled = true;
}
