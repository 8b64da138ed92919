// The seam: everything the core asks of the operating system, and nothing else.
//
// The core (motion/, server/, app/ logic) includes this header and never a platform header. The
// win32 adapter (platform/win32_os.cpp) implements each operation as one call into the real API;
// the unit tests implement it with a recording fake. Handles are opaque integers of pointer size,
// as Win32's are, so the core can store and compare them without knowing what they point at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using WindowHandle = std::uintptr_t;  // HWND
using FileHandle = std::uintptr_t;    // HANDLE of a file or device
using MemoryHandle = std::uintptr_t;  // HGLOBAL
using SocketHandle = std::uintptr_t;  // SOCKET

// Win32 and Windows Sockets values the core passes through the seam. The adapter checks each
// against the platform's own definition at compile time.
namespace os {
constexpr FileHandle kInvalidFile = ~FileHandle{0};  // INVALID_HANDLE_VALUE
constexpr SocketHandle kInvalidSocket = ~SocketHandle{0};
constexpr int kSocketError = -1;

constexpr std::uint32_t kGenericRead = 0x80000000u;
constexpr std::uint32_t kGenericWrite = 0x40000000u;
constexpr std::uint32_t kCreateAlways = 2;
constexpr std::uint32_t kOpenExisting = 3;
constexpr std::uint32_t kFileShareRead = 0x1;
constexpr std::uint32_t kFileAttributeNormal = 0x80;

constexpr std::uint32_t kGmemZeroInit = 0x40;  // GMEM_FIXED | GMEM_ZEROINIT

constexpr unsigned kWmCreate = 0x0001;
constexpr unsigned kWmDestroy = 0x0002;
constexpr unsigned kWmClose = 0x0010;
constexpr unsigned kWmCommand = 0x0111;
constexpr unsigned kWmTimer = 0x0113;
constexpr unsigned kWmUser = 0x0400;

constexpr unsigned kMbOk = 0x0;
constexpr unsigned kMbIconInformation = 0x40;

constexpr int kAfInet = 2;
constexpr int kSockStream = 1;
constexpr long kFdRead = 0x01;
constexpr long kFdWrite = 0x02;
constexpr long kFdAccept = 0x08;
constexpr long kFdClose = 0x20;
constexpr int kSdSend = 1;  // shutdown(): no more sends
// listen()'s backlog that asks for the longest queue the system allows: WinSock 2's SOMAXCONN
// (winsock.h's SOMAXCONN, 5, is WinSock 1's fixed limit); Linux cuts it to net.core.somaxconn.
constexpr int kListenQueueMax = 0x7fffffff;

// GetComputerNameExA's COMPUTER_NAME_FORMAT values the core asks for.
enum class ComputerNameKind : int {
  DnsHostname = 1,
  DnsFullyQualified = 3,
};
}  // namespace os

// An IPv4 socket address exactly as bind() takes it: 16 bytes, port and address in network order.
struct SocketAddressV4 {
  std::uint16_t family;
  std::uint16_t port;
  std::uint32_t address;
  std::uint8_t zero[8];
};
static_assert(sizeof(SocketAddressV4) == 16, "sockaddr_in is 16 bytes");

// What tells one version of a file from another without reading it: its size and the times of
// its last write and of its last change (a write, a rename, new times or attributes), in the
// system's units: 100 ns since 1601, UTC. Setting the last-write time moves the change time.
struct FileStamp {
  std::uint64_t size = 0;
  std::uint64_t lastWrite = 0;
  std::uint64_t change = 0;
  bool operator==(const FileStamp& other) const {
    return size == other.size && lastWrite == other.lastWrite && change == other.change;
  }
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

class Os {
 public:
  virtual ~Os() = default;

