// The bare WSAAsyncSelect server: one thread, one window, every socket event a window message, as
// in Project1.exe, but per connection only accept, one receive, one send of a fixed buffer and
// closesocket. Under Wine its rate is the ceiling of that design; the serving benchmark
// (bench/serve.py) sets Project1.exe against it.
//
// Each option adds one piece of Project1.exe's own work per request, so that bench/profile.py can
// tell what each piece costs under Wine:
//   --message-only  a message-only window instead of a shown top-level one (no X11 window)
//   --write-event   also registers FD_WRITE, and receives on it as Project1.exe does
//   --read-file     reads the answer afresh from FILE for every request
//   --open-file     opens FILE exclusively and closes it for every request, but sends the answer
//                   read at start, as Project1.exe does while its copy of a page is current
//   --check-pending asks how many bytes wait (ioctlsocket FIONREAD) before the close, as
//                   Project1.exe does before closing a connection whose request it read whole
//   --drain         ends each connection as Project1.exe does: shutdown, read off, closesocket
//   --drain-later   the same, but reads off on the connection's later events instead of waiting
// Usage: bare_server PORT FILE [options]   (FILE: the whole answer)
#include <windows.h>
#include <winsock.h>  // Windows Sockets 1.1 (wsock32), as Project1.exe uses

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace {

constexpr UINT kSocketMessage = WM_USER + 100;  // the message number Project1.exe uses
constexpr int kBacklog = 5;                     // Project1.exe's backlog
constexpr long kSendWaitUs = 3000000;           // a client that reads nothing loses its answer
constexpr long kDrainQuietUs = 50000;           // Project1.exe's quiet wait while draining

struct Options {
  bool messageOnly = false;
  bool writeEvent = false;
  bool readFile = false;
  bool openFile = false;
  bool checkPending = false;
  bool drain = false;
  bool drainLater = false;
};

Options options;
const char* answerPath = nullptr;
std::vector<char> answer;
// The open connections: an event Windows Sockets queued before a close finds nothing.
std::set<SOCKET> open;
std::set<SOCKET> draining;  // answered and shut down; read off until the client's close

void closeConnection(SOCKET s) {
  open.erase(s);
  draining.erase(s);
  closesocket(s);
}

// Reads off what the client sent after its request. True once it has closed (or failed).
bool readOff(SOCKET s) {
  char scratch[512];
  for (;;) {
    const int received = recv(s, scratch, sizeof scratch, 0);
    if (received > 0) continue;
    return received == 0 || WSAGetLastError() != WSAEWOULDBLOCK;
  }
}

bool waitSocket(SOCKET s, bool forWrite, long microseconds) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval timeout{microseconds / 1000000, microseconds % 1000000};
  return select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, nullptr, &timeout) == 1;
}

// Sends the whole buffer; the socket is non-blocking, so a full send buffer means waiting.
void sendAll(SOCKET s, const char* next, int left) {
  while (left > 0) {
    const int sent = send(s, next, left, 0);
    if (sent > 0) {
      next += sent;
      left -= sent;
      continue;
    }
    if (sent == 0 || WSAGetLastError() != WSAEWOULDBLOCK) return;
    if (!waitSocket(s, true, kSendWaitUs)) return;
  }
}

