// A recording fake of the seam for the unit tests. It keeps what each call did in plain fields a
// test reads back, and one ordered log of every call for tests about order.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "motion/link_sink.h"
#include "motion/register_sink.h"
#include "platform/os.h"

// The device path SerialLink opens for the port name "COM1".
inline constexpr char kCom1[] = "\\\\.\\COM1";

class FakeOs : public Os {
 public:
  struct Box {
    WindowHandle owner;
    std::string text;
    std::string caption;
    unsigned style;
    int oks = 0;  // times its OK was given with closeBox while it was open
  };
  // A message put in the queue with postMessage, not yet dispatched.
  struct Posted {
    WindowHandle window;
    unsigned message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
  };
  struct Opened {
    std::string path;
    std::uint32_t access;
    std::uint32_t shareMode;
    std::uint32_t creation;
    std::uint32_t flags;
  };
  // One socket of the fake network: what its peer sent and what the program sent back.
  struct Socket {
    std::string incoming;     // bytes waiting to be received
    std::string sent;         // bytes the program sent, in order
    long events = 0;          // the last asyncSelect mask
    bool peerClosed = false;  // recv of an empty `incoming` returns 0 rather than would-block
    // The peer closes its side once the program shuts down its sending side, as a browser that
    // has its whole answer does; false: it stays, and the connection drains.
    bool closesOnShutdown = true;
    int recvError = 0;  // non-zero: recv fails with this error, as after a reset
    bool shutDown = false;
    bool closed = false;
    bool reset = false;  // closed with SO_LINGER 0: the peer saw a reset, not an orderly end
    int sendLimit = -1;  // most bytes one send takes (-1: all); 0 makes send would-block
    // A slow reader: sends take `sendRoom` bytes in all (-1: no limit) before they would block,
    // until a test gives more room (the client read some) and delivers FD_WRITE.
    int sendRoom = -1;
    bool lingerNone = false;  // SO_LINGER 0 is set: the close will reset
  };

  // --- What the calls left behind -------------------------------------------------------------
  std::vector<std::string> log;          // every call in order, e.g. "SetDlgItemInt 1000 3"
  std::map<int, std::uint32_t> numbers;  // the last number shown in each control
  std::map<int, std::string> texts;      // control texts that getDlgItemText reads
  std::map<int, bool> enabled;           // enabled state by control identifier
  std::vector<Box> boxes;
  std::vector<std::uint32_t> sleeps;         // ms, in order
  std::vector<Opened> opens;                 // every createFile call
  SocketAddressV4 boundAddress{};            // the address the last bind was given
  std::map<std::string, std::string> files;  // existing files and devices; writes append
  std::set<std::string> heldFiles;           // files another program holds open without sharing
  std::map<std::uint16_t, std::vector<std::uint16_t>> portWrites;
  bool portOutputPresent = false;
  std::vector<std::string> logged;                 // the program's log lines, in order
  std::map<std::uintptr_t, std::uint32_t> timers;  // id: period in ms
  std::uint32_t readLimit = 0xFFFFFFFFu;           // most bytes one readFile delivers
  std::uint32_t allocLimit = 0xFFFFFFFFu;  // a larger globalAlloc fails, as with no memory left
  // The calendar clock systemTime() reads, 100 ns since 1601; a test sets it, also backwards.
  std::uint64_t clock = 0;
  // The times of each file in `files` (none: both 0), as the file system records them: the clock
  // rounded down to `timeGranularity` (1: exact; 20000000: FAT's 2 s).
  struct Times {
    std::uint64_t lastWrite = 0;
    std::uint64_t change = 0;
  };
  std::map<std::string, Times> times;
  std::uint64_t timeGranularity = 1;
  std::map<os::ComputerNameKind, std::string> computerNames;  // what computerName tells
  std::vector<std::string> adapterSuffixes;                   // what dnsSuffixes tells
  // Files and devices (of `files`) that are no serial port: GetCommState fails on them, as on a
  // disk file or NUL.
  std::set<std::string> notSerialPorts;
  // The write bound each open serial port was given (boundSerialWrites), by path; a path in
  // `unboundable` refuses one.
  std::map<std::string, std::uint32_t> writeBounds;
  std::set<std::string> unboundable;
  // The address every connection was reached by, as getsockname tells it: network byte order.
  std::uint32_t localIp = 0x0100007Fu;  // 127.0.0.1
  bool deviceRefuses = false;           // writeFile takes nothing and fails, as a device gone away
  bool quitPosted = false;  // the main window has been destroyed: the quit message waits
  // The local application data folder settingsPlace() puts the settings in ("": none), and the
  // folders that exist: a file is created only in one of them.
  std::string localAppData = "C:\\Users\\op\\AppData\\Local";
  std::set<std::string> directories{localAppData};
  bool failMoves = false;  // moveFileReplacing fails, as when the target is held open
  // moveFileReplacing throws SimulatedCrash before it renames: the process ends there, its files
  // as the last write and flush left them.
  bool crashAtMove = false;
  struct SimulatedCrash {};

