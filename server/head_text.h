// The text of a request head's lines, as the judgements of a head read it: HTTP's optional white
// space and header names that match in any case.
#pragma once

#include <string_view>

// Space or horizontal tab: the optional white space around a header's value.
bool isHeadSpace(char c);

// `text` without the optional white space at either end.
std::string_view trimmed(std::string_view text);

// Whether `a` and `b` are the same text but for the case of ASCII letters.
bool sameInAnyCase(std::string_view a, std::string_view b);
