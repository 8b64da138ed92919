// Files, the serial device and the settings' place for the POSIX front end.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/posix_loop.h"
#include "platform/posix_os.h"

namespace {
// The core names the page files as Windows does, "C:\a"; here drive C is the pages folder.
constexpr char kDriveC[] = "C:\\";
// The serial link's speed: 8 data bits, no parity, 1 stop bit at this many baud.
constexpr speed_t kBaud = B9600;
// How long a write may wait for the device to take it until the link asks for a bound of its
// own (boundSerialWrites): ms. A device that takes nothing this long (a USB adapter that hangs,
// a flow-controlled port held off) has failed, as a vanished one has.
constexpr std::uint32_t kDefaultWriteBoundMs = 2000;
// One byte at 9600 baud, start and stop bits included: ms, rounded up.
constexpr int kByteTimeMs = 2;

int fd(FileHandle file) {
  return static_cast<int>(file);
}

std::string localPath(const std::string& folder, const char* path) {
  const std::string name(path);
  if (name.rfind(kDriveC, 0) == 0) return folder + "/" + name.substr(sizeof kDriveC - 1);
  return name;
}

// Writes all of `size` bytes to a regular file.
bool writeAll(int file, const unsigned char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t done = ::write(file, bytes, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    bytes += done;
    size -= static_cast<std::size_t>(done);
  }
  return true;
}

// Writes to the serial device, which is non-blocking, waiting for room at most `boundMs` and
// the bytes' own time on the line.
bool writeBounded(int file, const unsigned char* bytes, std::size_t size, std::uint32_t boundMs) {
  const std::uint64_t deadline = monotonicMs() + boundMs + kByteTimeMs * size;
  while (size > 0) {
    const ssize_t done = ::write(file, bytes, size);
    if (done > 0) {
      bytes += done;
      size -= static_cast<std::size_t>(done);
      continue;
    }
    if (done < 0 && errno != EAGAIN && errno != EINTR) return false;
    const std::uint64_t now = monotonicMs();
    if (now >= deadline) return false;
    pollfd room{file, POLLOUT, 0};
    if (::poll(&room, 1, static_cast<int>(deadline - now)) < 0 && errno != EINTR) return false;
    if ((room.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
  }
  return true;
}

// Raw 8N1 at kBaud, no flow control, no modem lines' say (CLOCAL), reads that never wait.
bool makeRaw(int file) {
  termios settings{};
  if (::tcgetattr(file, &settings) != 0) return false;
  ::cfmakeraw(&settings);
  settings.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS | CSIZE);
  settings.c_cflag |= CS8 | CLOCAL | CREAD;
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  ::cfsetispeed(&settings, kBaud);
  ::cfsetospeed(&settings, kBaud);
  return ::tcsetattr(file, TCSANOW, &settings) == 0;
}
}  // namespace

FileHandle PosixOs::createFile(const char* path, std::uint32_t access, std::uint32_t shareMode,
                               std::uint32_t creation, std::uint32_t) {
  const bool reads = (access & os::kGenericRead) != 0;
  const bool writes = (access & os::kGenericWrite) != 0;
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;  // a tty's open never waits for its carrier
  flags |= reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
  if (creation == os::kCreateAlways) flags |= O_CREAT | O_TRUNC;
  const std::string local = localPath(front_.pagesFolder, path);
  const int file = ::open(local.c_str(), flags, 0644);
  if (file < 0) return os::kInvalidFile;
  // Share mode 0 on a terminal: no other program opens it while the link holds it.
  if (shareMode == 0 && ::isatty(file) == 1) ::ioctl(file, TIOCEXCL);
  return static_cast<FileHandle>(file);
}
std::uint32_t PosixOs::getFileSize(FileHandle file) {
  struct stat info {};
  if (::fstat(fd(file), &info) != 0) return 0xFFFFFFFFu;
  return static_cast<std::uint32_t>(info.st_size);
}
std::uint32_t PosixOs::readFile(FileHandle file, void* into, std::uint32_t size) {
  for (;;) {
    const ssize_t got = ::read(fd(file), into, size);
    if (got >= 0) return static_cast<std::uint32_t>(got);
    if (errno != EINTR) return 0;
  }
}
bool PosixOs::writeFile(FileHandle file, const void* bytes, std::uint32_t size) {
  const auto* data = static_cast<const unsigned char*>(bytes);
  const auto port = serialPorts_.find(fd(file));
  return port != serialPorts_.end() ? writeBounded(fd(file), data, size, port->second)
                                    : writeAll(fd(file), data, size);
}
void PosixOs::closeHandle(FileHandle file) {
  serialPorts_.erase(fd(file));
  ::close(fd(file));
}
bool PosixOs::pathStamp(const char* path, FileStamp& stamp) {
  struct stat info {};
  if (::stat(localPath(front_.pagesFolder, path).c_str(), &info) != 0) return false;
  stamp = FileStamp{static_cast<std::uint64_t>(info.st_size), systemTicks(info.st_mtim),
                    systemTicks(info.st_ctim)};
  return true;
}
bool PosixOs::fileTimes(FileHandle file, std::uint64_t& lastWrite, std::uint64_t& change) {
  struct stat info {};
  if (::fstat(fd(file), &info) != 0) return false;
  lastWrite = systemTicks(info.st_mtim);
  change = systemTicks(info.st_ctim);
  return true;
}
// tcgetattr answers only for a terminal: a regular file, a pipe or /dev/null does not.
bool PosixOs::isSerialPort(FileHandle file) {
  if (!makeRaw(fd(file))) return false;
  serialPorts_.emplace(fd(file), kDefaultWriteBoundMs);
  return true;
}
bool PosixOs::boundSerialWrites(FileHandle file, std::uint32_t totalMs) {
  const auto port = serialPorts_.find(fd(file));
  if (port == serialPorts_.end()) return false;
  port->second = totalMs;
  return true;
}
bool PosixOs::flushFileBuffers(FileHandle file) {
  return ::fsync(fd(file)) == 0;
}
// The rename is on the disk only once the folder that holds the name is.
bool PosixOs::moveFileReplacing(const char* from, const char* to) {
  const std::string target = localPath(front_.pagesFolder, to);
  if (::rename(localPath(front_.pagesFolder, from).c_str(), target.c_str()) != 0) return false;
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  const int directory = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return false;
  const bool synced = ::fsync(directory) == 0;
  ::close(directory);
  return synced;
}
bool PosixOs::createDirectory(const char* path) {
  return ::mkdir(localPath(front_.pagesFolder, path).c_str(), 0755) == 0;
}
// --setup names the file; otherwise $XDG_STATE_HOME (or ~/.local/state) and `folderName` in it.
bool PosixOs::settingsPlace(const char* folderName, const char* fileName, std::string& folder,
                            std::string& file) {
  if (!front_.setupFile.empty()) {
    file = front_.setupFile;
    const std::size_t slash = file.rfind('/');
    folder = slash == std::string::npos ? "." : file.substr(0, slash);
    return true;
  }
  std::string state;
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && xdg[0] == '/') {
    state = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    ::mkdir((std::string(home) + "/.local").c_str(), 0755);
    state = std::string(home) + "/.local/state";
  } else {
    return false;
  }
  ::mkdir(state.c_str(), 0755);  // ~/.local/state may not exist yet; the core makes the rest
  folder = fileInFolder(state, folderName);
  file = fileInFolder(folder, fileName);
  return true;
}
std::string PosixOs::fileInFolder(const std::string& folder, const char* fileName) {
  return folder + "/" + fileName;
}
std::string PosixOs::serialDevicePath(const std::string& name) {
  return posixSerialPath(front_.serialNames, name);
}
