// The page file that answers a request: "C:\" and one letter, kept from request to request.
#pragma once

struct PagePath {
  char text[5] = {'C', ':', '\\', 's', '\0'};  // "C:\s" at start

  char letter() const { return text[3]; }
  void choose(char letter) { text[3] = letter; }  // 'a', 'c' or 's'
};
