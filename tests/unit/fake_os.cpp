/*
 * Plays the operating system in memory for unit tests, so code under test can use files, dialogs,
 * message boxes, sockets and memory blocks without touching the machine. Calls append a line to
 * one shared log, which lets a test check their order across these areas. File handles lead to
 * paths and paths to contents, while sockets are records found by number. Tests steer the outcome
 * beforehand through switches, limits and callbacks, and afterwards read the recorded state.
 * Message boxes do not wait for a user: showing one runs the queued messages and a callback, then
 * returns.
 */
#include "tests/unit/fake_os.h"

#include <algorithm>
#include <cstring>

#include "platform/serial_names.h"

namespace {
// getDlgItem hands out this base plus the identifier, so enableWindow can tell the control.
constexpr WindowHandle kControlBase = 0x100000;
// WSAENOTSOCK: what Windows Sockets answers for a socket that is not (or no longer) open.
constexpr int kWsaENotSock = 10038;
}  // namespace

// A missing file and an empty one both give an empty string. The lookup uses find so that asking
// does not create the file.
std::string FakeOs::written(const std::string& path) const {
  auto it = files.find(path);
  return it == files.end() ? std::string() : it->second;
}

void FakeOs::rewrite(const std::string& path, const std::string& content) {
  files[path] = content;
  times[path] = Times{recordedNow(), recordedNow()};
}

// Only the last write time is chosen by the caller; the change time still comes from
// recordedNow(), so a test can give a file an old write time while its change time tells
// otherwise.
void FakeOs::setLastWrite(const std::string& path, std::uint64_t lastWrite) {
  times[path] = Times{lastWrite, recordedNow()};
}

// The last write time travels with the content, but the change time is renewed by the rename. The
// two paths must differ, because the final erase removes whatever is stored under the old one.
void FakeOs::renameOver(const std::string& from, const std::string& to) {
  files[to] = files[from];
  times[to] = Times{times[from].lastWrite, recordedNow()};
  files.erase(from);
  times.erase(from);
}

// Joins the texts in the order the boxes were opened, leaving out boxes with other captions.
std::string FakeOs::traceTexts() const {
  std::string all;
  for (const Box& box : boxes) {
    if (box.caption == "nDebug") all += box.text;
  }
  return all;
}

std::string FakeOs::stepLetters() const {
  std::string letters;
  // Each digit is an index into the four letters, so "102" becomes "ABD". The traced texts may
  // hold only the characters 0 to 3.
  for (char t : traceTexts()) letters += "BADC"[t - '0'];
  return letters;
}

void FakeOs::setDlgItemInt(WindowHandle, int id, std::uint32_t value) {
  numbers[id] = value;
  log.push_back("SetDlgItemInt " + std::to_string(id) + " " + std::to_string(value));
}

// The capacity counts the terminator, so "12345" with capacity 4 yields "123" and a result of 3.
// With no capacity at all the buffer is left untouched.
unsigned FakeOs::getDlgItemText(WindowHandle, int id, char* text, int capacity) {
  log.push_back("GetDlgItemText " + std::to_string(id) + " " + std::to_string(capacity));
  if (capacity <= 0) return 0;
  const std::string& value = texts[id];
  const std::size_t count = std::min(value.size(), static_cast<std::size_t>(capacity - 1));
  std::memcpy(text, value.data(), count);
  text[count] = '\0';
  return static_cast<unsigned>(count);
}

void FakeOs::setDlgItemText(WindowHandle, int id, const char* text) {
  texts[id] = text;
  log.push_back("SetDlgItemText " + std::to_string(id) + " " + text);
}

WindowHandle FakeOs::getDlgItem(WindowHandle, int id) {
  log.push_back("GetDlgItem " + std::to_string(id));
  // Control 5 gets handle 0x100005. The window is ignored, so equal identifiers in two dialogs
  // share one state.
  return kControlBase + static_cast<WindowHandle>(id);
}

void FakeOs::enableWindow(WindowHandle control, bool on) {
  const int id = static_cast<int>(control - kControlBase);
  enabled[id] = on;
  log.push_back("EnableWindow " + std::to_string(id) + " " + (on ? "1" : "0"));
}

// A control counts as enabled until enableWindow has said otherwise.
bool FakeOs::isWindowEnabled(WindowHandle control) {
  auto it = enabled.find(static_cast<int>(control - kControlBase));
  return it == enabled.end() || it->second;
}

