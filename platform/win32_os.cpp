// One-line calls into Win32 and Windows Sockets 1.1. No decisions live here.
#include "platform/win32_os.h"

#include "platform/serial_names.h"

#include <windows.h>

#include <bcrypt.h>
#include <shlobj.h>
#include <winsock.h>
#include <winternl.h>

// ntdll's query of a path's attributes, times and size, without opening the file: the only one
// that also gives the change time (GetFileAttributesEx drops it). Under Wine it is a stat in the
// program's own process, with no wineserver round trip.
extern "C" NTSTATUS NTAPI NtQueryFullAttributesFile(const OBJECT_ATTRIBUTES* attributes,
                                                    FILE_NETWORK_OPEN_INFORMATION* information);

// INVALID_HANDLE_VALUE is (HANDLE)-1, all bits set, as kInvalidFile is.
static_assert(sizeof(FileHandle) == sizeof(HANDLE) && sizeof(WindowHandle) == sizeof(HWND),
              "handles are pointer-sized");
// The seam's values go into the Windows calls below unconverted, so each must equal its Windows
// namesake; a difference stops the build here.
static_assert(os::kInvalidSocket == INVALID_SOCKET, "INVALID_SOCKET");
static_assert(os::kSocketError == SOCKET_ERROR, "SOCKET_ERROR");
static_assert(os::kGenericRead == GENERIC_READ && os::kGenericWrite == GENERIC_WRITE, "access");
static_assert(os::kOpenExisting == OPEN_EXISTING && os::kCreateAlways == CREATE_ALWAYS, "creation");
static_assert(os::kFileShareRead == FILE_SHARE_READ, "FILE_SHARE_READ");
static_assert(os::kFileAttributeNormal == FILE_ATTRIBUTE_NORMAL, "FILE_ATTRIBUTE_NORMAL");
// computerName casts the enum straight to COMPUTER_NAME_FORMAT.
static_assert(static_cast<int>(os::ComputerNameKind::DnsHostname) == ComputerNameDnsHostname &&
                  static_cast<int>(os::ComputerNameKind::DnsFullyQualified) ==
                      ComputerNameDnsFullyQualified,
              "COMPUTER_NAME_FORMAT");
static_assert(os::kGmemZeroInit == GMEM_ZEROINIT, "GMEM_ZEROINIT");
static_assert(os::kWmCreate == WM_CREATE && os::kWmDestroy == WM_DESTROY &&
                  os::kWmClose == WM_CLOSE,
              "window messages");
static_assert(os::kWmCommand == WM_COMMAND && os::kWmTimer == WM_TIMER, "window messages");
static_assert(os::kWmUser == WM_USER, "WM_USER");
static_assert(os::kMbOk == MB_OK, "box styles");
static_assert(os::kMbIconInformation == MB_ICONINFORMATION, "box styles");
static_assert(os::kAfInet == AF_INET && os::kSockStream == SOCK_STREAM, "socket kinds");
static_assert(os::kFdRead == FD_READ && os::kFdWrite == FD_WRITE, "socket events");
static_assert(os::kFdAccept == FD_ACCEPT && os::kFdClose == FD_CLOSE, "socket events");
// Compared with the bare number because the Winsock 1.1 header has no SD_SEND.
static_assert(os::kSdSend == 1, "SD_SEND");
// bind passes the seam's address as a sockaddr_in by a cast. Only the size is checked here, so the
// field order must be kept by hand.
static_assert(sizeof(SocketAddressV4) == sizeof(sockaddr_in), "sockaddr_in");
static_assert(sizeof(WSADATA) <= 512, "room for WSADATA");

namespace {
HWND hwnd(WindowHandle w) {
  return reinterpret_cast<HWND>(w);
}
HANDLE handle(FileHandle f) {
  return reinterpret_cast<HANDLE>(f);
}
HGLOBAL global(MemoryHandle m) {
  return reinterpret_cast<HGLOBAL>(m);
}
// File times count 100 ns units, so one millisecond is 10000.
std::uint64_t ticks(const LARGE_INTEGER& time) {
  return static_cast<std::uint64_t>(time.QuadPart);
}
}  // namespace

Win32Os::Win32Os() {
  // Loaded at run time, so the program also starts on a machine without the DLL. It is not freed
  // here, which keeps out32_ callable.
  if (HMODULE library = ::LoadLibraryA("inpout32.dll")) {
    // The step through void* avoids a compiler warning about casting between unlike function
    // types. An absent export gives null, which hasPortOutput reports as no output.
    out32_ = reinterpret_cast<Out32>(reinterpret_cast<void*>(::GetProcAddress(library, "Out32")));
  }
}

