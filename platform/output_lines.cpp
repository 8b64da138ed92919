#include "platform/output_lines.h"

namespace {
constexpr char kChipPrefix[] = "gpiochip";
constexpr char kOutputKeyPrefix[] = "output";
// Offsets and chip numbers are small on every board; a bound keeps the parse free of overflow.
constexpr unsigned long kNumberMax = 65535;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The decimal number that is all of `text`, within kNumberMax.
std::optional<unsigned int> parseNumber(const std::string& text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned long number = 0;
  for (char c : text) {
    if (!isDigit(c)) return std::nullopt;
    number = number * 10 + static_cast<unsigned long>(c - '0');
  }
  if (number > kNumberMax) return std::nullopt;
  return static_cast<unsigned int>(number);
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool startsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

bool allDigits(const std::string& text) {
  for (char c : text) {
    if (!isDigit(c)) return false;
  }
  return !text.empty();
}

// The number `text` spells in its one plain form ("7", never "07"): the one device a chip
// number names, the one output a key names.
std::optional<unsigned int> parsePlainNumber(const std::string& text) {
  const auto number = parseNumber(text);
  if (!number || std::to_string(*number) != text) return std::nullopt;
  return number;
}
}  // namespace

bool OutputLines::any() const {
  for (const auto& line : bits) {
    if (line) return true;
  }
  return false;
}

std::optional<GpioLine> parseGpioLine(const std::string& text) {
  const std::string name = trimmed(text);
  const auto colon = name.find(':');
  if (colon == std::string::npos || !startsWith(name, kChipPrefix)) return std::nullopt;
  const std::size_t numberAt = sizeof kChipPrefix - 1;
  const auto offset = parseNumber(name.substr(colon + 1));
  if (!parsePlainNumber(name.substr(numberAt, colon - numberAt)) || !offset) return std::nullopt;
  return GpioLine{name.substr(0, colon), *offset};
}

std::string gpioLineName(const GpioLine& line) {
  return line.chip + ":" + std::to_string(line.offset);
}

OutputLines outputLinesFromSetup(const std::map<std::string, std::string>& entries,
                                 std::vector<std::string>& problems) {
  OutputLines lines;
  // In output order, so "held by an earlier output" names the lower one whatever the key order
  // ("output10" sorts before "output2").
  std::map<unsigned int, const std::pair<const std::string, std::string>*> outputs;
  for (const auto& entry : entries) {
    if (!startsWith(entry.first, kOutputKeyPrefix)) continue;
    const std::string suffix = entry.first.substr(sizeof kOutputKeyPrefix - 1);
    if (!allDigits(suffix)) continue;
    const std::string value = trimmed(entry.second);
    if (value.empty() || value == "none") continue;
    const auto number = parsePlainNumber(suffix);
    if (!number || *number < 1 || *number > kOutputBits) {
      problems.push_back(entry.first + ": no such output (output1 to output" +
                         std::to_string(kOutputBits) + ")");
      continue;
    }
    outputs[*number] = &entry;
  }
  for (const auto& [number, entry] : outputs) {
    const auto line = parseGpioLine(entry->second);
    if (!line) {
      problems.push_back(entry->first + ": \"" + entry->second +
                         "\" names no GPIO line (a chip and its line, as gpiochip0:17)");
      continue;
    }
    bool taken = false;
    for (unsigned int earlier = 1; earlier < number && !taken; ++earlier) {
      if (lines.bits[earlier - 1] == line) {
        problems.push_back(entry->first + ": " + gpioLineName(*line) + " is output" +
                           std::to_string(earlier) + "'s line already");
        taken = true;
      }
    }
    if (!taken) lines.bits[number - 1] = line;
  }
  return lines;
}
