// The PC's own DNS names, which a request's Host may name besides the forms that need no DNS.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "platform/os.h"

struct OwnNames {
  // Lower case, without a trailing dot; empty entries are unused. The host name and the fully
  // qualified name are all the system tells.
  std::array<std::string, 2> names;

  // Whether `host` (any case, no port) is one of the names.
  bool contains(const char* host, std::size_t length) const;
};

// Asks the system once for the computer's DNS host name and fully qualified DNS name. A name the
// system cannot tell stays empty and matches nothing. Called at start-up, before the first request.
OwnNames askOwnNames(Os& os);
