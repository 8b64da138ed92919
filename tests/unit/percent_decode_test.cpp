/*
 * Runs percentDecode over tables of encoded text and compares the decoded bytes and the success
 * flag. The accepting rows check both, the refusing rows the flag alone. A last case calls the
 * decoder directly to set the count by hand.
 */
#include "server/percent_decode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string decoded(const std::string& encoded, bool& ok) {
  std::string text;
  ok = percentDecode(reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size(), text);
  return text;
}

TEST(PercentDecode, DecodesEscapesOfEitherCaseAndLeavesEveryOtherByte) {
  const struct {
    const char* encoded;
    const char* text;
  } kDecoded[] = {
      {"", ""},
      {"COM1", "COM1"},
      {"%43O%4d1", "COM1"},
      {"a%20b%26c%25%22%5C%3d+", "a b&c%\"\\=+"},  // encodeURIComponent('a b&c%"\\=') and "+"
      {"%2541", "%41"},                            // decoded once, never again
      {"%7E%7e", "~~"},
  };
  for (const auto& row : kDecoded) {
    SCOPED_TRACE(row.encoded);
    bool ok = false;
    EXPECT_EQ(decoded(row.encoded, ok), row.text);
    EXPECT_TRUE(ok);
  }
  bool ok = false;
  // Both lengths are given because the decoded text starts with a zero byte, where a plain C
  // string would end: 7 bytes in, 3 out.
  EXPECT_EQ(decoded(std::string("%00%C3\xff", 7), ok), std::string("\0\xc3\xff", 3));
  EXPECT_TRUE(ok);
}

TEST(PercentDecode, RefusesAPercentSignWithoutTwoHexDigitsWithinTheCount) {
  for (const char* encoded : {"%", "1%4", "%zz", "%4g", "%%41", "a%-1"}) {
    SCOPED_TRACE(encoded);
    bool ok = true;
    decoded(encoded, ok);
    EXPECT_FALSE(ok);
  }
  // The digits must lie within the count, whatever the bytes behind it hold.
  const std::uint8_t bytes[] = {'x', '%', '4', '1'};
  std::string text;
  EXPECT_FALSE(percentDecode(bytes, 3, text));
  EXPECT_TRUE(percentDecode(bytes, 4, text));
  // The string is reused, so "xA" also shows that nothing from the refused call stays in the
  // result.
  EXPECT_EQ(text, "xA");
}

}  // namespace