  // Runs inside each box, as the box's nested message loop would run other handlers. It does not
  // run for a box whose OK was given by a posted message the box's loop dispatched first.
  std::function<void(const Box&)> onMessageBox;
  // Where a box's loop dispatches the posted messages it finds queued as it opens (unset: they
  // stay queued). The loop stops dispatching once the box's OK has been given.
  std::function<void(const Posted&)> dispatchPosted;
  std::deque<Posted> posted;  // messages posted and not yet dispatched, oldest first
  std::deque<unsigned> postedMessages() const;  // their message numbers
  // The main window, which owns the window's boxes and takes what postToMainWindow posts.
  WindowHandle mainWindow = 0x5150;

  // Sockets by handle. socket() and accept() hand out handles from `nextSocket` on; accept()
  // takes the next entry of `pendingConnections` (its incoming bytes) or fails.
  std::map<SocketHandle, Socket> sockets;
  std::deque<std::string> pendingConnections;
  SocketHandle nextSocket = 100;
  bool failSocket = false;
  bool failAsyncSelect = false;
  bool failBind = false;
  int lastError = 0;  // the Windows Sockets error of the last socket call that failed
  static constexpr int kWsaEWouldBlock = 10035;
  std::uint32_t now = 0;               // tickCount(); a wait that runs out its timeout advances it
  std::uint64_t random = 0x5eed0000u;  // randomNumber() returns it, then adds 1: each draw differs

  // --- Questions the tests ask ----------------------------------------------------------------
  std::string written(const std::string& path) const;  // bytes written to a device so far
  // Changes to a file as other programs make them, each recording the clock as the file system
  // would: a rewrite moves both times; setting the last-write time moves the change time; a
  // file renamed over another takes its own last-write time and a new change time along.
  void rewrite(const std::string& path, const std::string& content);
  void setLastWrite(const std::string& path, std::uint64_t lastWrite);
  void renameOver(const std::string& from, const std::string& to);
  int openFileHandles() const { return static_cast<int>(handles_.size()); }
  int liveBlocks() const { return static_cast<int>(blocks_.size()); }
  std::string traceTexts() const;  // the texts of the "nDebug" boxes, concatenated
  std::size_t openBoxCount() const { return openBoxes_.size(); }
  // The steps those boxes traced as their step letters: 0 B, 1 A, 2 D, 3 C.
  std::string stepLetters() const;

