// Sockets and the computer's names for the POSIX front end. Every socket is non-blocking, as
// WSAAsyncSelect makes it; "would block" is kept for socketWouldBlock, never compared by the core.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/posix_os.h"
#include "platform/resolv_suffixes.h"

static_assert(sizeof(SocketAddressV4) == sizeof(sockaddr_in), "sockaddr_in");
static_assert(os::kAfInet == AF_INET && os::kSockStream == SOCK_STREAM, "socket kinds");
static_assert(os::kSdSend == SHUT_WR, "shutdown(): no more sends");

namespace {
int fd(SocketHandle s) {
  return static_cast<int>(s);
}
}  // namespace

int PosixOs::failed() {
  lastSocketErrno_ = errno;
  return os::kSocketError;
}
bool PosixOs::socketWouldBlock() {
  return lastSocketErrno_ == EAGAIN || lastSocketErrno_ == EWOULDBLOCK;
}

int PosixOs::wsaStartup(std::uint16_t) {
  return 0;
}
SocketHandle PosixOs::socket(int family, int type, int protocol) {
  const int s = ::socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
  if (s < 0) {
    failed();
    return os::kInvalidSocket;
  }
  // A restart binds its port again at once, though the last run's connections linger in
  // TIME_WAIT (Windows allows that by default; Linux only with this).
  const int on = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  return static_cast<SocketHandle>(s);
}
int PosixOs::asyncSelect(SocketHandle s, WindowHandle window, unsigned message, long events) {
  watchSocket(loop_, fd(s), window, message, events);
  return 0;
}
std::uint16_t PosixOs::networkOrder16(std::uint16_t hostShort) {
  return ::htons(hostShort);
}
int PosixOs::bind(SocketHandle s, const SocketAddressV4& address) {
  sockaddr_in in{};
  std::memcpy(&in, &address, sizeof in);
  in.sin_family = AF_INET;  // the seam's family is a Windows u_short; Linux's sa_family_t too
  if (::bind(fd(s), reinterpret_cast<const sockaddr*>(&in), sizeof in) == 0) return 0;
  listenError_ = std::strerror(errno);
  return failed();
}
int PosixOs::listen(SocketHandle s, int backlog) {
  if (::listen(fd(s), backlog) == 0) {
    listened_ = true;
    return 0;
  }
  listenError_ = std::strerror(errno);
  return failed();
}
SocketHandle PosixOs::accept(SocketHandle listener) {
  acceptCalled(loop_, fd(listener));
  const int s = ::accept4(fd(listener), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (s < 0) {
    failed();
    return os::kInvalidSocket;
  }
  return static_cast<SocketHandle>(s);
}
int PosixOs::recv(SocketHandle s, void* into, int size) {
  readCalled(loop_, fd(s));
  const ssize_t got = ::recv(fd(s), into, static_cast<std::size_t>(size), 0);
  return got >= 0 ? static_cast<int>(got) : failed();
}
int PosixOs::send(SocketHandle s, const void* bytes, int size) {
  const ssize_t sent = ::send(fd(s), bytes, static_cast<std::size_t>(size), MSG_NOSIGNAL);
  if (sent >= 0) return static_cast<int>(sent);
  const int result = failed();
  if (socketWouldBlock()) sendWouldBlock(loop_, fd(s));
  return result;
}
int PosixOs::shutdown(SocketHandle s, int how) {
  return ::shutdown(fd(s), how) == 0 ? 0 : failed();
}
int PosixOs::closesocket(SocketHandle s) {
  forgetSocket(loop_, fd(s));
  return ::close(fd(s)) == 0 ? 0 : failed();
}
long PosixOs::bytesWaiting(SocketHandle s) {
  int waiting = 0;
  return ::ioctl(fd(s), FIONREAD, &waiting) == 0 ? waiting : -1;
}
int PosixOs::lingerNone(SocketHandle s) {
  const linger abortive{1, 0};  // l_onoff, l_linger in s
  return ::setsockopt(fd(s), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive) == 0 ? 0 : failed();
}
std::uint32_t PosixOs::localAddress(SocketHandle s) {
  sockaddr_in local{};
  socklen_t length = sizeof local;
  if (::getsockname(fd(s), reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
  return local.sin_family == AF_INET ? local.sin_addr.s_addr : 0;
}

// The host name as the kernel has it; its first label for DnsHostname, the whole of it for the
// fully qualified name only when it has a dot (no resolver is asked: that could wait on DNS).
unsigned PosixOs::computerName(os::ComputerNameKind kind, char* into, unsigned capacity) {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) return 0;
  std::string name(host);
  const std::size_t dot = name.find('.');
  if (kind == os::ComputerNameKind::DnsHostname && dot != std::string::npos) name.resize(dot);
  if (kind == os::ComputerNameKind::DnsFullyQualified && dot == std::string::npos) return 0;
  if (name.empty() || name.size() >= capacity) return 0;
  std::memcpy(into, name.c_str(), name.size() + 1);
  return static_cast<unsigned>(name.size());
}
std::vector<std::string> PosixOs::dnsSuffixes() {
  std::ifstream file("/etc/resolv.conf");
  std::ostringstream text;
  text << file.rdbuf();
  return resolvSuffixes(text.str());
}
