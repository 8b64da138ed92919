// The seam's POSIX adapter and front end (redo-velto-server): each operation of Os as the POSIX
// call that does it, the message loop of posix_loop.h, and no window: what Window1 would show is
// held in a PosixFront and shown by the panel.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/os.h"
#include "platform/posix_front.h"
#include "platform/posix_loop.h"
#include "platform/posix_port_output.h"

class PosixOs final : public Os {
 public:
  // The main window's handle, to which the loop dispatches: no real window has it.
  static constexpr WindowHandle kMainWindow = 1;

  // No device switches the outputs until bindPortOutput names one: hasPortOutput is false.
  explicit PosixOs(PosixFront& front);
  PosixOs(const PosixOs&) = delete;
  PosixOs& operator=(const PosixOs&) = delete;

  // The device the outputs switch from now on (none: hasPortOutput is false). The setup names
  // the GPIO lines, so it is bound once the setup has been read, at start.
  void bindPortOutput(PortOutputDevice* output) { output_ = output; }

  PosixLoop& loop() { return loop_; }
  // Whether the listener's bind and listen went through, and why not (for the log).
  bool listening() const { return listenError_.empty() && listened_; }
  const std::string& listenError() const { return listenError_; }

  void setDlgItemInt(WindowHandle window, int id, std::uint32_t value) override;
  unsigned getDlgItemText(WindowHandle window, int id, char* text, int capacity) override;
  void setDlgItemText(WindowHandle window, int id, const char* text) override;
  WindowHandle getDlgItem(WindowHandle window, int id) override;
  void enableWindow(WindowHandle control, bool enabled) override;
  bool isWindowEnabled(WindowHandle control) override;
  void postMessage(WindowHandle window, unsigned message, std::uintptr_t wParam,
                   std::intptr_t lParam) override;
  void postToMainWindow(unsigned message, std::uintptr_t wParam) override;
  bool mainWindowMessageWaiting(unsigned message) override;
  int showBox(const char* text, const char* caption, unsigned style, bool ofMainWindow) override;
  bool closeBox(const char* caption) override;
  bool quitPending() override;
  void setTimer(WindowHandle window, std::uintptr_t id, std::uint32_t periodMs) override;
  void killTimer(WindowHandle window, std::uintptr_t id) override;

  void sleep(std::uint32_t ms) override;
  std::uint32_t tickCount() override;
  std::uint64_t randomNumber() override;
  std::uint64_t systemTime() override;

  // In posix_files.cpp.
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

  // In posix_sockets.cpp.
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
  bool socketWouldBlock() override;
  std::uint32_t localAddress(SocketHandle s) override;
  unsigned computerName(os::ComputerNameKind kind, char* into, unsigned capacity) override;
  std::vector<std::string> dnsSuffixes() override;

  bool hasPortOutput() override;
  void portOut(std::uint16_t port, std::uint16_t value) override;

  void logLine(const std::string& line) override;

 private:
  int failed();  // keeps errno of the socket call that failed; returns kSocketError

  PosixFront& front_;
  PortOutputDevice* output_ = nullptr;
  PosixLoop loop_;
  int lastSocketErrno_ = 0;
  bool listened_ = false;
  std::string listenError_;
  // Open descriptors that answered as a serial port, each with the bound on its writes: ms.
  std::map<int, std::uint32_t> serialPorts_;
};
