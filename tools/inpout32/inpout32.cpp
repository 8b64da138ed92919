// A recording stand-in for the port driver inpout32.dll, for the end-to-end tests: every Out32
// call appends the line "port value" to the file named by RV_OUT32_LOG (nothing when unset).
#include <windows.h>

#include <cstdio>

extern "C" __declspec(dllexport) void __stdcall Out32(short port, short value) {
  char path[MAX_PATH];
  const DWORD length = ::GetEnvironmentVariableA("RV_OUT32_LOG", path, sizeof path);
  if (length == 0 || length >= sizeof path) return;
  char line[32];
  const int size = std::snprintf(line, sizeof line, "%d %d\n", port, value);
  // Opened for each call, shared, so a test can read the file while the program runs.
  const HANDLE file = ::CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(file, line, static_cast<DWORD>(size), &written, nullptr);
  ::CloseHandle(file);
}