bool FakeOs::closeBox(const char* caption) {
  log.push_back(std::string("CloseBox ") + caption);
  // Searched from the newest box back, so that of two open boxes with the same caption the inner
  // one is answered. The OK is only counted here; the loop in showBox sees it and ends.
  for (auto it = openBoxes_.rbegin(); it != openBoxes_.rend(); ++it) {
    if (boxes[*it].caption == caption) {
      ++boxes[*it].oks;
      return true;
    }
  }
  return false;
}

// Nothing is delivered at this point. The message waits in the queue until a box's loop dispatches
// it or the test takes it out.
void FakeOs::postMessage(WindowHandle window, unsigned message, std::uintptr_t wParam,
                         std::intptr_t lParam) {
  log.push_back("PostMessage " + std::to_string(message) + " " + std::to_string(wParam));
  posted.push_back(Posted{window, message, wParam, lParam});
}

std::deque<unsigned> FakeOs::postedMessages() const {
  std::deque<unsigned> messages;
  for (const Posted& p : posted) messages.push_back(p.message);
  return messages;
}

bool FakeOs::mainWindowMessageWaiting(unsigned message) {
  return std::any_of(posted.begin(), posted.end(), [&](const Posted& p) {
    // The same message posted to another window does not count.
    return p.window == mainWindow && p.message == message;
  });
}

int FakeOs::showBox(const char* text, const char* caption, unsigned style, bool ofMainWindow) {
  boxes.push_back(Box{ofMainWindow ? mainWindow : 0, text, caption, style});
  log.push_back(std::string("MessageBox ") + caption + " " + text);
  // The box is remembered by index because its record stays in the list after closing and the list
  // may grow while it is open.
  const std::size_t index = boxes.size() - 1;
  openBoxes_.push_back(index);
  // The box's loop dispatches what waits in the queue until its OK is given.
  while (dispatchPosted && !posted.empty() && boxes[index].oks == 0) {
    // Taken off the queue before it is dispatched, since the callback may open another box whose
    // loop reads the same queue and would otherwise dispatch this message again.
    const Posted next = posted.front();
    posted.pop_front();
    dispatchPosted(next);
  }
  // A copy: a box nested in the callback grows `boxes` and may move what a reference names.
  const Box box = boxes[index];
  // The callback is skipped for a box that a dispatched message has already answered.
  if (onMessageBox && box.oks == 0) onMessageBox(box);
  // Boxes nested inside this one have removed their own entries by now, so the last entry is this
  // box.
  openBoxes_.pop_back();
  return 1;  // IDOK
}

void FakeOs::setTimer(WindowHandle, std::uintptr_t id, std::uint32_t periodMs) {
  timers[id] = periodMs;
  log.push_back("SetTimer " + std::to_string(id));
}

void FakeOs::killTimer(WindowHandle, std::uintptr_t id) {
  timers.erase(id);
  log.push_back("KillTimer " + std::to_string(id));
}

// Returns at once; the requested time is only recorded.
void FakeOs::sleep(std::uint32_t ms) {
  sleeps.push_back(ms);
  log.push_back("Sleep " + std::to_string(ms));
}

// A held file refuses every open. Creating needs an existing parent folder and empties the file at
// once, before any write; other modes need the path to be present already.
FileHandle FakeOs::createFile(const char* path, std::uint32_t access, std::uint32_t shareMode,
                              std::uint32_t creation, std::uint32_t flags) {
  opens.push_back(Opened{path, access, shareMode, creation, flags});
  log.push_back(std::string("CreateFile ") + path);
  if (heldFiles.count(path) != 0) return os::kInvalidFile;
  if (creation == os::kCreateAlways) {
    const std::string name(path);
    // The parent is everything before the last backslash: for C:\a\b.txt it is C:\a.
    if (directories.count(name.substr(0, name.rfind('\\'))) == 0) return os::kInvalidFile;
    files[name].clear();
    notSerialPorts.insert(name);  // a disk file
  }
  if (files.count(path) == 0) return os::kInvalidFile;
  const FileHandle handle = nextHandle_++;
  // The handle stores the path and not the content, so two handles on one path see each other's
  // writes.
  handles_[handle] = path;
  return handle;
}

std::uint32_t FakeOs::getFileSize(FileHandle file) {
  log.push_back("GetFileSize");
  auto it = handles_.find(file);
  // All bits set is the Windows answer for a size that could not be read, distinct from 0 for an
  // empty file.
  return it == handles_.end() ? 0xFFFFFFFFu : static_cast<std::uint32_t>(files[it->second].size());
}

