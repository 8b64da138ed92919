#include "server/origin_guard.h"

#include <cctype>
#include <string>
#include <string_view>

#include "server/head_text.h"

namespace {
using Text = std::string_view;

std::string lower(Text text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool endsWith(Text text, Text suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool allDigits(Text text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
  }
  return true;
}

// A host and its port, as Host or an Origin names them. The port is 0 when none is given and
// -1 when what follows the host is no port.
struct Authority {
  Text host;
  long port = 0;
};

long portNumber(Text digits) {
  if (!allDigits(digits) || digits.size() > 5) return -1;
  const long port = std::stol(std::string(digits));
  return port <= 65535 ? port : -1;
}

Authority splitAuthority(Text text) {
  Authority found;
  std::size_t hostEnd;
  if (!text.empty() && text.front() == '[') {
    hostEnd = text.find(']');
    if (hostEnd == Text::npos) return Authority{text, -1};
    ++hostEnd;
  } else {
    hostEnd = text.find(':');
    if (hostEnd == Text::npos) hostEnd = text.size();
  }
  found.host = text.substr(0, hostEnd);
  const Text rest = text.substr(hostEnd);
  if (!rest.empty()) found.port = rest.front() == ':' ? portNumber(rest.substr(1)) : -1;
  return found;
}

bool isIpv4Literal(Text host) {
  int parts = 0;
  for (std::size_t start = 0; start <= host.size(); ++parts) {
    std::size_t end = host.find('.', start);
    if (end == Text::npos) end = host.size();
    const Text part = host.substr(start, end - start);
    if (!allDigits(part) || part.size() > 3 || std::stoi(std::string(part)) > 255) return false;
    start = end + 1;
  }
  return parts == 4;
}

bool isIpv6Literal(Text host) {
  if (host.size() < 4 || host.front() != '[' || host.back() != ']') return false;
  const Text inside = host.substr(1, host.size() - 2);
  if (inside.find(':') == Text::npos) return false;
  for (char c : inside) {
    if (std::isxdigit(static_cast<unsigned char>(c)) == 0 && c != ':' && c != '.') return false;
  }
  return true;
}

// Letters, digits and hyphens in non-empty labels between dots; no trailing dot.
bool isDnsName(Text name) {
  if (name.empty() || name.front() == '.' || name.back() == '.') return false;
  if (name.find("..") != Text::npos) return false;
  for (char c : name) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '-' && c != '.') return false;
  }
  return true;
}

// Names no public DNS answers for, so a rebinding page cannot be served under them.
bool isLocalName(Text name) {
  if (!isDnsName(name)) return false;
  const std::string host = lower(name);
  if (host.find('.') == std::string::npos) return true;  // a single label: "cnc-pc"
  for (Text suffix : {".localhost", ".local", ".lan", ".home.arpa", ".internal"}) {
    if (endsWith(host, suffix)) return true;
  }
  return false;
}

bool isTrustedHost(Text host, const OwnNames& own) {
  return isIpv4Literal(host) || isIpv6Literal(host) || isLocalName(host) ||
         own.contains(host.data(), host.size());
}

// The port a request to this server's own address came in on when none is named.
constexpr long kHttpPort = 80;

// An Origin is "scheme://host[:port]" (or "null", which matches nothing).
bool originMatchesHost(Text origin, Text hostHeader) {
  const std::size_t schemeEnd = origin.find("://");
  if (schemeEnd == Text::npos) return false;
  const std::string scheme = lower(origin.substr(0, schemeEnd));
  Authority from = splitAuthority(origin.substr(schemeEnd + 3));
  Authority to = splitAuthority(hostHeader);
  if (from.port < 0 || to.port < 0) return false;
  if (from.port == 0) from.port = scheme == "http" ? 80 : scheme == "https" ? 443 : -1;
  if (to.port == 0) to.port = kHttpPort;
  return from.port == to.port && sameInAnyCase(from.host, to.host);
}

// What the head's header lines said.
struct Head {
  bool ended = false;      // the empty line that ends the head was met
  bool malformed = false;  // a header line no server should take
  bool crossSite = false;  // a Sec-Fetch-Site said so
  int hosts = 0;
  Text host;
  int origins = 0;
  Text origin;
};

void takeHeader(Head& head, Text line) {
  if (isHeadSpace(line.front())) {  // a folded continuation line: obsolete, and hides what it holds
    head.malformed = true;
    return;
  }
  const std::size_t colon = line.find(':');
  if (colon == Text::npos || colon == 0) {
    head.malformed = true;
    return;
  }
  const Text name = line.substr(0, colon);
  for (char c : name) {
    if (isHeadSpace(c)) head.malformed = true;  // "Host : x" is no Host a server may read as one
  }
  const Text value = trimmed(line.substr(colon + 1));
  if (sameInAnyCase(name, "Sec-Fetch-Site")) {
    const std::string site = lower(value);
    if (site != "same-origin" && site != "none") head.crossSite = true;
  } else if (sameInAnyCase(name, "Host")) {
    ++head.hosts;
    head.host = value;
  } else if (sameInAnyCase(name, "Origin")) {
    ++head.origins;
    head.origin = value;
  }
}

Head readHead(Text bytes) {
  Head head;
  std::size_t start = bytes.find('\n');  // the request line is the router's
  while (start != Text::npos) {
    ++start;
    const std::size_t end = bytes.find('\n', start);
    if (end == Text::npos) break;  // the last line is cut short: the head has not ended
    Text line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) {
      head.ended = true;
      break;
    }
    takeHeader(head, line);
    start = end;
  }
  return head;
}
}  // namespace

bool mayChangeMachine(const std::uint8_t* bytes, std::size_t count, const OwnNames& own) {
  const Head head = readHead(Text(reinterpret_cast<const char*>(bytes), count));
  if (!head.ended || head.malformed || head.crossSite || head.hosts > 1 || head.origins > 1) {
    return false;
  }
  if (head.hosts == 1) {
    const Authority host = splitAuthority(head.host);
    if (host.port < 0 || !isTrustedHost(host.host, own)) return false;
  }
  if (head.origins == 1 && (head.hosts == 0 || !originMatchesHost(head.origin, head.host))) {
    return false;
  }
  return true;
}
