/*
 * Feeds resolver text to resolvSuffixes: fritz.box, named twice, comes back once, while the words
 * after the semicolon and the searchx line add nothing.
 */
#include "platform/resolv_suffixes.h"

#include <gtest/gtest.h>

TEST(ResolvSuffixes, DomainAndSearchNamesInOrderEachOnce) {
  const std::string text =
      "# written by NetworkManager\n"
      "nameserver 192.168.1.1\n"
      "domain fritz.box\n"
      "search lan fritz.box  ; the router's\n"
      "options ndots:1\n"
      "searchx not.this\n";
  EXPECT_EQ(resolvSuffixes(text), (std::vector<std::string>{"fritz.box", "lan"}));
  EXPECT_TRUE(resolvSuffixes("nameserver 1.1.1.1\n").empty());
}
