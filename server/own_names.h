// The PC's own DNS names, which a request's Host may name besides the forms that need no DNS.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/os.h"

struct OwnNames {
  // Lower case, without a trailing dot, none empty: the host name, the fully qualified name,
  // and the host name under each network adapter's connection-specific DNS suffix.
  std::vector<std::string> names;

  // Whether `host` (any case, no port, a trailing dot allowed) is one of the names.
  bool contains(const char* host, std::size_t length) const;
  // The name to suggest to an operator: the host name, else the first name the system told;
  // empty when it told none.
  std::string hostName() const;
};

// Asks the system once for the computer's DNS host name, its fully qualified DNS name and the
// DNS suffix of every network adapter ("fritz.box", as a home router hands it out, makes
// "cnc-pc.fritz.box" a name of the PC). A name the system cannot tell is left out. Called at
// start-up, before the first request.
OwnNames askOwnNames(Os& os);
