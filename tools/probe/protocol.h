// The probe's line protocol: one command per line on stdin, its words separated by tabs (a word
// may hold \t, \n, \r, \\ and \xHH escapes); one answer per line on stdout, a JSON object whose
// "ok" tells whether the command did what it says. Window handles are decimal numbers.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/probe/json_writer.h"

using Words = std::vector<std::string>;

// A command line's words, escapes resolved.
Words splitCommand(const std::string& line);

HWND toWindow(const std::string& word);
DWORD toNumber(const std::string& word);  // decimal, or 0x hexadecimal
std::int64_t handleNumber(const void* handle);

void reply(const JsonWriter& json);  // one answer line
void replyOk();
void replyError(const std::string& error);  // {"ok": false, "error": ...}
