/*
 * Turns the facts of a fault into the caption and text of an error report. errorReportText formats
 * the code and address, gets the description from the name table through exceptionName, and adds a
 * detail for two codes: the kind of access for an access violation, and the message for a C++
 * exception. Nothing here displays the report or changes shared state.
 */
#include "runtime/error_report.h"

#include <cstdio>

namespace {
struct NamedCode {
  std::uint32_t code;
  const char* name;
};

// The system's exception codes (EXCEPTION_* in winnt.h).
constexpr NamedCode kNames[] = {
    {kAccessViolation, "ACCESS VIOLATION"},
    {0xC000008Cu, "ARRAY BOUNDS EXCEEDED"},
    {0x80000003u, "BREAKPOINT"},
    {0x80000002u, "DATATYPE MISALIGNMENT"},
    {0xC000008Du, "FLT DENORMAL OPERAND"},
    {0xC000008Eu, "FLT DIVIDE BY ZERO"},
    {0xC000008Fu, "FLT INEXACT RESULT"},
    {0xC0000090u, "FLT INVALID OPERATION"},
    {0xC0000091u, "FLT OVERFLOW"},
    {0xC0000092u, "FLT STACK CHECK"},
    {0xC0000093u, "FLT UNDERFLOW"},
    {0x80000001u, "GUARD PAGE"},
    {0xC000001Du, "ILLEGAL INSTRUCTION"},
    {0xC0000006u, "IN PAGE ERROR"},
    {0xC0000094u, "INT DIVIDE BY ZERO"},
    {0xC0000095u, "INT OVERFLOW"},
    {0xC0000026u, "INVALID DISPOSITION"},
    {0xC0000008u, "INVALID HANDLE"},
    {0xC0000025u, "NONCONTINUABLE EXCEPTION"},
    {0xC0000096u, "PRIV INSTRUCTION"},
    {0x80000004u, "SINGLE STEP"},
    {0xC00000FDu, "STACK OVERFLOW"},
    {kCppExceptionCode, "C++ EXCEPTION"},
};

const char* accessKind(std::uint32_t access) {
  switch (access) {
    case 0:
      return "READ";
    case 1:
      return "WRITE";
    case 8:
      return "EXECUTE";
    default:
      return "UNKNOWN ACCESS";
  }
}
}  // namespace

// Never returns null: a code outside the table gets the fallback name. The result is a string
// literal, so the caller does not free it.
const char* exceptionName(std::uint32_t code) {
  for (const NamedCode& named : kNames) {
    if (named.code == code) return named.name;
  }
  return "UNKNOWN EXCEPTION";
}

std::string errorReportCaption(const char* application) {
  return std::string(application) + " - Application error";
}

std::string errorReportText(const FaultFacts& fault) {
  char code[16];
  std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(fault.code));
  char address[24];
  // Eight digits are a minimum: 0x401000 gives "00401000", while a 64-bit address may take 16,
  // which still fits the buffer.
  std::snprintf(address, sizeof address, "%08llX", static_cast<unsigned long long>(fault.address));
  std::string description = exceptionName(fault.code);
  // An access value of 1 gives "ACCESS VIOLATION WRITE".
  if (fault.code == kAccessViolation) description += std::string(" ") + accessKind(fault.access);
  // `what` is null for an exception without a message, and appending a null pointer to a string is
  // undefined.
  if (fault.code == kCppExceptionCode && fault.what != nullptr) {
    description += std::string(" (") + fault.what + ")";
  }
  return std::string("Code: ") + code + "\nDescription: " + description +
         "\nApplication: " + fault.application + "\n\nException address: " + address;
}
