/*
 * Reads the text line by line, cuts each at its comment, and gathers the words that follow a
 * wanted keyword.
 */
#include "platform/resolv_suffixes.h"

#include <algorithm>
#include <sstream>

std::vector<std::string> resolvSuffixes(const std::string& text) {
  std::vector<std::string> suffixes;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t comment = line.find_first_of("#;");
    if (comment != std::string::npos) line.resize(comment);
    std::istringstream words(line);
    std::string keyword;
    if (!(words >> keyword) || (keyword != "domain" && keyword != "search")) continue;
    for (std::string name; words >> name;) {
      // A linear search keeps first-seen order: "search b a" and then "domain a" give b, a.
      if (std::find(suffixes.begin(), suffixes.end(), name) == suffixes.end()) {
        suffixes.push_back(name);
      }
    }
  }
  return suffixes;
}