  // Windows and controls, addressed through the parent window by control identifier.
  virtual void setDlgItemInt(WindowHandle window, int id, std::uint32_t value) = 0;  // unsigned
  virtual unsigned getDlgItemText(WindowHandle window, int id, char* text, int capacity) = 0;
  virtual void setDlgItemText(WindowHandle window, int id, const char* text) = 0;
  virtual WindowHandle getDlgItem(WindowHandle window, int id) = 0;
  virtual void enableWindow(WindowHandle control, bool enabled) = 0;
  virtual bool isWindowEnabled(WindowHandle control) = 0;
  // Puts a message in the queue of `window`'s thread behind those already there; whichever
  // message loop runs next on the thread dispatches it in its turn.
  virtual void postMessage(WindowHandle window, unsigned message, std::uintptr_t wParam,
                           std::intptr_t lParam) = 0;
  // The same for the program's main window, for the parts of the core that know no window: the
  // platform's front end made that window and knows it.
  virtual void postToMainWindow(unsigned message, std::uintptr_t wParam) = 0;
  // Whether a message `message` for the main window waits in the thread's queue (left there).
  virtual bool mainWindowMessageWaiting(unsigned message) = 0;

  // The program's boxes, as intents: the platform's front end shows and closes them (on Windows a
  // real MessageBoxA and its dialog; on POSIX a state the panel shows and closes).
  // Shows a modal box with one OK and returns its result once it is closed; meanwhile a nested
  // loop dispatches the thread's messages as the main loop does. `ofMainWindow`: one of the main
  // window's own boxes, which disables the window while it is up; otherwise a step box, owned by
  // no window.
  virtual int showBox(const char* text, const char* caption, unsigned style, bool ofMainWindow) = 0;
  // Gives the OK of this program's open box captioned `caption` (the innermost, should two be
  // open), as its OK button does; the box goes when control returns to its loop. False when the
  // front end finds no such box.
  virtual bool closeBox(const char* caption) = 0;
  // Whether the thread's quit message waits: the main window has been destroyed and the program
  // is ending. A modal box's loop that meets it puts it back and returns at once.
  virtual bool quitPending() = 0;
  // A timer that posts WM_TIMER with `id` to `window` every `periodMs`.
  virtual void setTimer(WindowHandle window, std::uintptr_t id, std::uint32_t periodMs) = 0;
  virtual void killTimer(WindowHandle window, std::uintptr_t id) = 0;

  // Time. sleep() blocks the thread; no message is handled meanwhile.
  virtual void sleep(std::uint32_t ms) = 0;
  virtual std::uint32_t tickCount() = 0;  // milliseconds since an arbitrary start, wrapping
  // 64 bits from the system's random number source.
  virtual std::uint64_t randomNumber() = 0;
  // The calendar clock: 100 ns since 1601, UTC. It moves when the clock is set, also backwards.
  virtual std::uint64_t systemTime() = 0;

  // Files and devices (synchronous, no overlapped I/O, no security attributes, no template).
  virtual FileHandle createFile(const char* path, std::uint32_t access, std::uint32_t shareMode,
                                std::uint32_t creation, std::uint32_t flags) = 0;
  virtual std::uint32_t getFileSize(FileHandle file) = 0;  // low 32 bits
  virtual std::uint32_t readFile(FileHandle file, void* into, std::uint32_t size) = 0;  // count
  virtual bool writeFile(FileHandle file, const void* bytes, std::uint32_t size) = 0;
  virtual void closeHandle(FileHandle file) = 0;
  // The stamp of the file at `path`, found without opening it; false when there is none.
  virtual bool pathStamp(const char* path, FileStamp& stamp) = 0;
  // The last-write and change times of an open file (its size comes from getFileSize).
  virtual bool fileTimes(FileHandle file, std::uint64_t& lastWrite, std::uint64_t& change) = 0;
  // Whether `file` answers the serial port's own query of its settings (GetCommState): disk
  // files, pipes and other devices (NUL, a console) do not.
  virtual bool isSerialPort(FileHandle file) = 0;
  // Bounds every later write to the serial port `file`: one that has not completed within
  // `totalMs` returns, having written less than asked (Win32: COMMTIMEOUTS' write total timeout,
  // read timeouts left as they were; POSIX: a wait for room of at most that long). False when
  // the device takes no such bound.
  virtual bool boundSerialWrites(FileHandle file, std::uint32_t totalMs) = 0;
  // Returns once what was written to `file` is on the disk.
  virtual bool flushFileBuffers(FileHandle file) = 0;
  // Renames the file `from` to `to`, replacing any file there, in one step that returns once it
  // is on the disk (MoveFileEx with replace and write-through).
  virtual bool moveFileReplacing(const char* from, const char* to) = 0;
  // Creates the folder `path`; false also when it exists already.
  virtual bool createDirectory(const char* path) = 0;
  // Where the program keeps its settings: the folder (the platform's place for a user's program
  // data and `folderName` in it, unless the front end was told another) and the file `fileName`
  // in it, each a path as createFile takes it. False when the system names no such place.
  virtual bool settingsPlace(const char* folderName, const char* fileName, std::string& folder,
                             std::string& file) = 0;
  // The path of the file `fileName` in `folder` (a path settingsPlace gave), as createFile takes
  // it.
  virtual std::string fileInFolder(const std::string& folder, const char* fileName) = 0;
  // The device that the serial port name `name`, as the operator types it, opens.
  virtual std::string serialDevicePath(const std::string& name) = 0;