// The answer as Project1.exe reads it (server/page_file.cpp): the file opened exclusively, its
// size, a zeroed block, a read.
void sendFile(SOCKET s) {
  HANDLE file = CreateFileA(answerPath, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const DWORD size = GetFileSize(file, nullptr);
  if (size != 0 && size != INVALID_FILE_SIZE) {
    if (HGLOBAL block = GlobalAlloc(GMEM_ZEROINIT, size)) {
      if (void* bytes = GlobalLock(block)) {
        DWORD read = 0;
        ReadFile(file, bytes, size, &read, nullptr);
        sendAll(s, static_cast<const char*>(bytes), static_cast<int>(read));
        GlobalUnlock(block);
      }
      GlobalFree(block);
    }
  }
  CloseHandle(file);
}

void endConnection(SOCKET s) {
  if (options.checkPending) {
    u_long waiting = 0;
    ioctlsocket(s, FIONREAD, &waiting);
  }
  if (options.drainLater) {
    shutdown(s, 1);  // SD_SEND
    if (!readOff(s)) {
      draining.insert(s);
      return;
    }
  } else if (options.drain) {
    shutdown(s, 1);  // SD_SEND
    char scratch[512];
    for (;;) {
      const int received = recv(s, scratch, sizeof scratch, 0);
      if (received > 0) continue;
      if (received == 0 || WSAGetLastError() != WSAEWOULDBLOCK) break;
      if (!waitSocket(s, false, kDrainQuietUs)) break;
    }
  }
  closeConnection(s);
}

void answerRequest(SOCKET s) {
  if (options.readFile) {
    sendFile(s);
  } else if (options.openFile) {
    HANDLE file = CreateFileA(answerPath, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      sendAll(s, answer.data(), static_cast<int>(answer.size()));
      CloseHandle(file);
    }
  } else {
    sendAll(s, answer.data(), static_cast<int>(answer.size()));
  }
  endConnection(s);
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kSocketMessage) return DefWindowProcA(window, message, wParam, lParam);
  const SOCKET s = static_cast<SOCKET>(wParam);
  const long event = WSAGETSELECTEVENT(lParam);
  if (event != FD_ACCEPT && open.count(s) == 0) return 0;
  if (draining.count(s) != 0) {
    if (readOff(s)) closeConnection(s);
    return 0;
  }
  char request[1024];
  switch (event) {
    case FD_ACCEPT: {
      const SOCKET connection = accept(s, nullptr, nullptr);
      if (connection != INVALID_SOCKET) {
        open.insert(connection);
        const long events = FD_READ | FD_CLOSE | (options.writeEvent ? FD_WRITE : 0);
        WSAAsyncSelect(connection, window, kSocketMessage, events);
      }
      break;
    }
    // An event may have been queued for an earlier connection with the same socket number, so
    // FD_CLOSE too asks the socket what it holds rather than closing it.
    case FD_WRITE:
    case FD_READ:
    case FD_CLOSE: {
      const int received = recv(s, request, sizeof request, 0);
      if (received > 0) {
        answerRequest(s);
      } else if (received == 0 || WSAGetLastError() != WSAEWOULDBLOCK) {
        closeConnection(s);
      }
      break;
    }
    default:
      break;
  }
  return 0;
}

bool readAnswer(const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    answer.insert(answer.end(), chunk, chunk + n);
  }
  std::fclose(file);
  return !answer.empty();
}

bool parseOptions(int argc, char** argv) {
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--message-only") == 0) {
      options.messageOnly = true;
    } else if (std::strcmp(argv[i], "--write-event") == 0) {
      options.writeEvent = true;
    } else if (std::strcmp(argv[i], "--read-file") == 0) {
      options.readFile = true;
    } else if (std::strcmp(argv[i], "--open-file") == 0) {
      options.openFile = true;
    } else if (std::strcmp(argv[i], "--check-pending") == 0) {
      options.checkPending = true;
    } else if (std::strcmp(argv[i], "--drain") == 0) {
      options.drain = true;
    } else if (std::strcmp(argv[i], "--drain-later") == 0) {
      options.drainLater = true;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || !parseOptions(argc, argv) || !readAnswer(argv[2])) {
    std::fprintf(stderr,
                 "usage: bare_server PORT FILE [--message-only] [--write-event] "
                 "[--read-file | --open-file] [--check-pending] [--drain | --drain-later]   "
                 "(FILE: the whole answer, not empty)\n");
    return 2;
  }
  answerPath = argv[2];
  WSADATA data;
  if (WSAStartup(MAKEWORD(1, 1), &data) != 0) return 1;
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = windowProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = "BareServer";
  RegisterClassA(&windowClass);
  HWND window =
      options.messageOnly
          ? CreateWindowA("BareServer", "bare server", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                          windowClass.hInstance, nullptr)
          : CreateWindowA("BareServer", "bare server", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320,
                          200, nullptr, nullptr, windowClass.hInstance, nullptr);
  const SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(std::atoi(argv[1])));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (window == nullptr || listener == INVALID_SOCKET ||
      WSAAsyncSelect(listener, window, kSocketMessage, FD_ACCEPT) == SOCKET_ERROR ||
      bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == SOCKET_ERROR ||
      listen(listener, kBacklog) == SOCKET_ERROR) {
    std::fprintf(stderr, "bare_server: cannot listen on port %s (error %d)\n", argv[1],
                 WSAGetLastError());
    return 1;
  }
  std::printf("listening on port %s, %u answer bytes\n", argv[1],
              static_cast<unsigned>(answer.size()));
  std::fflush(stdout);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}
