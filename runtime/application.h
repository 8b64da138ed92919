// The visual runtime: the application's record, its initialisation and clean-up, forms built
// from their descriptions, and the reporter of unhandled faults. Win32 only.
#pragma once

#include <windows.h>

#include "runtime/form_entry.h"

// The runtime's per-process record; there is one, `application`.
struct ApplicationRecord {
  HINSTANCE instance = nullptr;  // the program's own module: window classes, menus, accelerators
  HWND mainWindow = nullptr;     // set while the main form is created, 0 once it is destroyed
  HACCEL acceleratorTable = nullptr;                      // 0 while there is none
  LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;  // reinstalled at the end of the run
};

extern ApplicationRecord application;

// Main window kinds an application may declare.
constexpr int kMainWindowDialog = 1;
constexpr int kMainWindowMdiFrame = 2;
constexpr int kMainWindowForm = 3;  // an ordinary top-level window

// Records the application's identity (its name goes into the runtime's window class names, its
// file name into the error report); registers the window classes; looks for a running copy of
// the application (nothing acts on a copy found). The runtime knows only the ANSI ("A")
// functions. False when a class cannot be registered.
bool initApplication(HINSTANCE instance, const char* name, const char* fileName,
                     int mainWindowKind);

// A free entry of the runtime's table of form descriptions; nullptr when the table is full.
const FormDescription** nextFreeFormSlot();

// Creates the form's window and, before its procedure sees WM_CREATE, its menu bar and every
// control, then shows it with the focus on its first tab stop. `context` reaches the form's
// procedure with every message from WM_NCCREATE on (CREATESTRUCT::lpCreateParams, kept in the
// window's GWLP_USERDATA). Returns the window, or 0 when the form cannot be created (a control
// that cannot be created, or -1 from the procedure's WM_CREATE, fails the whole form).
HWND createForm(const FormDescription* form, HWND parent, void* context);

// Destroys the runtime's windows that are still open, frees its memory, fonts and brushes, and
// unregisters its window classes. Safe to call more than once.
void cleanUpApplication();

// The process's top-level exception filter: for a fault that may be continued, one report box
// per process, owned by the main window; then, for every fault, destroys the main window, cleans
// up and returns EXCEPTION_EXECUTE_HANDLER so that the system ends the process.
LONG WINAPI reportUnhandledException(EXCEPTION_POINTERS* exception);

// The same report and end for a C++ exception that no handler of the program caught: called
// where the runtime calls a form's procedure (an exception must not unwind through the system's
// frames) and, for any other place, from the terminate handler the runtime installs. `what` is
// the exception's message, nullptr when it is no std::exception. Ends the process with
// kCppExceptionCode.
[[noreturn]] void reportEscapedException(const char* what);

// Makes every C++ exception that escapes (std::terminate) end in reportEscapedException.
void installTerminateReport();
