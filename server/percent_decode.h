// The "%XX" escapes of a request target, as a browser's encodeURIComponent writes them: the one
// decoder of every route that takes text from its path (a setup value, a port name).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Decodes `bytes[0, count)` into `text`: each "%" and the two hex digits (either case) after it
// become the byte they name; every other byte stays as it is ("+" too: it is no space here).
// False, with `text` unspecified, for a "%" that two hex digits within the count do not follow.
bool percentDecode(const std::uint8_t* bytes, std::size_t count, std::string& text);