// No file position is kept, so each read starts at the first byte. The smallest of three bounds
// wins: asking 64 bytes of a 100 byte file with readLimit 10 gives 10, which lets a test provoke
// short reads.
std::uint32_t FakeOs::readFile(FileHandle file, void* into, std::uint32_t size) {
  log.push_back("ReadFile " + std::to_string(size));
  auto it = handles_.find(file);
  if (it == handles_.end()) return 0;
  const std::string& content = files[it->second];
  const std::uint32_t count =
      static_cast<std::uint32_t>(std::min<std::size_t>({size, content.size(), readLimit}));
  std::memcpy(into, content.data(), count);
  return count;
}

// Bytes are added at the end of the content. Unlike most calls here, a refused write leaves no
// line in the log.
bool FakeOs::writeFile(FileHandle file, const void* bytes, std::uint32_t size) {
  auto it = handles_.find(file);
  if (it == handles_.end() || deviceRefuses) return false;
  files[it->second].append(static_cast<const char*>(bytes), size);
  log.push_back("WriteFile " + std::string(static_cast<const char*>(bytes), size));
  return true;
}

// The content stays under its path; only the handle stops working, and later calls with it fail.
void FakeOs::closeHandle(FileHandle file) {
  handles_.erase(file);
  log.push_back("CloseHandle");
}

// Works by path and needs no open handle. On failure the caller's stamp is unchanged.
bool FakeOs::pathStamp(const char* path, FileStamp& stamp) {
  log.push_back(std::string("PathStamp ") + path);
  auto it = files.find(path);
  if (it == files.end()) return false;
  const Times& recorded = times[path];
  stamp = FileStamp{it->second.size(), recorded.lastWrite, recorded.change};
  return true;
}

bool FakeOs::fileTimes(FileHandle file, std::uint64_t& lastWrite, std::uint64_t& change) {
  log.push_back("FileTimes");
  auto it = handles_.find(file);
  if (it == handles_.end()) return false;
  const Times& recorded = times[it->second];
  lastWrite = recorded.lastWrite;
  change = recorded.change;
  return true;
}

bool FakeOs::isSerialPort(FileHandle file) {
  log.push_back("GetCommState");
  auto it = handles_.find(file);
  // An open path passes as a serial port unless it was listed otherwise. createFile and
  // moveFileReplacing list the disk files they produce.
  return it != handles_.end() && notSerialPorts.count(it->second) == 0;
}

bool FakeOs::boundSerialWrites(FileHandle file, std::uint32_t totalMs) {
  log.push_back("SetCommTimeouts " + std::to_string(totalMs));
  auto it = handles_.find(file);
  if (it == handles_.end() || unboundable.count(it->second) != 0) return false;
  // The bound is kept by path, so a test can still read it after the handle is closed.
  writeBounds[it->second] = totalMs;
  return true;
}

bool FakeOs::flushFileBuffers(FileHandle file) {
  log.push_back("FlushFileBuffers");
  return handles_.count(file) != 0;
}

bool FakeOs::moveFileReplacing(const char* from, const char* to) {
  log.push_back(std::string("MoveFileEx ") + from + " " + to);
  // Thrown before anything moves, so both files are left as they were, for a test of what a
  // restart would find.
  if (crashAtMove) throw SimulatedCrash{};
  if (failMoves || files.count(from) == 0 || heldFiles.count(to) != 0) return false;
  renameOver(from, to);
  // The target now holds a disk file, so opening it must not look like a serial port.
  notSerialPorts.insert(to);
  return true;
}

bool FakeOs::createDirectory(const char* path) {
  log.push_back(std::string("CreateDirectory ") + path);
  const std::string name(path);
  // Creates one level at a time: C:\a\b needs C:\a to exist, and a folder that already exists
  // counts as a failure.
  if (directories.count(name) != 0 || directories.count(name.substr(0, name.rfind('\\'))) == 0) {
    return false;
  }
  directories.insert(name);
  return true;
}

bool FakeOs::settingsPlace(const char* folderName, const char* fileName, std::string& folder,
                           std::string& file) {
  log.push_back("SettingsPlace");
  // An unset base folder plays a system that cannot name the place; both results then stay
  // untouched.
  if (localAppData.empty()) return false;
  // With base C:\L, folder App and file s.ini the results are C:\L\App and C:\L\App\s.ini. Neither
  // is created here.
  folder = fileInFolder(localAppData, folderName);
  file = fileInFolder(folder, fileName);
  return true;
}

