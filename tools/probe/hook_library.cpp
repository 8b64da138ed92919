/*
 * Resolves a hook procedure by name from a DLL in the running program's own directory.
 */
#include "tools/probe/hook_library.h"

#include <string>

HOOKPROC hookProcedure(const char* name, HMODULE* library) {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string file(path, length);
  // The cut keeps the trailing separator; with none found, npos + 1 wraps to 0 and leaves the bare
  // file name.
  file = file.substr(0, file.find_last_of("\\/") + 1) + "probe_hook.dll";
  *library = LoadLibraryA(file.c_str());
  if (*library == nullptr) return nullptr;
  return reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(*library, name)));
}
