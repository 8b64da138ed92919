/*
 * Works on views into the caller's bytes, copying nothing, so a trimmed result lives only as long
 * as those bytes.
 */
#include "server/head_text.h"

#include <cctype>
#include <cstddef>

bool isHeadSpace(char c) {
  return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isHeadSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isHeadSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool sameInAnyCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // tolower takes no negative char but EOF, so bytes past ASCII are made unsigned first.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}
