#include "server/origin_guard.h"

#include <cctype>
#include <string_view>

#include "server/head_text.h"
#include "server/request_buffer.h"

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

bool startsWithInAnyCase(Text text, Text prefix) {
  return text.size() >= prefix.size() && sameInAnyCase(text.substr(0, prefix.size()), prefix);
}

bool containsInAnyCase(Text text, Text part) {
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
    if (sameInAnyCase(text.substr(i, part.size()), part)) return true;
  }
  return false;
}

bool allDigits(Text text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0) return false;
  }
  return true;
}

// A host and its port, as Host, an Origin or a Referer names them. The port is 0 when none is
// given and -1 when what follows the host is no port.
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

// Names no public DNS answers for, so a rebinding page cannot be served under them. ".home" and
// ".localdomain" are what home routers hand out; neither is a public top-level domain.
bool isLocalName(Text name) {
  if (!isDnsName(name)) return false;
  const std::string host = lower(name);
  if (host.find('.') == std::string::npos) return true;  // a single label: "cnc-pc"
  for (Text suffix :
       {".localhost", ".local", ".lan", ".home", ".localdomain", ".home.arpa", ".internal"}) {
    if (endsWith(host, suffix)) return true;
  }
  return false;
}

bool isAllowedHost(Text host, const OwnNames& own) {
  return isIpv4Literal(host) || isIpv6Literal(host) || isLocalName(host) ||
         own.contains(host.data(), host.size());
}

bool hostHeaderAllowed(Text hostHeader, const OwnNames& own) {
  const Authority host = splitAuthority(hostHeader);
  return host.port >= 0 && isAllowedHost(host.host, own);
}

// The port a request to this server's own address came in on when Host names none.
constexpr long kHttpPort = 80;

