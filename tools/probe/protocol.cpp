// The probe's line protocol.
#include "tools/probe/protocol.h"

#include <cstdio>
#include <cstdlib>

namespace {
// Decodes in one left-to-right pass, so a decoded character is never read again as an escape: a
// doubled backslash followed by t gives a backslash and the letter t, not a tab.
std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash that ends the word has nothing to escape and is kept.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    if (c == 't') {
      out += '\t';
    } else if (c == 'n') {
      out += '\n';
    } else if (c == 'r') {
      // Needs two characters after the x: \x41 gives "A", while a word ending in \x4 falls to the
      // last branch and gives "x4".
      out += '\r';
    } else if (c == 'x' && i + 2 < text.size()) {
      out += static_cast<char>(std::strtoul(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += c;  // \\ and any other escaped character stand for themselves
    }
  }
  return out;
}
}  // namespace

// Splits on raw tabs before decoding, so an escaped \t stays inside its word. Empty words are kept
// and hold their position; an empty line gives one empty word.
Words splitCommand(const std::string& line) {
  Words words;
  std::string word;
  for (char c : line) {
    if (c == '\t') {
      words.push_back(unescape(word));
      word.clear();
    } else if (c != '\r' && c != '\n') {
      word += c;
    }
  }
  words.push_back(unescape(word));
  return words;
}

HWND toWindow(const std::string& word) {
  return reinterpret_cast<HWND>(
      static_cast<std::uintptr_t>(std::strtoull(word.c_str(), nullptr, 10)));
}

DWORD toNumber(const std::string& word) {
  return static_cast<DWORD>(std::strtoul(word.c_str(), nullptr, 0));
}

std::int64_t handleNumber(const void* handle) {
  return static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(handle));
}

void reply(const JsonWriter& json) {
  std::fputs(json.text().c_str(), stdout);
  std::fputc('\n', stdout);
  // Without the flush an answer could sit in the buffer of a piped stdout while the reader waits
  // for it.
  std::fflush(stdout);
}

void replyOk() {
  JsonWriter json;
  reply(json.beginObject().flag("ok", true).endObject());
}

void replyError(const std::string& error) {
  JsonWriter json;
  reply(json.beginObject().flag("ok", false).field("error", error).endObject());
}
