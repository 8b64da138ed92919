#include "setup/setup_file_text.h"

#include <charconv>
#include <vector>

namespace {
constexpr char kHeader[] = "redo-velto settings 1";

// The lines of `text`, each without its line end; false when the last one has no line feed.
bool splitLines(const std::string& text, std::vector<std::string>& lines) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) return false;
    std::size_t length = end - start;
    if (length > 0 && text[end - 1] == '\r') --length;
    lines.push_back(text.substr(start, length));
    start = end + 1;
  }
  return true;
}

// "prefix digits" into `number`.
bool readNumberedLine(const std::string& line, const char* prefix, std::uint32_t& number) {
  const std::string head(prefix);
  return line.compare(0, head.size(), head) == 0 &&
         readFileNumber(line.substr(head.size()), number);
}
}  // namespace

// Every version the store can reach is a 32-bit number, so the reader takes all of them.
bool readFileNumber(const std::string& text, std::uint32_t& number) {
  if (text.size() > 10) return false;
  std::uint32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) return false;
  number = value;
  return true;
}

std::string setupFileText(const SetupStore& store) {
  std::string text = std::string(kHeader) + "\nversion " + std::to_string(store.version) + "\n";
  for (const auto& [key, value] : store.entries) text += key + "=" + value + "\n";
  text += "end " + std::to_string(store.entries.size()) + "\n";
  return text;
}

bool readSetupFileText(const std::string& text, SetupStore& into) {
  std::vector<std::string> lines;
  if (!splitLines(text, lines) || lines.size() < 3 || lines.front() != kHeader) return false;
  SetupStore read;
  if (!readNumberedLine(lines[1], "version ", read.version)) return false;
  std::uint32_t count = 0;
  if (!readNumberedLine(lines.back(), "end ", count) || count != lines.size() - 3) return false;
  if (count > kSetupEntriesMax) return false;
  for (std::size_t i = 2; i + 1 < lines.size(); ++i) {
    const std::size_t equals = lines[i].find('=');
    if (equals == std::string::npos) return false;
    std::string key = lines[i].substr(0, equals);
    std::string value = lines[i].substr(equals + 1);
    // An empty value is never stored: a key is removed instead.
    if (!validSetupKey(key) || value.empty() || !validSetupValue(value)) return false;
    if (!read.entries.emplace(std::move(key), std::move(value)).second) return false;
  }
  into = std::move(read);
  return true;
}