// FALSE shows the value as unsigned: 0xFFFFFFFF appears as 4294967295, not -1.
void Win32Os::setDlgItemInt(WindowHandle window, int id, std::uint32_t value) {
  ::SetDlgItemInt(hwnd(window), id, value, FALSE);
}
unsigned Win32Os::getDlgItemText(WindowHandle window, int id, char* text, int capacity) {
  // The count leaves out the terminating zero; longer text is cut to capacity - 1 characters.
  return ::GetDlgItemTextA(hwnd(window), id, text, capacity);
}
void Win32Os::setDlgItemText(WindowHandle window, int id, const char* text) {
  ::SetDlgItemTextA(hwnd(window), id, text);
}
WindowHandle Win32Os::getDlgItem(WindowHandle window, int id) {
  return reinterpret_cast<WindowHandle>(::GetDlgItem(hwnd(window), id));
}
void Win32Os::enableWindow(WindowHandle control, bool enabled) {
  ::EnableWindow(hwnd(control), enabled ? TRUE : FALSE);
}
bool Win32Os::isWindowEnabled(WindowHandle control) {
  return ::IsWindowEnabled(hwnd(control)) != FALSE;
}
// Only queues the message and returns; the window procedure sees it when the message loop gets to
// it.
void Win32Os::postMessage(WindowHandle window, unsigned message, std::uintptr_t wParam,
                          std::intptr_t lParam) {
  ::PostMessageA(hwnd(window), message, wParam, lParam);
}
void Win32Os::postToMainWindow(unsigned message, std::uintptr_t wParam) {
  ::PostMessageA(hwnd(mainWindow_), message, wParam, 0);
}
bool Win32Os::mainWindowMessageWaiting(unsigned message) {
  MSG waiting;
  // The same message as both ends of the range filters for it alone, and PM_NOREMOVE leaves it for
  // the loop. PeekMessage also delivers messages sent by other threads, so a window procedure may
  // run inside this call.
  return ::PeekMessageA(&waiting, hwnd(mainWindow_), message, message, PM_NOREMOVE) != FALSE;
}
bool Win32Os::quitPending() {
  MSG message;
  // WM_QUIT belongs to no window, hence the null handle. It must stay queued, or the message loop
  // would not see it and end.
  return ::PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
}
// With no callback the timer arrives as WM_TIMER. Setting an id the window already uses replaces
// that timer and starts the new period.
void Win32Os::setTimer(WindowHandle window, std::uintptr_t id, std::uint32_t periodMs) {
  ::SetTimer(hwnd(window), id, periodMs, nullptr);
}
void Win32Os::killTimer(WindowHandle window, std::uintptr_t id) {
  ::KillTimer(hwnd(window), id);
}

