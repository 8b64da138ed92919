/*
 * Turns the argument list into a ServerFlags in one left-to-right pass, with parsePort checking
 * the port number. The first bad argument ends the pass with a message in `error`. Fields set
 * before that point keep their new values, so `flags` is complete only after a true result.
 */
#include "app/server_flags.h"

#include <arpa/inet.h>

#include <charconv>

const char kServerUsage[] =
    "Usage: redo-velto-server [FLAG]...\n"
    "Drives a two-axis CNC machine from a browser: the panel at http://HOST:PORT/.\n"
    "\n"
    "  --port N           TCP port to listen on (80)\n"
    "  --listen ADDR      IPv4 address to listen on (every interface)\n"
    "  --pages DIR        the folder that holds the page files a, c and s\n"
    "                     (pages/ beside the program: build/pages from a checkout)\n"
    "  --setup FILE       the settings file (~/.local/state/Redo-Velto/settings.txt)\n"
    "  --serial NAME=PATH the port name NAME, as typed in the panel, opens PATH; any number\n"
    "                     of them. An unmapped name of at most 5 letters and digits opens\n"
    "                     /dev/tty<NAME> (USB0, ACM0, S0, AMA0)\n"
    "  --help             this text\n"
    "\n"
    "SIGINT or SIGTERM ends it as closing the window does. The log goes to stderr.\n";

namespace {
// Digits only, at most 5 of them ("000080" is refused), from 1 to 65535.
bool parsePort(const std::string& text, std::uint16_t& port) {
  std::uint16_t value = 0;
  const char* end = text.data() + text.size();
  // An empty text or a value above 65535 comes back as an error; "80x" yields 80 but leaves `stop`
  // short of `end`, which the next line refuses.
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.size() > 5 || error != std::errc{} || stop != end || value == 0) return false;
  port = value;
  return true;
}
}  // namespace

bool parseServerFlags(const std::vector<std::string>& args, ServerFlags& flags,
                      std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    if (flag == "--help" || flag == "-h") {
      // The pass goes on, so a bad argument after --help still makes the whole call fail.
      flags.help = true;
      continue;
    }
    const bool takesValue = flag == "--port" || flag == "--listen" || flag == "--pages" ||
                            flag == "--setup" || flag == "--serial";
    if (!takesValue) {
      error = "unknown flag " + flag;
      return false;
    }
    if (i + 1 >= args.size()) {
      error = flag + " needs a value";
      return false;
    }
    // The next argument is taken whatever it looks like: "--port --help" tries "--help" as the
    // port and fails.
    const std::string& value = args[++i];
    if (flag == "--port") {
      if (!parsePort(value, flags.port)) {
        error = "--port takes a number from 1 to 65535, not " + value;
        return false;
      }
    } else if (flag == "--listen") {
      in_addr address{};
      if (::inet_pton(AF_INET, value.c_str(), &address) != 1) {
        error = "--listen takes an IPv4 address, not " + value;
        return false;
      }
      // inet_pton already stores network byte order, so the value is copied without conversion.
      flags.listenAddress = address.s_addr;
      flags.listenText = value;
    } else if (flag == "--pages") {
      flags.pagesFolder = value;
    } else if (flag == "--setup") {
      flags.setupFile = value;
    } else {
      // The first '=' splits the value, so the path may hold more: "A=/x=y" gives the name "A" and
      // the path "/x=y".
      const std::size_t equals = value.find('=');
      if (equals == 0 || equals == std::string::npos || equals + 1 == value.size()) {
        error = "--serial takes NAME=PATH, not " + value;
        return false;
      }
      flags.serialNames[value.substr(0, equals)] = value.substr(equals + 1);
    }
  }
  return true;
}
