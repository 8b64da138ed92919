// The process's top-level exception filter, and the same report for a C++ exception that
// escapes: the report box, then the end of the run.
#include <exception>

#include "runtime/application.h"
#include "runtime/error_report.h"
#include "runtime/runtime_state.h"

namespace {
// One box per process: a fault while the box is open (its nested loop dispatches messages) ends
// the run without a second one.
void showReportOnce(const FaultFacts& fault) {
  if (runtimeState.faultReported) return;
  runtimeState.faultReported = true;
  ::MessageBoxA(application.mainWindow, errorReportText(fault).c_str(),
                errorReportCaption(runtimeState.name.c_str()).c_str(), MB_ICONHAND);
}

void endTheRun() {
  if (application.mainWindow != nullptr) ::DestroyWindow(application.mainWindow);
  cleanUpApplication();
}

[[noreturn]] void reportTerminate() {
  const char* what = nullptr;
  try {
    if (const std::exception_ptr current = std::current_exception())
      std::rethrow_exception(current);
  } catch (const std::exception& error) {
    what = error.what();
  } catch (...) {
  }
  reportEscapedException(what);
}
}  // namespace

LONG WINAPI reportUnhandledException(EXCEPTION_POINTERS* exception) {
  const EXCEPTION_RECORD* record = exception != nullptr ? exception->ExceptionRecord : nullptr;
  if (record != nullptr && (record->ExceptionFlags & EXCEPTION_NONCONTINUABLE) == 0) {
    FaultFacts fault{};
    fault.code = record->ExceptionCode;
    fault.access = record->NumberParameters >= 1
                       ? static_cast<std::uint32_t>(record->ExceptionInformation[0])
                       : 0;
    fault.address = reinterpret_cast<std::uintptr_t>(record->ExceptionAddress);
    fault.application = runtimeState.fileName.c_str();
    showReportOnce(fault);
  }
  endTheRun();
  return EXCEPTION_EXECUTE_HANDLER;
}

void reportEscapedException(const char* what) {
  FaultFacts fault{};
  fault.code = kCppExceptionCode;
  fault.application = runtimeState.fileName.c_str();
  fault.what = what;
  showReportOnce(fault);
  endTheRun();
  ::ExitProcess(kCppExceptionCode);
}

void installTerminateReport() {
  std::set_terminate(reportTerminate);
}
