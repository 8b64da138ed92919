// The settings file's text: the store as plain lines an operator can read.
//
//   redo-velto settings 1
//   version 12
//   limitX=20000
//   workX=5010
//   end 2
//
// The first line names the format, "version" carries the store's version, each entry is
// key=value (the key alphabet has no '='), and the last line counts the entries, so a file cut
// short anywhere shows as damaged. Lines end with a line feed; a carriage return before it is
// accepted, as an editor on Windows may write one.
#pragma once

#include <cstdint>
#include <string>

#include "setup/setup_store.h"

// The file's bytes for `store`.
std::string setupFileText(const SetupStore& store);

// Reads `text` into `into`; false when it is not a whole, well-formed settings file (a bad
// header, line, key or value, too many or repeated keys, a count that does not match, or
// anything after the last line). `into` is left as it was on false.
bool readSetupFileText(const std::string& text, SetupStore& into);

// A number as the file writes it: unsigned decimal digits only (no sign, no space), at most 10
// of them, within 32 bits. False, and `number` untouched, for anything else.
bool readFileNumber(const std::string& text, std::uint32_t& number);
