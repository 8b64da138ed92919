/*
 * Checks how the head of an HTTP request decides whether the request is obeyed. judgeChange weighs
 * a request that would change something: its Host, prefetch marks, Sec-Fetch-Site, Origin, the
 * panel's own header, Referer and signs of a browser. judgeStateRequest looks at the Host alone.
 * Both take the bytes held, their count and the PC's own names, which askOwnNames collects from
 * the system, and both return a Verdict with the refusal and the values behind it. Tables of
 * complete heads fix the outcomes, and a FakeOs supplies the computer names and DNS suffixes for
 * the last test.
 */
#include "server/origin_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/unit/fake_os.h"

namespace {

// Ends with its own line end, so header lines can be appended directly; used alone it is a head
// without its closing empty line.
const char kLine[] = "GET /s?e=1&p=0&X5&Y0&Z0& HTTP/1.1\r\n";
// The "Mozilla/" at its start is what makes a request count as a browser's: a row with just
// "mozilla/4.0" is held to the same proof, while curl and Python are not. It carries its line end
// and can stand anywhere among the headers.
const char kChrome[] =
    "User-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.0.0 Safari/537.36\r\n";

OwnNames ownNames() {
  OwnNames own;
  // The three forms a PC can be reached by: its short name, its full DNS name and its short name
  // under an adapter's suffix. They are in lower case, as askOwnNames delivers them.
  own.names = {"workshop", "workshop.example.com", "workshop.fritz.box"};
  return own;
}

// Points into the string without copying, so the string must outlive the call. The length travels
// separately, which lets a test pass fewer bytes than the string has.
const std::uint8_t* bytesOf(const std::string& text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

Refusal judge(const std::string& request) {
  return judgeChange(bytesOf(request), request.size(), ownNames()).refusal;
}

// The request line, then `headers` and the empty line that ends the head.
std::string head(const std::string& headers) {
  // Each header passed in must bring its own line end. With no headers the result is the request
  // line followed at once by the empty line, which is a complete head.
  return kLine + headers + "\r\n";
}

// A browser's request on plain http to a LAN name or IP: no Sec-Fetch-*, Chromium's User-Agent.
std::string browser(const std::string& headers) {
  // Adds the User-Agent after the given headers, so such a request needs proof of where it comes
  // from: without Origin, panel header or Referer it is Unproven.
  return head(headers + kChrome);
}

using R = Refusal;

// The order of the checks is part of the rule. A prefetch mark refuses even a same-origin request
// with the panel's header; then come Sec-Fetch-Site, Origin, the panel's header and Referer. If
// Referer came before the panel's header, the row whose Referer was rewritten to another site
// would be refused instead of obeyed. The value "none" settles nothing by itself: later signs
// decide, and without them the result is NoInitiator.
TEST(OriginGuard, JudgesTheHeadersABrowserOrAScriptSends) {
  // Host is checked for scripts and browsers alike. In DNS rebinding a site points its own name at
  // this PC, so Origin and Host agree and only the name gives it away. IP literals, localhost,
  // single labels, the listed local endings and the PC's own names pass. An ending counts with its
  // dot: "cnc-pc.lan" passes, "evil.plan" does not. A name below the PC's own, or beside it under
  // the adapter's suffix, is foreign.
  const struct {
    const char* what;
    std::string request;
    // HeadCut stands for a head whose closing empty line did not arrive, MalformedHead for lines
    // that could be read in two ways: a folded line, a space before the colon, a second Host,
    // Origin or Referer. A repeated Sec-Fetch-Site is not malformed; the row with same-origin
    // followed by cross-site is refused as CrossSite.
    Refusal expected;
  } cases[] = {
      // Scripts: no browser's marks, obeyed as before.
      {"no headers at all (a raw socket)", head(""), R::None},
      {"curl", head("Host: 127.0.0.1\r\nUser-Agent: curl/7.88.1\r\nAccept: */*\r\n"), R::None},
      {"Python", head("Host: cnc-pc\r\nUser-Agent: Python-urllib/3.11\r\n"), R::None},
      // Sec-Fetch-Site, where the browser sends it (https, localhost, 127/8): it decides.
      {"own page: same-origin", head("Host: 127.0.0.1\r\nSec-Fetch-Site: same-origin\r\n"),
       R::None},
      // "none": no page asked (typed, a bookmark, another site's speculation rules); only the
      // panel's header or this host's Origin or Referer proves a change then.
      {"typed into the address bar: none alone",
       head("Host: 127.0.0.1\r\nSec-Fetch-Site: none\r\n"), R::NoInitiator},
      {"none, the panel's header",
       head("Host: localhost\r\nSec-Fetch-Site: none\r\n"
            "X-Redo-Velto-Panel: 1\r\n"),
       R::None},
      {"none, this host's Referer",
       head("Host: 127.0.0.1\r\nSec-Fetch-Site: none\r\nReferer: http://127.0.0.1/\r\n"), R::None},
      {"none, this host's Origin",
       head("Host: 127.0.0.1\r\nSec-Fetch-Site: None\r\nOrigin: http://127.0.0.1\r\n"), R::None},
      {"none, another site's Referer",
       head("Host: 127.0.0.1\r\nSec-Fetch-Site: none\r\nReferer: http://evil.example/\r\n"),
       R::ForeignReferer},
      {"none from Chromium",
       head("Host: localhost\r\nSec-Fetch-Site: none\r\nSec-Fetch-Mode: "
            "navigate\r\n" +
            std::string(kChrome)),
       R::NoInitiator},
      // A prefetch or prerender is refused whatever else the head says.
      {"speculation rules' prefetch, as Chromium sends it",
       head("Host: 127.0.0.1\r\nSec-Purpose: prefetch\r\nSec-Fetch-Site: none\r\n"
            "Sec-Fetch-Mode: navigate\r\n" +
            std::string(kChrome)),
       R::Speculative},
      {"a prerender, with the panel's header and this host's Referer",
       head("Host: 127.0.0.1\r\nSec-Fetch-Site: same-origin\r\nSec-Purpose: prefetch;prerender\r\n"
            "X-Redo-Velto-Panel: 1\r\nReferer: http://127.0.0.1/\r\n"),
       R::Speculative},
      {"Sec-Purpose of any value, in any case", head("Host: cnc-pc\r\nsec-purpose: anything\r\n"),
       R::Speculative},
      {"an empty Sec-Purpose", head("Host: cnc-pc\r\nSec-Purpose:\r\n"), R::Speculative},
      {"Purpose: prefetch", head("Host: cnc-pc\r\nPurpose: Prefetch\r\n"), R::Speculative},
      {"Firefox's link prefetch", head("Host: cnc-pc\r\nX-Moz: prefetch\r\n"), R::Speculative},
      {"a Purpose that is no prefetch", head("Host: cnc-pc\r\nPurpose: reading\r\n"), R::None},
      {"own page posting: Origin equals Host",
       head("Host: 192.168.1.20\r\nOrigin: http://192.168.1.20\r\nSec-Fetch-Site: same-origin\r\n"),
       R::None},
      {"cross-site", head("Host: 127.0.0.1\r\nSec-Fetch-Site: cross-site\r\n"), R::CrossSite},
      {"same-site", head("Host: cnc.lan\r\nSec-Fetch-Site: same-site\r\n"), R::CrossSite},
      {"an unknown value", head("Host: 127.0.0.1\r\nSec-Fetch-Site: maybe\r\n"), R::CrossSite},
      {"an empty value", head("Host: 127.0.0.1\r\nSec-Fetch-Site:\r\n"), R::CrossSite},
      {"name and value in other cases", head("host: 127.0.0.1\r\nSEC-FETCH-SITE: Same-Origin\r\n"),
       R::None},
      {"cross-site in upper case", head("HOST: 127.0.0.1\r\nsec-fetch-site: CROSS-SITE\r\n"),
       R::CrossSite},
      {"spaces and tabs around the value",
       head("Host:\t127.0.0.1  \r\nSec-Fetch-Site:   same-origin\t\r\n"), R::None},
      {"no space after the colon", head("Host:127.0.0.1\r\nSec-Fetch-Site:cross-site\r\n"),
       R::CrossSite},
      {"a second Sec-Fetch-Site says cross-site",
       head("Host: 127.0.0.1\r\nSec-Fetch-Site: same-origin\r\nSec-Fetch-Site: cross-site\r\n"),
       R::CrossSite},
      {"Sec-Fetch-Site same-origin outranks a Referer",
       head("Host: 127.0.0.1\r\nSec-Fetch-Site: same-origin\r\nReferer: http://evil.example/\r\n"),
       R::None},
      {"cross-site outranks the panel's header",
       head("Host: 127.0.0.1\r\nSec-Fetch-Site: cross-site\r\nX-Redo-Velto-Panel: 1\r\n"),
       R::CrossSite},
      // Origin, when there is no Sec-Fetch-Site.
      {"Origin of another loopback address",
       head("Host: 127.0.0.1\r\nOrigin: http://127.0.0.2:8000\r\n"), R::ForeignOrigin},
      {"Origin on another port", head("Host: 127.0.0.1\r\nOrigin: http://127.0.0.1:8080\r\n"),
       R::ForeignOrigin},
      {"Origin https", head("Host: 127.0.0.1\r\nOrigin: https://127.0.0.1\r\n"), R::ForeignOrigin},
      {"Origin null", head("Host: 127.0.0.1\r\nOrigin: null\r\n"), R::ForeignOrigin},
      {"Origin without Host", head("Origin: http://127.0.0.1\r\n"), R::ForeignOrigin},
      {"Origin with the default port, Host without",
       head("Host: 127.0.0.1\r\nOrigin: http://127.0.0.1:80\r\n"), R::None},
      {"Host with the port, Origin without", head("Host: cnc:80\r\nOrigin: http://CNC\r\n"),
       R::None},
      {"both with another port", head("Host: cnc:8080\r\nOrigin: http://cnc:8080\r\n"), R::None},
      {"Origin in other case", head("host: [::1]\r\norigin: HTTP://[::1]\r\n"), R::None},
      {"a foreign Origin outranks the panel's header and a Referer of the PC",
       browser("Host: cnc-pc\r\nOrigin: http://evil.example\r\nX-Redo-Velto-Panel: 1\r\n"
               "Referer: http://cnc-pc/\r\n"),
       R::ForeignOrigin},
      // The panel's own header, when neither Sec-Fetch-Site nor Origin came.
      {"the panel's header, the Referer dropped",
       browser("Host: cnc-pc\r\nX-Redo-Velto-Panel: 1\r\n"), R::None},
      {"the panel's header in another case, any value",
       browser("Host: 192.168.1.20\r\nx-redo-velto-panel:\r\n"), R::None},
      {"the panel's header outranks a Referer an extension rewrote",
       browser("Host: cnc-pc\r\nReferer: https://www.example.org/\r\nX-Redo-Velto-Panel: 1\r\n"),
       R::None},
      // Referer, when none of the above came: a browser on plain http to a LAN name or IP.
      {"the panel's page", browser("Host: cnc-pc\r\nReferer: http://cnc-pc/\r\n"), R::None},
      {"the panel's page by IP, with a path and query",
       browser("Host: 192.168.1.20\r\nReferer: http://192.168.1.20/c?x=1#top\r\n"), R::None},
      {"Referer with the default port, Host without",
       browser("Host: cnc-pc\r\nReferer: http://CNC-PC:80/\r\n"), R::None},
      {"both on another port", browser("Host: cnc-pc:8080\r\nReferer: http://cnc-pc:8080/\r\n"),
       R::None},
      {"the origin only, as a strict referrer policy sends it",
       browser("Host: workshop.fritz.box\r\nReferer: http://workshop.fritz.box/\r\n"), R::None},
      {"another site's page", browser("Host: cnc-pc\r\nReferer: http://evil.example/attack\r\n"),
       R::ForeignReferer},
      {"another LAN address", browser("Host: 192.168.1.20\r\nReferer: http://192.168.1.21/\r\n"),
       R::ForeignReferer},
      {"the PC's name under another port",
       browser("Host: cnc-pc\r\nReferer: http://cnc-pc:8000/\r\n"), R::ForeignReferer},
      {"the PC's name over https", browser("Host: cnc-pc\r\nReferer: https://cnc-pc/\r\n"),
       R::ForeignReferer},
      {"a name that only begins like the PC's",
       browser("Host: cnc-pc\r\nReferer: http://cnc-pc.evil.example/\r\n"), R::ForeignReferer},
      {"user information before the PC's name",
       browser("Host: cnc-pc\r\nReferer: http://evil@cnc-pc/\r\n"), R::ForeignReferer},
      {"no scheme", browser("Host: cnc-pc\r\nReferer: cnc-pc/\r\n"), R::ForeignReferer},
      {"a Referer without Host", head("Referer: http://cnc-pc/\r\n"), R::ForeignReferer},
      {"two Referers",
       browser("Host: cnc-pc\r\nReferer: http://cnc-pc/\r\nReferer: http://cnc-pc/\r\n"),
       R::MalformedHead},
      // A browser that shows where the request comes from in none of these ways.
      {"Chromium with no Referer (an <img referrerpolicy=no-referrer>)",
       browser("Host: cnc-pc\r\n"), R::Unproven},
      {"Firefox's User-Agent",
       head("Host: 192.168.1.20\r\nUser-Agent: Mozilla/5.0 (X11; rv:121.0) Gecko/20100101 "
            "Firefox/121.0\r\n"),
       R::Unproven},
      {"mozilla/ in another case", head("Host: cnc-pc\r\nUser-Agent: mozilla/4.0\r\n"),
       R::Unproven},
      {"another Sec-Fetch-* header alone", head("Host: cnc-pc\r\nSec-Fetch-Mode: no-cors\r\n"),
       R::Unproven},
      // Host: what DNS rebinding cannot forge.
      {"IPv4 with port", head("Host: 10.0.0.7:80\r\n"), R::None},
      {"IPv6 bracketed", head("Host: [fe80::1]\r\n"), R::None},
      {"IPv6 bracketed with port", head("Host: [::ffff:192.168.1.2]:8080\r\n"), R::None},
      {"localhost", head("Host: LocalHost\r\n"), R::None},
      {"a name under .localhost", head("Host: cnc.localhost:80\r\n"), R::None},
      {"a single label", head("Host: cnc-pc\r\n"), R::None},
      {".local", head("Host: cnc-pc.local\r\n"), R::None},
      {".lan", head("Host: shop.cnc.lan\r\n"), R::None},
      {".home", head("Host: cnc-pc.Home\r\n"), R::None},
      {".localdomain", head("Host: cnc-pc.localdomain:80\r\n"), R::None},
      {".home.arpa", head("Host: cnc.home.arpa\r\n"), R::None},
      {".internal", head("Host: cnc.Internal\r\n"), R::None},
      {"the PC's own name", head("Host: WORKSHOP.example.com\r\n"), R::None},
      {"the PC's name under its adapter's DNS suffix", head("Host: workshop.fritz.box\r\n"),
       R::None},
      {"the PC's own name with a port and its root dot", head("Host: workshop.example.com.:80\r\n"),
       R::None},
      {"another name under the adapter's DNS suffix", head("Host: router.fritz.box\r\n"),
       R::ForeignHost},
      {"a public name", head("Host: evil.example\r\n"), R::ForeignHost},
      {"a public name with a port", head("Host: evil.example:80\r\n"), R::ForeignHost},
      {"a public name that the panel's header does not save",
       browser("Host: evil.example\r\nX-Redo-Velto-Panel: 1\r\n"), R::ForeignHost},
      {"a public name ending in local", head("Host: evil.notlocal\r\n"), R::ForeignHost},
      {"a name that only ends like .lan", head("Host: evil.plan\r\n"), R::ForeignHost},
      {"a name that only ends like .home", head("Host: evil.myhome\r\n"), R::ForeignHost},
      {"a name under the PC's own", head("Host: x.workshop.example.com\r\n"), R::ForeignHost},
      {"a single label with a root dot (a top-level domain)", head("Host: example.\r\n"),
       R::ForeignHost},
      {"three numbers are no IPv4 literal", head("Host: 1.2.3\r\n"), R::ForeignHost},
      {"an octet past 255", head("Host: 127.0.0.256\r\n"), R::ForeignHost},
      {"an empty Host", head("Host:\r\n"), R::ForeignHost},
      {"a port that is no number", head("Host: 127.0.0.1:http\r\n"), R::ForeignHost},
      {"an empty port", head("Host: 127.0.0.1:\r\n"), R::ForeignHost},
      {"an unclosed bracket", head("Host: [::1\r\n"), R::ForeignHost},
      // Header lines no server should take.
      {"two Hosts, the second public", head("Host: 127.0.0.1\r\nHost: evil.example\r\n"),
       R::MalformedHead},
      {"two Origins", head("Host: cnc\r\nOrigin: http://cnc\r\nOrigin: http://cnc\r\n"),
       R::MalformedHead},
      {"a space before the colon", head("Host : evil.example\r\n"), R::MalformedHead},
      {"a folded line", head("Host: 127.0.0.1\r\n Sec-Fetch-Site: cross-site\r\n"),
       R::MalformedHead},
      {"a line without a colon", head("Host 127.0.0.1\r\n"), R::MalformedHead},
      // The end of the head.
      {"bare line feeds", std::string("GET /s?e=1 HTTP/1.1\nHost: cnc\n\n"), R::None},
      {"no empty line", std::string(kLine) + "Host: 127.0.0.1\r\n", R::HeadCut},
      {"the last line cut short", std::string(kLine) + "Host: 127.0.0.1\r\nSec-Fetch-Si",
       R::HeadCut},
      {"only the request line", std::string(kLine), R::HeadCut},
      {"no line end at all", std::string("GET /s?e=1&X5"), R::HeadCut},
      {"nothing", std::string(), R::HeadCut},
  };
  for (const auto& c : cases) {
    // Compared as integers, so a failure prints the two numbers, and c.what names the row.
    EXPECT_EQ(static_cast<int>(judge(c.request)), static_cast<int>(c.expected)) << c.what;
  }
}

// A refusal names the values it was refused for, so that its answer can say why.
TEST(OriginGuard, ARefusalNamesTheHostAndTheHeaderThatRefusedIt) {
  // The doubled space, the tab and the space before the line end are deliberate input: the verdict
  // must give both values without them.
  const std::string request = browser("Host:  cnc-pc\r\nReferer:\thttp://evil.example/page?x \r\n");
  const Verdict verdict = judgeChange(bytesOf(request), request.size(), ownNames());
  EXPECT_EQ(verdict.refusal, Refusal::ForeignReferer);
  EXPECT_EQ(verdict.host, "cnc-pc");
  // The Referer is given as sent, with path and query, although only its scheme, host and port
  // were compared.
  EXPECT_EQ(verdict.from, "http://evil.example/page?x");
  EXPECT_FALSE(verdict.obeyed());

  const std::string crossSite = head("Host: 127.0.0.1\r\nSec-Fetch-Site: cross-site\r\n");
  // What `from` holds depends on the refusal: here it is the value of Sec-Fetch-Site, not an
  // address.
  EXPECT_EQ(judgeChange(bytesOf(crossSite), crossSite.size(), ownNames()).from, "cross-site");
}

// A browser's head passes 1024 bytes with cookies or a long URL; the bytes held are all there
// is, so a marker pushed past them must not pass for absent.
TEST(OriginGuard, JudgesOnlyTheBytesHeldAndAWholeHead) {
  // Request line, Host and "Cookie: " take 35 + 17 + 8 = 60 bytes, so the 1000 cookie characters
  // run to byte 1060 and Sec-Fetch-Site starts only after byte 1062. A reader that stops at 1024
  // would miss it.
  const std::string whole = head("Host: 127.0.0.1\r\nCookie: " + std::string(1000, 'c') +
                                 "\r\nSec-Fetch-Site: cross-site\r\n");
  // The same head without the cross-site line, 1064 bytes long. Cut at 1024 the two are identical,
  // which is why a cut head cannot be obeyed.
  const std::string padded = head("Host: 127.0.0.1\r\nCookie: " + std::string(1000, 'c') + "\r\n");
  ASSERT_GT(whole.size(), 1024u);
  EXPECT_EQ(judge(whole), Refusal::CrossSite);
  // The counts are 1024, 1062 and 1063: inside the cookie, after its line end, and one line feed
  // short of the end. Even the last is refused, since another header could still have followed.
  for (std::size_t count : {std::size_t{1024}, padded.size() - 2, padded.size() - 1}) {
    EXPECT_EQ(judgeChange(bytesOf(padded), count, ownNames()).refusal, Refusal::HeadCut) << count;
  }
  // With all 1064 bytes the same head is obeyed, so it is the missing end that refuses it and not
  // the length.
  EXPECT_EQ(judge(padded), Refusal::None);
  // The bytes after the count are no part of the request, however they read.
  const std::string held = head("Host: 127.0.0.1\r\n") + "Sec-Fetch-Site: cross-site\r\n\r\n";
  // The count is 54, just the first head. The cross-site line begins at the next byte, so a reader
  // that looked for the end of the buffer instead of the count would refuse this request.
  EXPECT_TRUE(judgeChange(bytesOf(held), head("Host: 127.0.0.1\r\n").size(), ownNames()).obeyed());
}

// The state answer is judged on its Host alone: a rebinding page's browser names the attacker's
// host, and nothing else in a head keeps a script or the panel from it.
TEST(OriginGuard, TheStateRequestIsJudgedOnItsHostAlone) {
  const std::string line = "GET /q HTTP/1.1\r\n";
  // Less is demanded here than for a change. "GET /q" without any line end passes, because a
  // request shorter than the limit is taken as whole. A long head passes once its Host line is
  // complete, even if the cookie after it is cut. Each Host line is judged, also one with a space
  // before its colon, so a foreign second Host is named ForeignHost rather than MalformedHead.
  const struct {
    const char* what;
    std::string request;
    Refusal expected;
  } cases[] = {
      {"curl by IP", line + "Host: 192.168.1.20\r\nUser-Agent: curl/7.88.1\r\n\r\n", R::None},
      {"a bare request without Host", line + "\r\n", R::None},
      {"the panel by name", line + "Host: cnc-pc\r\n" + kChrome + "\r\n", R::None},
      {"the PC's suffixed name", line + "Host: Workshop.Fritz.Box:80\r\n\r\n", R::None},
      {"a foreign Referer does not matter",
       line + "Host: cnc-pc\r\nReferer: http://evil.example/\r\n\r\n", R::None},
      {"a rebinding page's name", line + "Host: rebind.attacker.example\r\n" + kChrome + "\r\n",
       R::ForeignHost},
      {"a rebinding page's name in a second Host",
       line + "Host: cnc-pc\r\nhost : rebind.attacker.example\r\n\r\n", R::ForeignHost},
      {"a short request held whole, without a line end (a script)", "GET /q", R::None},
      {"a head cut at 1024 bytes in its Host line (\"evil.com\" would read \"evil\")",
       "GET /q?" + std::string(1024 - 7 - 12 - 10, 'x') + " HTTP/1.1\r\nHost: evil.com\r\n\r\n",
       R::HeadCut},
      {"a request line longer than 1024 bytes", "GET /q?" + std::string(1100, 'x'), R::HeadCut},
      {"a long head whose whole Host line came first",
       line + "Host: cnc-pc\r\nCookie: " + std::string(1100, 'c'), R::None},
  };
  for (const auto& c : cases) {
    // Caps the count at 1024 while the string may go on. The 1107-byte request line thus arrives
    // as 1024 bytes with no line end and must be recognised as cut, unlike the short "GET /q".
    const std::size_t count = std::min<std::size_t>(c.request.size(), 1024);
    EXPECT_EQ(static_cast<int>(judgeStateRequest(bytesOf(c.request), count, ownNames()).refusal),
              static_cast<int>(c.expected))
        << c.what;
  }
  const std::string rebound = line + "Host: rebind.attacker.example\r\n\r\n";
  // The refused name is returned in the verdict, so an answer can quote it.
  EXPECT_EQ(judgeStateRequest(bytesOf(rebound), rebound.size(), ownNames()).host,
            "rebind.attacker.example");
}

TEST(OwnNames, AreAskedOfTheSystemInLowerCaseWithEachAdaptersSuffix) {
  FakeOs os;
  os.computerNames[os::ComputerNameKind::DnsHostname] = "CNC-PC";
  os.computerNames[os::ComputerNameKind::DnsFullyQualified] = "cnc-pc.Example.COM";
  // One suffix of each kind: a new one in mixed case, one that only repeats the full name, an
  // empty one, and one with a root dot.
  os.adapterSuffixes = {"Fritz.Box", "example.com", "", "lan."};
  const OwnNames own = askOwnNames(os);
  // Short name, full name, then the suffixes in adapter order. "example.com" adds no second
  // "cnc-pc.example.com", the empty suffix adds nothing, and "lan." loses its dot.
  EXPECT_EQ(own.names, (std::vector<std::string>{"cnc-pc", "cnc-pc.example.com", "cnc-pc.fritz.box",
                                                 "cnc-pc.lan"}));
  EXPECT_EQ(own.hostName(), "cnc-pc");
  // The 17 characters include the final root dot. Case and that dot are ignored, and the length is
  // passed along with the text.
  EXPECT_TRUE(own.contains("CNC-PC.fritz.box.", 17));
  // The suffix alone names the network's domain, not this PC; accepting it would let a foreign
  // host of that name through.
  EXPECT_FALSE(own.contains("fritz.box", 9));
  EXPECT_FALSE(own.contains("", 0));

  // A system that tells no name: nothing but the forms without DNS, and no suffix alone.
  FakeOs silent;
  // A suffix without a computer name to put before it must yield no entry, neither ".fritz.box"
  // nor "fritz.box".
  silent.adapterSuffixes = {"fritz.box"};
  const OwnNames none = askOwnNames(silent);
  // With an empty list, no Host can pass as the PC's own name; those accepted by their form, such
  // as IP literals, do not depend on it.
  EXPECT_TRUE(none.names.empty());
  EXPECT_EQ(none.hostName(), "");
  EXPECT_FALSE(none.contains("fritz.box", 9));
}

}  // namespace