std::string FakeOs::fileInFolder(const std::string& folder, const char* fileName) {
  return folder + "\\" + fileName;
}

std::string FakeOs::serialDevicePath(const std::string& name) {
  return win32SerialPath(name);
}

MemoryHandle FakeOs::globalAlloc(std::uint32_t flags, std::uint32_t size) {
  log.push_back("GlobalAlloc " + std::to_string(flags) + " " + std::to_string(size));
  if (size > allocLimit) return 0;
  const MemoryHandle block = nextBlock_++;
  // The block is zeroed whatever the flags say.
  blocks_[block].assign(size, 0);
  return block;
}

void* FakeOs::globalLock(MemoryHandle block) {
  log.push_back("GlobalLock");
  auto it = blocks_.find(block);
  // The pointer holds until globalFree, since the block is never resized. No lock count is kept,
  // so unlocking changes nothing but the log.
  return it == blocks_.end() ? nullptr : it->second.data();
}

void FakeOs::globalUnlock(MemoryHandle) {
  log.push_back("GlobalUnlock");
}

void FakeOs::globalFree(MemoryHandle block) {
  log.push_back("GlobalFree");
  blocks_.erase(block);
}

int FakeOs::wsaStartup(std::uint16_t version) {
  log.push_back("WSAStartup " + std::to_string(version));
  return 0;
}

SocketHandle FakeOs::socket(int family, int type, int protocol) {
  log.push_back("socket " + std::to_string(family) + " " + std::to_string(type) + " " +
                std::to_string(protocol));
  if (failSocket) return os::kInvalidSocket;
  const SocketHandle s = nextSocket++;
  // The bare lookup creates the record in its default state; without it find would not know the
  // socket.
  sockets[s];
  return s;
}

int FakeOs::asyncSelect(SocketHandle s, WindowHandle, unsigned message, long events) {
  log.push_back("WSAAsyncSelect " + std::to_string(s) + " " + std::to_string(message) + " " +
                std::to_string(events));
  if (failAsyncSelect) return os::kSocketError;
  // The event mask is only stored. No notification is posted from here, so a test has to deliver
  // the events itself.
  if (Socket* socket = find(s)) socket->events = events;
  return 0;
}

std::uint16_t FakeOs::networkOrder16(std::uint16_t hostShort) {
  // Always swaps the two bytes: 8080 is 0x1F90 and becomes 0x901F, or 36895. The cast drops the
  // bits that the left shift pushes above 16.
  return static_cast<std::uint16_t>((hostShort >> 8) | (hostShort << 8));
}

int FakeOs::bind(SocketHandle s, const SocketAddressV4& address) {
  log.push_back("bind " + std::to_string(s) + " " + std::to_string(address.family) + " " +
                std::to_string(address.port) + " " + std::to_string(address.address));
  // Recorded even when the bind is set to fail, so the attempted address can be checked either
  // way.
  boundAddress = address;
  return failBind ? os::kSocketError : 0;
}

int FakeOs::listen(SocketHandle s, int backlog) {
  log.push_back("listen " + std::to_string(s) + " " + std::to_string(backlog));
  return 0;
}

SocketHandle FakeOs::accept(SocketHandle listener) {
  log.push_back("accept " + std::to_string(listener));
  if (pendingConnections.empty()) {
    lastError = kWsaEWouldBlock;
    return os::kInvalidSocket;
  }
  const SocketHandle s = nextSocket++;
  sockets[s] = Socket{};
  // Each pending connection is the data its client has already sent, so the first recv can find it
  // waiting. The number comes from the same counter that socket uses.
  sockets[s].incoming = pendingConnections.front();
  pendingConnections.pop_front();
  return s;
}

// Closed sockets stay in the map, where a test can still inspect what they sent, but calls made
// through this lookup treat them like unknown ones.
FakeOs::Socket* FakeOs::find(SocketHandle s) {
  auto it = sockets.find(s);
  return it == sockets.end() || it->second.closed ? nullptr : &it->second;
}

int FakeOs::recv(SocketHandle s, void* into, int size) {
  log.push_back("recv " + std::to_string(s));
  Socket* socket = find(s);
  if (socket == nullptr) {
    lastError = kWsaENotSock;
    return os::kSocketError;
  }
  // The order of these checks matters. A set error comes before waiting data, and waiting data
  // before the peer's close, so 0 is returned only once everything has been read.
  if (socket->recvError != 0) {
    lastError = socket->recvError;
    return os::kSocketError;
  }
  if (socket->incoming.empty()) {
    if (socket->peerClosed) return 0;
    lastError = kWsaEWouldBlock;
    return os::kSocketError;
  }
  // Data is consumed as it is read: "abcdef" with size 4 gives "abcd" and then "ef".
  const int count = std::min(size, static_cast<int>(socket->incoming.size()));
  std::memcpy(into, socket->incoming.data(), count);
  socket->incoming.erase(0, count);
  return count;
}