  // --- Os ------------------------------------------------------------------------------------
  void setDlgItemInt(WindowHandle window, int id, std::uint32_t value) override;
  unsigned getDlgItemText(WindowHandle window, int id, char* text, int capacity) override;
  void setDlgItemText(WindowHandle window, int id, const char* text) override;
  WindowHandle getDlgItem(WindowHandle window, int id) override;
  void enableWindow(WindowHandle control, bool enabled) override;
  bool isWindowEnabled(WindowHandle control) override;
  void postMessage(WindowHandle window, unsigned message, std::uintptr_t wParam,
                   std::intptr_t lParam) override;
  void postToMainWindow(unsigned message, std::uintptr_t wParam) override {
    postMessage(mainWindow, message, wParam, 0);
  }
  bool mainWindowMessageWaiting(unsigned message) override;
  int showBox(const char* text, const char* caption, unsigned style, bool ofMainWindow) override;
  bool closeBox(const char* caption) override;
  bool quitPending() override { return quitPosted; }
  void setTimer(WindowHandle window, std::uintptr_t id, std::uint32_t periodMs) override;
  void killTimer(WindowHandle window, std::uintptr_t id) override;
  void sleep(std::uint32_t ms) override;
  std::uint32_t tickCount() override { return now; }
  std::uint64_t randomNumber() override { return random++; }
  std::uint64_t systemTime() override { return clock; }
  FileHandle createFile(const char* path, std::uint32_t access, std::uint32_t shareMode,
                        std::uint32_t creation, std::uint32_t flags) override;
  std::uint32_t getFileSize(FileHandle file) override;
  std::uint32_t readFile(FileHandle file, void* into, std::uint32_t size) override;
  bool writeFile(FileHandle file, const void* bytes, std::uint32_t size) override;
  void closeHandle(FileHandle file) override;
  bool pathStamp(const char* path, FileStamp& stamp) override;
  bool fileTimes(FileHandle file, std::uint64_t& lastWrite, std::uint64_t& change) override;
  bool isSerialPort(FileHandle file) override;
  bool boundSerialWrites(FileHandle file, std::uint32_t totalMs) override;
  bool flushFileBuffers(FileHandle file) override;
  bool moveFileReplacing(const char* from, const char* to) override;
  bool createDirectory(const char* path) override;
  bool settingsPlace(const char* folderName, const char* fileName, std::string& folder,
                     std::string& file) override;
  std::string fileInFolder(const std::string& folder, const char* fileName) override;
  std::string serialDevicePath(const std::string& name) override;
  MemoryHandle globalAlloc(std::uint32_t flags, std::uint32_t size) override;
  void* globalLock(MemoryHandle block) override;
  void globalUnlock(MemoryHandle block) override;
  void globalFree(MemoryHandle block) override;
  int wsaStartup(std::uint16_t version) override;
  SocketHandle socket(int family, int type, int protocol) override;
  int asyncSelect(SocketHandle s, WindowHandle window, unsigned message, long events) override;
  std::uint16_t networkOrder16(std::uint16_t hostShort) override;
  int bind(SocketHandle s, const SocketAddressV4& address) override;
  int listen(SocketHandle s, int backlog) override;
  SocketHandle accept(SocketHandle listener) override;
  int recv(SocketHandle s, void* into, int size) override;
  int send(SocketHandle s, const void* bytes, int size) override;
  int shutdown(SocketHandle s, int how) override;
  int closesocket(SocketHandle s) override;
  long bytesWaiting(SocketHandle s) override;
  int lingerNone(SocketHandle s) override;
  bool socketWouldBlock() override { return lastError == kWsaEWouldBlock; }
  std::uint32_t localAddress(SocketHandle) override { return localIp; }
  unsigned computerName(os::ComputerNameKind kind, char* into, unsigned capacity) override;
  std::vector<std::string> dnsSuffixes() override;
  bool hasPortOutput() override { return portOutputPresent; }
  void portOut(std::uint16_t port, std::uint16_t value) override;
  void logLine(const std::string& line) override { logged.push_back(line); }

 private:
  std::vector<std::size_t> openBoxes_;         // indices into `boxes`, outermost first
  std::map<FileHandle, std::string> handles_;  // open handle: path
  FileHandle nextHandle_ = 0x10;
  std::map<MemoryHandle, std::vector<unsigned char>> blocks_;
  MemoryHandle nextBlock_ = 0x1000;
  Socket* find(SocketHandle s);
  std::uint64_t recordedNow() const { return clock - clock % timeGranularity; }
};

// The motion core's register reports, recorded: the last value of each register, and a line
// "show <register> <value>" in the fake's log, so that their order against the pauses shows.
// The motion core's report that it closed the link, recorded: a count, and a line "link closed"
// in the fake's log.
class ShownLink final : public LinkSink {
 public:
  explicit ShownLink(FakeOs& os) : os_(os) {}
  void linkClosed() override {
    ++closed;
    os_.log.push_back("link closed");
  }

  int closed = 0;

 private:
  FakeOs& os_;
};

class ShownRegisters final : public RegisterSink {
 public:
  explicit ShownRegisters(FakeOs& os) : os_(os) {}
  void show(Register shown, std::uint32_t value) override;

  std::map<Register, std::uint32_t> values;

 private:
  FakeOs& os_;
};
