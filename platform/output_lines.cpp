/*
 * Turns the setup's text entries into a table of GPIO lines, one optional line per output bit. The
 * entries are gone through twice: the first pass picks out the output keys that carry a value and
 * sorts them by number, the second parses each value and gives the line to its output unless a
 * lower one holds it. A bad entry adds a message to the caller's list and is skipped, so the rest
 * still map.
 */
#include "platform/output_lines.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace {
constexpr char kChipPrefix[] = "gpiochip";
constexpr char kOutputKeyPrefix[] = "output";

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The decimal number that is all of `text`: at most 5 digits, at most 65535. Offsets and chip
// numbers are small on every board.
std::optional<unsigned int> parseNumber(const std::string& text) {
  // Five digits can still exceed 65535: "70000" passes here, and from_chars then reports it out of
  // range for 16 bits.
  if (text.size() > 5) return std::nullopt;
  std::uint16_t number = 0;
  const char* end = text.data() + text.size();
  // For an unsigned type from_chars takes no sign or leading space, and it fails on empty text;
  // the check of `stop` refuses trailing characters, as in "17x".
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  if (error != std::errc{} || stop != end) return std::nullopt;
  return number;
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
  return !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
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
  return std::any_of(bits.begin(), bits.end(), [](const auto& line) { return line.has_value(); });
}

std::optional<GpioLine> parseGpioLine(const std::string& text) {
  const std::string name = trimmed(text);
  const auto colon = name.find(':');
  if (colon == std::string::npos || !startsWith(name, kChipPrefix)) return std::nullopt;
  // sizeof counts the terminating NUL, so this is 8, the index just after the prefix. The prefix
  // holds no colon, so `colon` is at least 8 and the subtraction below cannot wrap.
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
    // Tested before the number, so "output9=none" is passed over without a message.
    if (value.empty() || value == "none") continue;
    const auto number = parsePlainNumber(suffix);
    if (!number || *number < 1 || *number > kOutputBits) {
      problems.push_back(entry.first + ": no such output (output1 to output" +
                         std::to_string(kOutputBits) + ")");
      continue;
    }
    // Only plain numbers get here, so two keys cannot claim one slot: "output01" was refused
    // above. The pointer stays valid because `entries` is not changed.
    outputs[*number] = &entry;
  }
  for (const auto& [number, entry] : outputs) {
    const auto line = parseGpioLine(entry->second);
    if (!line) {
      problems.push_back(entry->first + ": \"" + entry->second +
                         "\" names no GPIO line (a chip and its line, as gpiochip0:17)");
      continue;
    }
    const auto own = lines.bits.begin() + (number - 1);
    // Searches only the lower outputs; their empty slots never equal `line`, which has a value. If
    // output3 repeats output1's line, `holder` is at index 0 and the message says output1.
    const auto holder = std::find(lines.bits.begin(), own, line);
    if (holder != own) {
      problems.push_back(entry->first + ": " + gpioLineName(*line) + " is output" +
                         std::to_string(holder - lines.bits.begin() + 1) + "'s line already");
      continue;
    }
    *own = line;
  }
  return lines;
}
