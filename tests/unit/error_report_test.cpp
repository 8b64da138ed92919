/*
 * Pins down the wording of the report for an unhandled fault, from the whole text down to
 * exception names and the window caption. Each test feeds literal values to a formatting function
 * and compares the complete result, so a changed space, line break or digit count fails here.
 */
#include "runtime/error_report.h"

#include <gtest/gtest.h>

namespace {

TEST(ErrorReport, AccessViolationLines) {
  const struct {
    std::uint32_t access;
    const char* description;
  } kRows[] = {
      {0, "ACCESS VIOLATION READ"},
      {1, "ACCESS VIOLATION WRITE"},
      {8, "ACCESS VIOLATION EXECUTE"},
  };
  // The access kind picks the last word of the description. The address is padded to eight hex
  // digits, so 0x401754 must read 00401754.
  for (const auto& row : kRows) {
    const std::string text =
        errorReportText({kAccessViolation, row.access, 0x401754, "Project1.exe"});
    EXPECT_EQ(text, std::string("Code: C0000005\nDescription: ") + row.description +
                        "\nApplication: Project1.exe\n\nException address: 00401754");
  }
}

TEST(ErrorReport, OtherFaultsCarryNoAccessKind) {
  // Access kind 1 would read WRITE for an access violation; with this code it must leave no trace.
  EXPECT_EQ(errorReportText({0xC0000094u, 1, 0x12AB, "Project1.exe"}),
            "Code: C0000094\nDescription: INT DIVIDE BY ZERO\nApplication: Project1.exe\n\n"
            "Exception address: 000012AB");
  // A code without a name of its own still gets a full report, under the fallback description.
  EXPECT_EQ(errorReportText({0xE0434352u, 0, 0x7C812AFB, "Project1.exe"}),
            "Code: E0434352\nDescription: UNKNOWN EXCEPTION\nApplication: Project1.exe\n\n"
            "Exception address: 7C812AFB");
}

// A C++ exception that no handler caught (std::bad_alloc from a page too large, say) reaches the
// same report, with its message when it has one.
TEST(ErrorReport, ACppExceptionCarriesItsMessage) {
  EXPECT_EQ(errorReportText({kCppExceptionCode, 0, 0, "Project1.exe", "std::bad_alloc"}),
            "Code: E06D7363\nDescription: C++ EXCEPTION (std::bad_alloc)\nApplication: "
            "Project1.exe\n\nException address: 00000000");
  // With a null message the brackets go too, rather than standing empty.
  EXPECT_EQ(errorReportText({kCppExceptionCode, 0, 0, "Project1.exe", nullptr}),
            "Code: E06D7363\nDescription: C++ EXCEPTION\nApplication: Project1.exe\n\n"
            "Exception address: 00000000");
}

TEST(ErrorReport, NamesOfSystemExceptions) {
  const struct {
    std::uint32_t code;
    const char* name;
  } kRows[] = {
      {0xC0000005u, "ACCESS VIOLATION"},    {0xC00000FDu, "STACK OVERFLOW"},
      {0xC000001Du, "ILLEGAL INSTRUCTION"}, {0xC000008Eu, "FLT DIVIDE BY ZERO"},
      {0x80000003u, "BREAKPOINT"},          {0xC0000096u, "PRIV INSTRUCTION"},
      {0x00000000u, "UNKNOWN EXCEPTION"},
  };
  for (const auto& row : kRows) EXPECT_STREQ(exceptionName(row.code), row.name);
}

TEST(ErrorReport, CaptionEndsInApplicationError) {
  const std::string caption = errorReportCaption("Project1");
  const std::string ending = "Application error";
  // This must be an ASSERT: with a shorter caption the subtraction below would wrap around and
  // substr would throw.
  ASSERT_GE(caption.size(), ending.size());
  EXPECT_EQ(caption.substr(caption.size() - ending.size()), ending);
  EXPECT_EQ(caption, "Project1 - Application error");
}

}  // namespace