void Win32Os::sleep(std::uint32_t ms) {
  pacer_.sleep(ms);
}
std::uint32_t Win32Os::tickCount() {
  // Wraps to 0 after about 49.7 days, so compare times by unsigned subtraction: from 0xFFFFFFF0 to
  // 0x10 is 32 ms.
  return ::GetTickCount();
}
std::uint64_t Win32Os::randomNumber() {
  // The system-preferred flag goes with a null algorithm handle, so there is no provider to open
  // or close.
  std::uint64_t number = 0;
  ::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&number), sizeof number,
                    BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  return number;
}
std::uint64_t Win32Os::systemTime() {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // The result is in 100 ns units since 1601, UTC.
  return (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

FileHandle Win32Os::createFile(const char* path, std::uint32_t access, std::uint32_t shareMode,
                               std::uint32_t creation, std::uint32_t flags) {
  // A failed open comes back as all bits set, which is kInvalidFile, not as 0.
  return reinterpret_cast<FileHandle>(
      ::CreateFileA(path, access, shareMode, nullptr, creation, flags, nullptr));
}
std::uint32_t Win32Os::getFileSize(FileHandle file) {
  // Returns the low 32 bits of the size, as the high part is not asked for; a failure gives
  // 0xFFFFFFFF.
  return ::GetFileSize(handle(file), nullptr);
}
std::uint32_t Win32Os::readFile(FileHandle file, void* into, std::uint32_t size) {
  // Stays 0 when the read fails, so a caller sees the same result as at the end of the file.
  DWORD read = 0;
  ::ReadFile(handle(file), into, size, &read, nullptr);
  return read;
}
bool Win32Os::writeFile(FileHandle file, const void* bytes, std::uint32_t size) {
  DWORD written = 0;
  // A short write counts as failure. On a serial port a write that runs into its timeout can
  // succeed with fewer bytes, and the count catches that.
  return ::WriteFile(handle(file), bytes, size, &written, nullptr) != FALSE && written == size;
}
void Win32Os::closeHandle(FileHandle file) {
  ::CloseHandle(handle(file));
}
bool Win32Os::pathStamp(const char* path, FileStamp& stamp) {
  // The native call takes the path in NT form, "\??\" and the path in UTF-16; the page paths
  // are ASCII.
  wchar_t name[MAX_PATH + 4] = L"\\??\\";
  // The prefix already fills four places. It also means the path must be a full one, as the NT
  // form knows no current directory.
  USHORT length = 4;
  // Stops at 263 characters, prefix included, so the array of 264 is not overrun. The cast to
  // unsigned char keeps a byte above 127 from being sign-extended.
  for (const char* c = path; *c != '\0' && length < MAX_PATH + 3; ++c) {
    name[length++] = static_cast<unsigned char>(*c);
  }
  // UNICODE_STRING lengths are in bytes, not characters: "C:\a" with its prefix is 8 characters,
  // so 16.
  UNICODE_STRING unicode{static_cast<USHORT>(length * sizeof(wchar_t)), sizeof name, name};
  OBJECT_ATTRIBUTES attributes;
  // Case is ignored, as it is when Win32 opens a path.
  InitializeObjectAttributes(&attributes, &unicode, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  FILE_NETWORK_OPEN_INFORMATION information;
  // An NTSTATUS below zero is a warning or an error; stamp is then left as it was.
  if (NtQueryFullAttributesFile(&attributes, &information) < 0) return false;
  stamp = FileStamp{ticks(information.EndOfFile), ticks(information.LastWriteTime),
                    ticks(information.ChangeTime)};
  return true;
}
// Gives the same two times as pathStamp, but from an open handle, so the two can be compared. Both
// outputs are untouched on failure.
bool Win32Os::fileTimes(FileHandle file, std::uint64_t& lastWrite, std::uint64_t& change) {
  FILE_BASIC_INFO basic;
  if (!::GetFileInformationByHandleEx(handle(file), FileBasicInfo, &basic, sizeof basic)) {
    return false;
  }
  lastWrite = ticks(basic.LastWriteTime);
  change = ticks(basic.ChangeTime);
  return true;
}
bool Win32Os::isSerialPort(FileHandle file) {
  DCB settings{};
  settings.DCBlength = sizeof settings;
  // GetCommState works only on a communications device, so its success is the answer; the settings
  // are thrown away. DCBlength has to be filled in before the call.
  return ::GetCommState(handle(file), &settings) != FALSE;
}
bool Win32Os::boundSerialWrites(FileHandle file, std::uint32_t totalMs) {
  COMMTIMEOUTS timeouts;
  // The current values are read first so that the read timeouts go back unchanged.
  if (::GetCommTimeouts(handle(file), &timeouts) == FALSE) return false;
  // Windows allows multiplier times bytes plus constant. With a multiplier of 0, a totalMs of 500
  // bounds a write of 1 byte and one of 100 bytes alike. A totalMs of 0 means no limit at all.
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = totalMs;
  return ::SetCommTimeouts(handle(file), &timeouts) != FALSE;
}

bool Win32Os::flushFileBuffers(FileHandle file) {
  return ::FlushFileBuffers(handle(file)) != 0;
}

bool Win32Os::moveFileReplacing(const char* from, const char* to) {
  // Write-through returns only once the move is on disk. Without the copy flag, a move to another
  // volume fails.
  return ::MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool Win32Os::createDirectory(const char* path) {
  // False also when the folder already exists; the parent must be there, as only the last level is
  // made.
  return ::CreateDirectoryA(path, nullptr) != 0;
}

// Only works out the two paths and creates neither. On failure folder and file keep their old
// values.
bool Win32Os::settingsPlace(const char* folderName, const char* fileName, std::string& folder,
                            std::string& file) {
  char localAppData[MAX_PATH];  // the call writes up to MAX_PATH bytes, no trailing backslash
  if (FAILED(::SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT,
                                localAppData))) {
    return false;
  }
  folder = fileInFolder(localAppData, folderName);
  file = fileInFolder(folder, fileName);
  return true;
}
std::string Win32Os::fileInFolder(const std::string& folder, const char* fileName) {
  return folder + "\\" + fileName;
}
std::string Win32Os::serialDevicePath(const std::string& name) {
  return win32SerialPath(name);
}

MemoryHandle Win32Os::globalAlloc(std::uint32_t flags, std::uint32_t size) {
  return reinterpret_cast<MemoryHandle>(::GlobalAlloc(flags, size));
}
// Each successful lock needs its own globalUnlock; the pointer of a movable block may go stale
// after that.
void* Win32Os::globalLock(MemoryHandle block) {
  return ::GlobalLock(global(block));
}
void Win32Os::globalUnlock(MemoryHandle block) {
  ::GlobalUnlock(global(block));
}
void Win32Os::globalFree(MemoryHandle block) {
  ::GlobalFree(global(block));
}

int Win32Os::wsaStartup(std::uint16_t version) {
  // The error code is the return value itself; WSAGetLastError cannot be used when startup fails.
  return ::WSAStartup(version, reinterpret_cast<WSADATA*>(wsaData_));
}
SocketHandle Win32Os::socket(int family, int type, int protocol) {
  return ::socket(family, type, protocol);
}
int Win32Os::asyncSelect(SocketHandle s, WindowHandle window, unsigned message, long events) {
  // Also makes the socket non-blocking, so from then on recv, send and accept can fail merely
  // because they would have to wait.
  return ::WSAAsyncSelect(s, hwnd(window), message, events);
}
std::uint16_t Win32Os::networkOrder16(std::uint16_t hostShort) {
  return ::htons(hostShort);
}
int Win32Os::bind(SocketHandle s, const SocketAddressV4& address) {
  return ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
}
int Win32Os::listen(SocketHandle s, int backlog) {
  return ::listen(s, backlog);
}
SocketHandle Win32Os::accept(SocketHandle listener) {
  // The new socket inherits the listener's window, message and events from asyncSelect.
  return ::accept(listener, nullptr, nullptr);
}
int Win32Os::recv(SocketHandle s, void* into, int size) {
  // 0 means the other side has finished sending; SOCKET_ERROR may just mean that nothing has
  // arrived yet.
  return ::recv(s, static_cast<char*>(into), size, 0);
}
int Win32Os::send(SocketHandle s, const void* bytes, int size) {
  return ::send(s, static_cast<const char*>(bytes), size, 0);
}
int Win32Os::shutdown(SocketHandle s, int how) {
  return ::shutdown(s, how);
}
int Win32Os::closesocket(SocketHandle s) {
  return ::closesocket(s);
}
long Win32Os::bytesWaiting(SocketHandle s) {
  u_long waiting = 0;
  // -1 tells a failed query apart from an empty buffer, which gives 0.
  return ::ioctlsocket(s, FIONREAD, &waiting) == 0 ? static_cast<long>(waiting) : -1;
}
int Win32Os::lingerNone(SocketHandle s) {
  // On with zero seconds makes closesocket drop the connection with a reset and discard unsent
  // data, so it must be set before closing.
  const linger abortive{1, 0};  // l_onoff, l_linger in s
  return ::setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abortive),
                      sizeof abortive);
}
bool Win32Os::socketWouldBlock() {
  // Looks at this thread's last socket error, so ask right after the call that failed, before
  // another one replaces it.
  return ::WSAGetLastError() == WSAEWOULDBLOCK;
}
std::uint32_t Win32Os::localAddress(SocketHandle s) {
  sockaddr_in local{};
  int length = sizeof local;
  if (::getsockname(s, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
  // The address stays in network byte order; 0 stands for failure or another address family.
  return local.sin_family == AF_INET ? local.sin_addr.s_addr : 0;
}

unsigned Win32Os::computerName(os::ComputerNameKind kind, char* into, unsigned capacity) {
  DWORD size = capacity;  // in: the room; out: the length, the terminating zero not counted
  // When the buffer is too small, size holds the room needed, not a length, so a failure must give
  // 0 instead.
  return ::GetComputerNameExA(static_cast<COMPUTER_NAME_FORMAT>(kind), into, &size) ? size : 0;
}

bool Win32Os::hasPortOutput() {
  return out32_ != nullptr;
}
void Win32Os::portOut(std::uint16_t port, std::uint16_t value) {
  // Calls through out32_ unchecked, so hasPortOutput must be true first. The casts keep all 16
  // bits: 0xFFFF passes as -1.
  out32_(static_cast<short>(port), static_cast<short>(value));
}

void Win32Os::logLine(const std::string& line) {
  // A window program has a standard error handle only when its starter gave it one (a
  // redirection, Wine started from a shell); without one the write fails and the debugger's
  // output alone has the line.
  const std::string text = "Project1: " + line + "\r\n";
  ::OutputDebugStringA(text.c_str());
  // WriteFile requires somewhere to put the count when no OVERLAPPED is given, though the count is
  // not used.
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()),
              &written, nullptr);
}
