// The process's top-level exception filter: the report box, then the end of the run.
#include "runtime/application.h"
#include "runtime/error_report.h"
#include "runtime/runtime_state.h"

LONG WINAPI reportUnhandledException(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD* record = exception != nullptr ? exception->ExceptionRecord : nullptr;
  // One box per process: a fault while the box is open (its nested loop dispatches messages)
  // ends the run without a second one.
  if (record != nullptr && (record->ExceptionFlags & EXCEPTION_NONCONTINUABLE) == 0 &&
      !runtimeState.faultReported) {
    runtimeState.faultReported = true;
    FaultFacts fault{};
    fault.code = record->ExceptionCode;
    fault.access = record->NumberParameters >= 1
                       ? static_cast<std::uint32_t>(record->ExceptionInformation[0])
                       : 0;
    fault.address = reinterpret_cast<std::uintptr_t>(record->ExceptionAddress);
    fault.application = runtimeState.fileName.c_str();
    ::MessageBoxA(application.mainWindow, errorReportText(fault).c_str(),
                  errorReportCaption(runtimeState.name.c_str()).c_str(), MB_ICONHAND);
  }
  if (application.mainWindow != nullptr) ::DestroyWindow(application.mainWindow);
  cleanUpApplication();
  return EXCEPTION_EXECUTE_HANDLER;
}
