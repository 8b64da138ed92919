// The POSIX front end's window record, boxes, message queue, timers, time and memory.
#include "platform/posix_os.h"

#include <sys/random.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix_signals.h"

namespace {
// getDlgItem hands out this base plus the identifier; enableWindow takes the identifier back.
constexpr WindowHandle kControlBase = 0x10000;
constexpr int kIdOk = 1;
}  // namespace

PosixOs::PosixOs(PosixFront& front) : front_(front) {
  loop_.wakeFd = wakeDescriptor();
}

void PosixOs::setDlgItemInt(WindowHandle, int id, std::uint32_t value) {
  front_.controls[id].text = std::to_string(value);
}
unsigned PosixOs::getDlgItemText(WindowHandle, int id, char* text, int capacity) {
  if (capacity <= 0) return 0;
  const std::string& value = front_.controls[id].text;
  const std::size_t count = std::min(value.size(), static_cast<std::size_t>(capacity - 1));
  std::memcpy(text, value.data(), count);
  text[count] = '\0';
  return static_cast<unsigned>(count);
}
void PosixOs::setDlgItemText(WindowHandle, int id, const char* text) {
  front_.controls[id].text = text;
}
WindowHandle PosixOs::getDlgItem(WindowHandle, int id) {
  return kControlBase + static_cast<WindowHandle>(id);
}
void PosixOs::enableWindow(WindowHandle control, bool enabled) {
  front_.controls[static_cast<int>(control - kControlBase)].enabled = enabled;
}
bool PosixOs::isWindowEnabled(WindowHandle control) {
  return front_.controls[static_cast<int>(control - kControlBase)].enabled;
}

void PosixOs::postMessage(WindowHandle window, unsigned message, std::uintptr_t wParam,
                          std::intptr_t lParam) {
  // Windows queues a socket's event as it happens: one that happened before this post is ahead of
  // it. Here events are queued when looked for, so look first.
  collectEvents(loop_);
  loop_.queue.push_back(PosixMessage{window, message, wParam, lParam});
}
void PosixOs::postToMainWindow(unsigned message, std::uintptr_t wParam) {
  postMessage(kMainWindow, message, wParam, 0);
}
bool PosixOs::mainWindowMessageWaiting(unsigned message) {
  // On Windows a socket's event is in the queue as soon as it happened; here it is once polled.
  collectEvents(loop_);
  for (const PosixMessage& m : loop_.queue) {
    if (m.window == kMainWindow && m.message == message) return true;
  }
  return false;
}

// A box is a state until its OK is given: its loop is the main loop's, nested, so sockets,
// timers and posted messages are served meanwhile exactly as the modal box's loop serves them.
int PosixOs::showBox(const char* text, const char* caption, unsigned, bool ofMainWindow) {
  // The window's own boxes are few and tell the operator something; steps' are many.
  if (ofMainWindow) logLine(std::string("box \"") + caption + "\": " + text);
  front_.boxes.push_back(PosixBox{caption, false});
  const std::size_t index = front_.boxes.size() - 1;
  while (!front_.boxes[index].closed && !quitPending()) runOneTurn(loop_, -1);
  front_.boxes.pop_back();  // boxes nested in it have returned before it
  return kIdOk;
}
bool PosixOs::closeBox(const char* caption) {
  for (auto it = front_.boxes.rbegin(); it != front_.boxes.rend(); ++it) {
    if (!it->closed && it->caption == caption) {
      it->closed = true;
      return true;
    }
  }
  return false;
}
bool PosixOs::quitPending() {
  return endAsked();
}
void PosixOs::setTimer(WindowHandle window, std::uintptr_t id, std::uint32_t periodMs) {
  loop_.timers[id] = PosixTimer{window, periodMs, monotonicMs() + periodMs};
}
void PosixOs::killTimer(WindowHandle, std::uintptr_t id) {
  loop_.timers.erase(id);
}

void PosixOs::sleep(std::uint32_t ms) {
  timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}
std::uint32_t PosixOs::tickCount() {
  return static_cast<std::uint32_t>(monotonicMs());  // wraps as GetTickCount does
}
std::uint64_t PosixOs::randomNumber() {
  std::uint64_t number = 0;
  while (::getrandom(&number, sizeof number, 0) != static_cast<ssize_t>(sizeof number)) {
  }
  return number;
}
std::uint64_t PosixOs::systemTime() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return systemTicks(now);
}

MemoryHandle PosixOs::globalAlloc(std::uint32_t, std::uint32_t size) {
  // Zeroed, as every caller asks (GMEM_ZEROINIT); at least one byte, so 0 means failure only.
  return reinterpret_cast<MemoryHandle>(std::calloc(size == 0 ? 1 : size, 1));
}
void* PosixOs::globalLock(MemoryHandle block) {
  return reinterpret_cast<void*>(block);
}
void PosixOs::globalUnlock(MemoryHandle) {}
void PosixOs::globalFree(MemoryHandle block) {
  std::free(reinterpret_cast<void*>(block));
}

bool PosixOs::hasPortOutput() {
  return output_ != nullptr && output_->available();
}
void PosixOs::portOut(std::uint16_t port, std::uint16_t value) {
  if (hasPortOutput()) output_->write(port, value);
}

void PosixOs::logLine(const std::string& line) {
  std::fprintf(stderr, "redo-velto-server: %s\n", line.c_str());
}
