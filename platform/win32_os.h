// The seam's win32 adapter: each operation of Os is one call into the real API.
#pragma once

#include "platform/os.h"
#include "platform/win32_pacer.h"

// Apart from the scratch WSADATA, the state kept here is the port driver's function, the main
// window's handle and the pacer. Code that uses the Os interface reaches the system through the
// overrides, while pacerKind() and setMainWindow() exist only on this class and need the concrete
// object. The pacer takes its timer, or raises the timer resolution, when this object is
// constructed and gives it back when the object is destroyed, so the object has to live as long as
// anything sleeps through it. Win32Pacer deletes its copy operations, so a Win32Os cannot be
// copied either.
class Win32Os final : public Os {
 public:
  // Binds the port driver (inpout32.dll's Out32) when one can be loaded, and chooses the pacer
  // that every sleep() uses for the whole run.
  Win32Os();

  // Fixed at construction. A single pause may still fall back to Sleep when the timer cannot be
  // set, and the kind reported here does not change.
  PacerKind pacerKind() const { return pacer_.kind(); }
  // The main window, once the runtime has made it: it owns the window's boxes and takes what
  // postToMainWindow posts. No box is shown and nothing posted before.
  void setMainWindow(WindowHandle window) { mainWindow_ = window; }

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
  // The front end's boxes: in win32_boxes.cpp.
  int showBox(const char* text, const char* caption, unsigned style, bool ofMainWindow) override;
  bool closeBox(const char* caption) override;
  bool quitPending() override;
  void setTimer(WindowHandle window, std::uintptr_t id, std::uint32_t periodMs) override;
  void killTimer(WindowHandle window, std::uintptr_t id) override;

  // With the high-resolution timer, 5 ms becomes a relative due time of -50000 units of 100 ns.
  void sleep(std::uint32_t ms) override;
  // Only 32 bits wide, so compare readings by unsigned difference, which stays right across one
  // wrap: 0x00000010 - 0xFFFFFFF0 is 0x20.
  std::uint32_t tickCount() override;
  std::uint64_t randomNumber() override;
  std::uint64_t systemTime() override;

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
  // A movable block has no fixed address: use the pointer only until the matching globalUnlock,
  // and give globalFree the handle, not this pointer.
  void* globalLock(MemoryHandle block) override;
  void globalUnlock(MemoryHandle block) override;
  void globalFree(MemoryHandle block) override;

  // Winsock requires this call to succeed before any other socket call.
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
  // Winsock keeps one last error per thread, so ask right after the call that failed, before
  // another call replaces it.
  bool socketWouldBlock() override;
  std::uint32_t localAddress(SocketHandle s) override;

  unsigned computerName(os::ComputerNameKind kind, char* into, unsigned capacity) override;
  std::vector<std::string> dnsSuffixes() override;  // in win32_adapters.cpp (Winsock 2 headers)

  bool hasPortOutput() override;
  void portOut(std::uint16_t port, std::uint16_t value) override;

  void logLine(const std::string& line) override;

 private:
  using Out32 = void(__stdcall*)(short port, short value);
  // Null while no driver is bound. The type's __stdcall has to match the DLL, because on 32-bit
  // x86 the called function removes its own arguments from the stack.
  Out32 out32_ = nullptr;
  WindowHandle mainWindow_ = 0;
  Win32Pacer pacer_;
  unsigned char wsaData_[512];  // WSADATA, filled by WSAStartup and never read
};