// Whether "scheme://host[:port]" names the host and port of Host. Anything after the authority
// (a Referer's path, query or fragment) is left out; user information never is a same-origin
// page's, and "null" matches nothing.
bool sameOriginAsHost(Text url, Text hostHeader) {
  const std::size_t schemeEnd = url.find("://");
  if (schemeEnd == Text::npos) return false;
  const std::string scheme = lower(url.substr(0, schemeEnd));
  Text authority = url.substr(schemeEnd + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (authority.find('@') != Text::npos) return false;
  Authority from = splitAuthority(authority);
  Authority to = splitAuthority(hostHeader);
  if (from.port < 0 || to.port < 0) return false;
  if (from.port == 0) from.port = scheme == "http" ? 80 : scheme == "https" ? 443 : -1;
  if (to.port == 0) to.port = kHttpPort;
  return from.port == to.port && sameInAnyCase(from.host, to.host);
}

// A header that appears once at most: how often it came, and its last value.
struct Single {
  int count = 0;
  Text value;
  void take(Text v) {
    ++count;
    value = v;
  }
};

// What the head's header lines said.
struct Head {
  bool ended = false;      // the empty line that ends the head was met
  bool malformed = false;  // a header line no server should take
  Single host;
  Single origin;
  Single referer;
  bool secFetchSite = false;  // a Sec-Fetch-Site came
  bool noInitiator = false;   // a Sec-Fetch-Site said "none": no page asked for the request
  Text crossSite;             // the first Sec-Fetch-Site that said anything but the panel's own
  bool speculative = false;   // a header said the request is a prefetch or prerender
  Text purpose;               // that header's value
  bool secFetchAny = false;   // any Sec-Fetch-* header came: only browsers send them
  bool mozilla = false;       // a User-Agent with "Mozilla/": every browser's says so
  bool panel = false;         // kPanelHeader came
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
  if (startsWithInAnyCase(name, "Sec-Fetch-")) head.secFetchAny = true;
  if (sameInAnyCase(name, "Sec-Fetch-Site")) {
    head.secFetchSite = true;
    const std::string site = lower(value);
    if (site == "none") head.noInitiator = true;
    if (site != "same-origin" && site != "none" && head.crossSite.data() == nullptr) {
      head.crossSite = value;
    }
  } else if (sameInAnyCase(name, "Sec-Purpose") ||
             ((sameInAnyCase(name, "Purpose") || sameInAnyCase(name, "X-Moz")) &&
              containsInAnyCase(value, "prefetch"))) {
    // Chromium's speculation rules and link prefetches send Sec-Purpose ("prefetch",
    // "prefetch;prerender", "prefetch;anonymous-client-ip"); older ones and Safari Purpose, and
    // Firefox's link prefetch X-Moz. Whatever follows, no browser sends these for a click.
    if (!head.speculative) head.purpose = value;
    head.speculative = true;
  } else if (sameInAnyCase(name, "Host")) {
    head.host.take(value);
  } else if (sameInAnyCase(name, "Origin")) {
    head.origin.take(value);
  } else if (sameInAnyCase(name, "Referer")) {
    head.referer.take(value);
  } else if (sameInAnyCase(name, "User-Agent")) {
    if (containsInAnyCase(value, "Mozilla/")) head.mozilla = true;
  } else if (sameInAnyCase(name, kPanelHeader)) {
    head.panel = true;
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

Head readHead(const std::uint8_t* bytes, std::size_t count) {
  return readHead(Text(reinterpret_cast<const char*>(bytes), count));
}

Verdict refuse(Refusal why, const Head& head, Text from = Text()) {
  return Verdict{why, std::string(head.host.value), std::string(from)};
}

// Origin, the panel's header, Referer: the first the head holds decides; with none, a browser's
// request is refused and a program's obeyed.
Verdict judgeProof(const Head& head) {
  const Text host = head.host.value;
  if (head.origin.count == 1) {
    if (head.host.count == 0 || !sameOriginAsHost(head.origin.value, host)) {
      return refuse(Refusal::ForeignOrigin, head, head.origin.value);
    }
    return Verdict{};
  }
  if (head.panel) return Verdict{};
  if (head.referer.count == 1) {
    if (head.host.count == 0 || !sameOriginAsHost(head.referer.value, host)) {
      return refuse(Refusal::ForeignReferer, head, head.referer.value);
    }
    return Verdict{};
  }
  if (head.mozilla || head.secFetchAny) return refuse(Refusal::Unproven, head);
  return Verdict{};
}

// Where a browser's request comes from, in the standard order: the first of the headers that
// tell it decides.
Verdict judgeSource(const Head& head) {
  if (head.secFetchSite) {
    if (head.crossSite.data() != nullptr) return refuse(Refusal::CrossSite, head, head.crossSite);
    if (!head.noInitiator) return Verdict{};
    // "none": typed into the address bar, a bookmark, or a speculation of any site. Only what a
    // page of this host can send proves it then.
    if (head.origin.count == 0 && !head.panel && head.referer.count == 0) {
      return refuse(Refusal::NoInitiator, head, "none");
    }
  }
  return judgeProof(head);
}

}  // namespace

Verdict judgeChange(const std::uint8_t* bytes, std::size_t count, const OwnNames& own) {
  const Head head = readHead(bytes, count);
  if (!head.ended) return refuse(Refusal::HeadCut, head);
  if (head.malformed || head.host.count > 1 || head.origin.count > 1 || head.referer.count > 1) {
    return refuse(Refusal::MalformedHead, head);
  }
  if (head.host.count == 1 && !hostHeaderAllowed(head.host.value, own)) {
    return refuse(Refusal::ForeignHost, head);
  }
  if (head.speculative) return refuse(Refusal::Speculative, head, head.purpose);
  return judgeSource(head);
}

Verdict judgeStateRequest(const std::uint8_t* bytes, std::size_t count, const OwnNames& own) {
  // Every whole Host line counts, each on its own: a rebinding page's browser sends one, with the
  // attacker's name, whatever else the head holds. A line cut short by the end of the bytes held
  // could show a shorter name than was sent ("evil.com" cut to "evil"), so it counts for nothing;
  // and a head that fills a receive before any whole Host line or its end (a page can lengthen its
  // request line at will) is refused. Fewer bytes are all the client sent.
  const Text text(reinterpret_cast<const char*>(bytes), count);
  bool ended = false;
  bool sawHost = false;
  std::size_t start = text.find('\n');
  while (start != Text::npos) {
    ++start;
    const std::size_t end = text.find('\n', start);
    if (end == Text::npos) break;
    Text line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) {
      ended = true;
      break;
    }
    const std::size_t colon = line.find(':');
    if (colon != Text::npos && sameInAnyCase(trimmed(line.substr(0, colon)), "Host")) {
      sawHost = true;
      const Text value = trimmed(line.substr(colon + 1));
      if (!hostHeaderAllowed(value, own)) {
        return Verdict{Refusal::ForeignHost, std::string(value), std::string()};
      }
    }
    start = end;
  }
  if (!ended && !sawHost && count >= kRequestBufferSize) {
    return Verdict{Refusal::HeadCut, std::string(), std::string()};
  }
  return Verdict{};
}

bool hostAllowed(const std::string& hostHeader, const OwnNames& own) {
  return hostHeaderAllowed(hostHeader, own);
}