int FakeOs::send(SocketHandle s, const void* bytes, int size) {
  log.push_back("send " + std::to_string(s) + " " + std::to_string(size));
  Socket* socket = find(s);
  if (socket == nullptr) {
    lastError = kWsaENotSock;
    return os::kSocketError;
  }
  int count = size;
  // The limit applies to each call, the room to the socket's total, and a negative value switches
  // either off. Sending 10 bytes with limit 4 and room 6 takes 4; retrying the other 6 takes 2;
  // the next try would block.
  if (socket->sendLimit >= 0) count = std::min(count, socket->sendLimit);
  if (socket->sendRoom >= 0) count = std::min(count, socket->sendRoom);
  // A send of zero bytes is not an error and returns 0.
  if (count == 0 && size > 0) {
    lastError = kWsaEWouldBlock;
    return os::kSocketError;
  }
  socket->sent.append(static_cast<const char*>(bytes), count);
  if (socket->sendRoom >= 0) socket->sendRoom -= count;
  return count;
}

int FakeOs::shutdown(SocketHandle s, int how) {
  log.push_back("shutdown " + std::to_string(s) + " " + std::to_string(how));
  if (Socket* socket = find(s)) {
    socket->shutDown = true;
    // Plays a peer that closes in answer; recv then reports the end once the waiting data is used
    // up.
    if (socket->closesOnShutdown) socket->peerClosed = true;
  }
  return 0;
}

int FakeOs::closesocket(SocketHandle s) {
  log.push_back("closesocket " + std::to_string(s));
  Socket* socket = find(s);
  if (socket == nullptr) {
    lastError = kWsaENotSock;
    return os::kSocketError;
  }
  socket->closed = true;
  // The close counts as a reset only if lingerNone was called before it, since that call fails on
  // a closed socket.
  socket->reset = socket->lingerNone;
  return 0;
}

long FakeOs::bytesWaiting(SocketHandle s) {
  log.push_back("bytesWaiting " + std::to_string(s));
  Socket* socket = find(s);
  if (socket == nullptr) {
    lastError = kWsaENotSock;
    // Minus one marks a socket that is not open, as 0 means open with nothing waiting.
    return -1;
  }
  return static_cast<long>(socket->incoming.size());
}

int FakeOs::lingerNone(SocketHandle s) {
  log.push_back("SO_LINGER 0 " + std::to_string(s));
  Socket* socket = find(s);
  if (socket == nullptr) {
    lastError = kWsaENotSock;
    return os::kSocketError;
  }
  socket->lingerNone = true;
  return 0;
}

unsigned FakeOs::computerName(os::ComputerNameKind kind, char* into, unsigned capacity) {
  log.push_back("GetComputerNameEx " + std::to_string(static_cast<int>(kind)));
  auto it = computerNames.find(kind);
  // The terminator needs room too, so a name of 8 characters fails with capacity 8 and fits with
  // 9. Nothing is copied on failure.
  if (it == computerNames.end() || it->second.size() >= capacity) return 0;
  std::memcpy(into, it->second.c_str(), it->second.size() + 1);
  return static_cast<unsigned>(it->second.size());
}

std::vector<std::string> FakeOs::dnsSuffixes() {
  log.push_back("GetAdaptersAddresses");
  return adapterSuffixes;
}

void FakeOs::portOut(std::uint16_t port, std::uint16_t value) {
  // Every value is kept in order for its port, so a test can check a whole pulse sequence and not
  // just the final state.
  portWrites[port].push_back(value);
  log.push_back("Out32 " + std::to_string(port) + " " + std::to_string(value));
}

void ShownRegisters::show(Register shown, std::uint32_t value) {
  // Indexed by the numeric value of the register, so this order must match the enumerators.
  static const char* const kNames[] = {"line", "delay", "X", "Y", "Z"};
  // Holds the latest value alone; earlier ones can be found in the log of the fake system, in
  // order with its other calls.
  values[shown] = value;
  os_.log.push_back(std::string("show ") + kNames[static_cast<int>(shown)] + " " +
                    std::to_string(value));
}
