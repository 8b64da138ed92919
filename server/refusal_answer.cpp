/*
 * Builds the complete 403 response for a request that a guard turned down. refusalAnswer takes its
 * one line from refusalReason, which picks the sentence by the verdict's refusal and, in most
 * cases, adds where the panel can be opened. Header values from the request reach the text only
 * through named, which cuts them and replaces unprintable bytes. Nothing is kept between calls.
 */
#include "server/refusal_answer.h"

namespace {
// A header value as a reason may repeat it: printable ASCII only, so the answer's text stays
// one plain line whatever the request held.
std::string named(const std::string& value) {
  std::string out;
  // The cut comes before the loop, so at most 100 characters are copied; with the "..." added
  // below, the result has at most 103.
  for (char c : value.substr(0, kMaxNamedChars)) {
    const auto byte = static_cast<unsigned char>(c);
    // The unsigned byte matters where char is signed, since 0xE9 would be negative there. CR, LF,
    // DEL and bytes from 0x80 up each become one "?".
    out += byte >= 0x20 && byte < 0x7F ? c : '?';
  }
  if (value.size() > kMaxNamedChars) out += "...";
  return out;
}

std::string dottedQuad(std::uint32_t networkOrder) {
  // Network byte order: the first octet is the lowest-addressed byte, as it lies in memory.
  const auto* octets = reinterpret_cast<const unsigned char*>(&networkOrder);
  return std::to_string(octets[0]) + "." + std::to_string(octets[1]) + "." +
         std::to_string(octets[2]) + "." + std::to_string(octets[3]);
}

// "http://192.168.1.20/ or http://cnc-pc/": the addresses of the panel a client can use.
std::string panelAddresses(const OwnNames& own, std::uint32_t localAddress) {
  std::string out;
  if (localAddress != 0) out = "http://" + dottedQuad(localAddress) + "/";
  const std::string name = own.hostName();
  // The parentheses around the address make it a std::string first; two literals could not be
  // joined with +.
  if (!name.empty()) out += (out.empty() ? "" : " or ") + ("http://" + name + "/");
  return out.empty() ? "this PC's own address" : out;
}

// "http://<Host>/", the panel where the request was sent, when its Host is one to suggest.
std::string panelAt(const Verdict& verdict, const OwnNames& own, std::uint32_t localAddress) {
  if (verdict.host.empty()) return panelAddresses(own, localAddress);
  return "http://" + named(verdict.host) + "/";
}
}  // namespace

std::string refusalReason(const Verdict& verdict, const OwnNames& own, std::uint32_t localAddress) {
  // Starts with "; " and ends with ": " because it joins the cause before it to the "open it as"
  // after it.
  const std::string onlyOwn = "; only the panel this program serves may change the machine: ";
  switch (verdict.refusal) {
    case Refusal::None:
      break;
    case Refusal::HeadCut:
      // The 1024 is written out here and equals kRequestBufferSize; a change of that size has to
      // be repeated in this text.
      return "refused: the request's head does not end within the 1024 bytes this program reads, "
             "so it cannot tell where the request comes from; send shorter headers (clear this "
             "address's cookies)";
    case Refusal::MalformedHead:
      return "refused: a header line is malformed, or Host, Origin or Referer comes more than "
             "once; send each header once, on one line";
    case Refusal::ForeignHost:
      // panelAddresses, not panelAt: the Host sent is the one refused, and suggesting it would
      // lead back to the same refusal.
      return "refused: the Host " + named(verdict.host) +
             " is not a name of this PC; open the panel as " + panelAddresses(own, localAddress);
    case Refusal::CrossSite:
      return "refused: the browser says this request comes from another site (Sec-Fetch-Site: " +
             named(verdict.from) + ")" + onlyOwn + "open it as " +
             panelAt(verdict, own, localAddress);
    case Refusal::ForeignOrigin:
      return "refused: the request comes from a page of " + named(verdict.from) +
             ", not from this program" + onlyOwn + "open it as " +
             panelAt(verdict, own, localAddress);
    case Refusal::ForeignReferer:
      return "refused: the request comes from the page " + named(verdict.from) +
             ", not from this program" + onlyOwn + "open it as " +
             panelAt(verdict, own, localAddress);
    case Refusal::Unproven:
      return "refused: the browser does not say which page this request comes from (no Origin or "
             "Referer); open the panel as " +
             panelAt(verdict, own, localAddress) +
             " and let your own pages send the Referer (no referrerpolicy=no-referrer)";
    case Refusal::Speculative:
      return "refused: the browser fetched this ahead of time (" + named(verdict.from) +
             "), as a page's prefetch or prerender does; only the operator changes the machine, "
             "from the panel at " +
             panelAt(verdict, own, localAddress);
    case Refusal::NoInitiator:
      return "refused: no page asked for this change (an address typed in, a bookmark, or a "
             "prefetch); use the panel at " +
             panelAt(verdict, own, localAddress) + " to change the machine";
  }
  return "refused";
}

std::string refusalAnswer(const Verdict& verdict, const OwnNames& own, std::uint32_t localAddress) {
  // The line end belongs to the body and is counted in Content-Length: a bare "refused" makes 8
  // bytes.
  const std::string body = refusalReason(verdict, own, localAddress) + "\n";
  return "HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) +
         "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: "
         "close\r\n\r\n" +
         body;
}
