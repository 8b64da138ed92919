// The text of the runtime's report of an unhandled fault.
#pragma once

#include <cstdint>
#include <string>

// What the report tells of one fault, read from its exception record.
struct FaultFacts {
  std::uint32_t code;          // exception code, e.g. 0xC0000005
  std::uint32_t access;        // access violations: 0 read, 1 write, 8 execute (DEP)
  std::uintptr_t address;      // where the fault happened
  const char* application;     // the application file name
  const char* what = nullptr;  // a C++ exception's message, when it has one
};

constexpr std::uint32_t kAccessViolation = 0xC0000005u;
// The code Windows programs report a C++ exception under (the Microsoft runtime's "msc").
constexpr std::uint32_t kCppExceptionCode = 0xE06D7363u;

// The exception's name in capitals with spaces ("ACCESS VIOLATION"); codes the runtime does not
// know give "UNKNOWN EXCEPTION".
const char* exceptionName(std::uint32_t code);

// The report's caption.
std::string errorReportCaption(const char* application);

// The report's lines: "Code:", "Description:" (name; for an access violation its kind of access,
// for a C++ exception its message), "Application:", a blank line, "Exception address:". Numbers
// in upper-case hexadecimal.
std::string errorReportText(const FaultFacts& fault);
