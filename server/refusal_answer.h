// The answer to a request its route's guard refused: 403 Forbidden and one line that names the
// rule and tells the operator what to do, which the panel shows as it stands.
#pragma once

#include <cstdint>
#include <string>

#include "server/origin_guard.h"
#include "server/own_names.h"

// The reason, beginning "refused: ". It names the header values that refused the request (as
// printable ASCII, cut at kMaxNamedChars) and suggests how to reach the program's own panel: by
// `localAddress` (the IPv4 address the connection reached, network byte order; 0 when unknown)
// and by the PC's host name from `own`.
std::string refusalReason(const Verdict& verdict, const OwnNames& own, std::uint32_t localAddress);

// The whole answer: "HTTP/1.1 403 Forbidden", a plain-text body of the reason and a line end,
// its Content-Length, no caching, no sniffing of the type, and Connection: close.
std::string refusalAnswer(const Verdict& verdict, const OwnNames& own, std::uint32_t localAddress);

// The most characters of a header value a reason repeats.
constexpr std::size_t kMaxNamedChars = 100;
