// The DNS suffixes a POSIX system names, from the text of /etc/resolv.conf: a pure rule.
#pragma once

#include <string>
#include <vector>

// The names of its "domain" and "search" lines, in order, each once; comments ('#', ';') and
// other lines pass. The last of "domain" and "search" wins in the resolver, but every name listed
// is one the PC may be reached by, so all count.
std::vector<std::string> resolvSuffixes(const std::string& text);