  // Global memory.
  virtual MemoryHandle globalAlloc(std::uint32_t flags, std::uint32_t size) = 0;
  virtual void* globalLock(MemoryHandle block) = 0;
  virtual void globalUnlock(MemoryHandle block) = 0;
  virtual void globalFree(MemoryHandle block) = 0;

  // Windows Sockets 1.1; every socket registered with asyncSelect is non-blocking.
  virtual int wsaStartup(std::uint16_t version) = 0;
  virtual SocketHandle socket(int family, int type, int protocol) = 0;
  virtual int asyncSelect(SocketHandle s, WindowHandle window, unsigned message, long events) = 0;
  // htons, under a name no C library makes a macro of (glibc does when it optimises).
  virtual std::uint16_t networkOrder16(std::uint16_t hostShort) = 0;
  virtual int bind(SocketHandle s, const SocketAddressV4& address) = 0;
  virtual int listen(SocketHandle s, int backlog) = 0;
  virtual SocketHandle accept(SocketHandle listener) = 0;             // no peer address asked for
  virtual int recv(SocketHandle s, void* into, int size) = 0;         // flags 0
  virtual int send(SocketHandle s, const void* bytes, int size) = 0;  // flags 0
  virtual int shutdown(SocketHandle s, int how) = 0;
  virtual int closesocket(SocketHandle s) = 0;
  // How many received bytes wait to be read on `s` (ioctlsocket FIONREAD); -1 on an error.
  virtual long bytesWaiting(SocketHandle s) = 0;
  // SO_LINGER on with a time of 0: the next closesocket resets the connection at once rather
  // than closing it in order, so its client sees the answer was cut.
  virtual int lingerNone(SocketHandle s) = 0;
  // Whether the last socket call that failed did so only because it would have had to wait
  // (nothing to receive yet, no room to send): the connection is still there.
  virtual bool socketWouldBlock() = 0;
  // The local IPv4 address of the connection `s`, in network byte order (getsockname): the
  // address the client reached the PC by. 0 when the system cannot tell.
  virtual std::uint32_t localAddress(SocketHandle s) = 0;

  // The computer's name of `kind` into `into` (zero-terminated); its length, 0 when the system
  // cannot tell it or it does not fit in `capacity`.
  virtual unsigned computerName(os::ComputerNameKind kind, char* into, unsigned capacity) = 0;
  // The connection-specific DNS suffix of each network adapter that has one ("fritz.box"), as
  // the system's adapter list tells them; none when it tells none.
  virtual std::vector<std::string> dnsSuffixes() = 0;

  // Output to an I/O port through the port driver found at start-up.
  virtual bool hasPortOutput() = 0;
  virtual void portOut(std::uint16_t port, std::uint16_t value) = 0;

  // One line of the program's log, without its line end: what the operator or the journal
  // should learn of that no answer or window tells everyone who asked (stderr on POSIX; the
  // debugger's output and the standard error handle, when there is one, on Windows).
  virtual void logLine(const std::string& line) = 0;
};
