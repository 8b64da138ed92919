// The probe's hook library, probe_hook.dll beside probe.exe, whose procedures run inside the
// hooked window's own process.
#pragma once

#include <windows.h>

// Loads the library (once) and returns its procedure `name`, or nullptr when either is missing.
// `library` receives the module, which a hook needs besides the procedure.
HOOKPROC hookProcedure(const char* name, HMODULE* library);
