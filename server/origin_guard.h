// Whether a request may change the machine, judged on its head: only the operator's own pages
// and programs that are no browser may move it, set its position or switch the port outputs.
//
// A page on another site can make the operator's browser send a simple GET or POST (an <img>, a
// form, a no-cors fetch, an iframe, a redirect), but it cannot choose the headers that say where
// the request comes from, nor Host, which names the address the browser looked up. Browsers send
// Sec-Fetch-Site only to potentially trustworthy origins (https, localhost, 127/8): the panel
// opened by a LAN name or IP over plain http gets none, and there Origin (sent on cross-origin
// fetches and posts) or Referer (sent by default, its origin at least) shows the page that made
// the request. A request that looks like a browser's and shows none of the three is refused.
// The panel also sends kPanelHeader on every request: no other site can make a browser send a
// header of its own without a CORS preflight, which this program never approves, so the header
// proves the panel where a browser or an extension drops the Referer. A DNS rebinding page
// reaches the PC under a name of the attacker's own, and that name shows in Host.
//
// A prefetch or prerender is the browser's own guess, never the operator's act: speculation rules
// on any site make Chromium fetch a list of URLs with Sec-Purpose and "Sec-Fetch-Site: none", as
// for an address typed in. So a change is never obeyed from a request that says it is one, and
// "none" alone proves nothing: a browser's change must also show the panel's header or an Origin
// or Referer of this host. A typed address or a bookmark of a change is then refused too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "server/own_names.h"

// The request header the panel's own requests carry (any value).
inline constexpr char kPanelHeader[] = "X-Redo-Velto-Panel";

// Why a request was refused; None: it was not.
enum class Refusal {
  None,
  HeadCut,         // the head does not end (its empty line) within the bytes held
  MalformedHead,   // a header line no server should take, or a second Host, Origin or Referer
  ForeignHost,     // Host names something DNS rebinding can forge
  CrossSite,       // Sec-Fetch-Site says the request comes from another site
  ForeignOrigin,   // Origin names another origin than Host
  ForeignReferer,  // Referer's page is on another host or port than Host
  Unproven,        // a browser's request that shows neither Sec-Fetch-Site, Origin nor Referer
  Speculative,     // a prefetch or prerender: Sec-Purpose (any value) or Purpose: prefetch
  NoInitiator,     // Sec-Fetch-Site: none (typed, a bookmark, a speculation) and no other proof
};

// A judgement, and the header values a refusal names (as the request held them, trimmed).
struct Verdict {
  Refusal refusal = Refusal::None;
  std::string host;  // the Host header's value; empty when there was none
  std::string from;  // the Sec-Fetch-Site, Origin, Referer or Sec-Purpose value that refused it

  bool obeyed() const { return refusal == Refusal::None; }
};

// The judgement of a request that would change the machine, on the head in `bytes[0, count)`:
// - the head ends within the count, so no header lies beyond the bytes held; every header line
//   is well formed (a name without spaces, a colon; no folded lines); Host, Origin and Referer
//   come at most once each;
// - a Host, when there is one, is a name DNS rebinding cannot forge (hostAllowed);
// - no Sec-Purpose header (any value) and no Purpose or X-Moz header saying "prefetch";
// - then the first of these the head holds decides: Sec-Fetch-Site ("same-origin"; "none" only
//   passes on to the next three, one of which must then prove the request); Origin (the host and
//   port of Host; a port not named is the scheme's default); kPanelHeader; Referer (its page's
//   host and port, the same way);
// - a head with none of them is obeyed unless it looks like a browser's: a User-Agent with
//   "Mozilla/" or any Sec-Fetch-* header. curl, Python and CNC senders are obeyed as before.
// Header names and the values compared are matched in any case; values may have spaces or tabs
// around them. Reads no byte at or past `count`.
Verdict judgeChange(const std::uint8_t* bytes, std::size_t count, const OwnNames& own);

// The judgement of a request for the state answer, which changes nothing but tells the
// machine's state: only every whole Host line it holds must be allowed (hostAllowed), so that a
// rebinding page learns nothing. A head with no Host (a bare script) is obeyed; one that fills
// the kRequestBufferSize bytes a receive takes before any whole Host line is refused (HeadCut).
Verdict judgeStateRequest(const std::uint8_t* bytes, std::size_t count, const OwnNames& own);

// Whether a Host value (a host, with or without a port) names this PC in a form DNS rebinding
// cannot forge: an IPv4 literal, a bracketed IPv6 literal, "localhost" or a name under
// ".localhost", a single label, a name under ".local", ".lan", ".home", ".localdomain",
// ".home.arpa" or ".internal" (none of them a public top-level domain), or one of `own`.
bool hostAllowed(const std::string& hostHeader, const OwnNames& own);
