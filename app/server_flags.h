// The command line of redo-velto-server: what it is told, read as a pure function.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/serial_names.h"

struct ServerFlags {
  std::uint16_t port = 80;
  std::uint32_t listenAddress = 0;  // IPv4, network byte order; 0: every interface
  std::string listenText = "0.0.0.0";
  std::string pagesFolder;  // "": beside the program, its folder's pages/ (build/pages)
  std::string setupFile;    // "": the user's state folder
  SerialNames serialNames;
  bool help = false;
};

// What --help prints.
extern const char kServerUsage[];

// Reads `args` (argv without the program's name). False, with `error` saying why, for an unknown
// flag, a missing or bad value, or a --serial without NAME=PATH.
bool parseServerFlags(const std::vector<std::string>& args, ServerFlags& flags, std::string& error);
