#include "server/origin_guard.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/unit/fake_os.h"

namespace {

constexpr bool kObeyed = true;
constexpr bool kRefused = false;

const char kLine[] = "GET /s?e=1&p=0&X5&Y0&Z0& HTTP/1.1\r\n";

OwnNames ownNames() {
  OwnNames own;
  own.names = {"workshop", "workshop.example.com"};
  return own;
}

bool judge(const std::string& request) {
  return mayChangeMachine(reinterpret_cast<const std::uint8_t*>(request.data()), request.size(),
                          ownNames());
}

// The request line, then `headers` and the empty line that ends the head.
std::string head(const std::string& headers) {
  return kLine + headers + "\r\n";
}

TEST(OriginGuard, JudgesTheHeadersABrowserOrAScriptSends) {
  const struct {
    const char* what;
    std::string request;
    bool obeyed;
  } cases[] = {
      // Scripts and the operator's own pages.
      {"no headers at all (a raw socket)", head(""), kObeyed},
      {"curl", head("Host: 127.0.0.1\r\nUser-Agent: curl/7.88.1\r\nAccept: */*\r\n"), kObeyed},
      {"own page: same-origin", head("Host: 127.0.0.1\r\nSec-Fetch-Site: same-origin\r\n"),
       kObeyed},
      {"typed into the address bar: none", head("Host: 127.0.0.1\r\nSec-Fetch-Site: none\r\n"),
       kObeyed},
      {"own page posting: Origin equals Host",
       head("Host: 192.168.1.20\r\nOrigin: http://192.168.1.20\r\nSec-Fetch-Site: same-origin\r\n"),
       kObeyed},
      // Sec-Fetch-Site.
      {"cross-site", head("Host: 127.0.0.1\r\nSec-Fetch-Site: cross-site\r\n"), kRefused},
      {"same-site", head("Host: cnc.lan\r\nSec-Fetch-Site: same-site\r\n"), kRefused},
      {"an unknown value", head("Host: 127.0.0.1\r\nSec-Fetch-Site: maybe\r\n"), kRefused},
      {"an empty value", head("Host: 127.0.0.1\r\nSec-Fetch-Site:\r\n"), kRefused},
      {"name and value in other cases", head("host: 127.0.0.1\r\nSEC-FETCH-SITE: Same-Origin\r\n"),
       kObeyed},
      {"cross-site in upper case", head("HOST: 127.0.0.1\r\nsec-fetch-site: CROSS-SITE\r\n"),
       kRefused},
      {"spaces and tabs around the value",
       head("Host:\t127.0.0.1  \r\nSec-Fetch-Site:   same-origin\t\r\n"), kObeyed},
      {"no space after the colon", head("Host:127.0.0.1\r\nSec-Fetch-Site:cross-site\r\n"),
       kRefused},
      {"a second Sec-Fetch-Site says cross-site",
       head("Host: 127.0.0.1\r\nSec-Fetch-Site: same-origin\r\nSec-Fetch-Site: cross-site\r\n"),
       kRefused},
      // Origin against Host.
      {"Origin of another loopback address",
       head("Host: 127.0.0.1\r\nOrigin: http://127.0.0.2:8000\r\n"), kRefused},
      {"Origin on another port", head("Host: 127.0.0.1\r\nOrigin: http://127.0.0.1:8080\r\n"),
       kRefused},
      {"Origin https", head("Host: 127.0.0.1\r\nOrigin: https://127.0.0.1\r\n"), kRefused},
      {"Origin null", head("Host: 127.0.0.1\r\nOrigin: null\r\n"), kRefused},
      {"Origin without Host", head("Origin: http://127.0.0.1\r\n"), kRefused},
      {"Origin with the default port, Host without",
       head("Host: 127.0.0.1\r\nOrigin: http://127.0.0.1:80\r\n"), kObeyed},
      {"Host with the port, Origin without", head("Host: cnc:80\r\nOrigin: http://CNC\r\n"),
       kObeyed},
      {"both with another port", head("Host: cnc:8080\r\nOrigin: http://cnc:8080\r\n"), kObeyed},
      {"Origin in other case", head("host: [::1]\r\norigin: HTTP://[::1]\r\n"), kObeyed},
      {"two Origins", head("Host: cnc\r\nOrigin: http://cnc\r\nOrigin: http://cnc\r\n"), kRefused},
      // Host: what DNS rebinding cannot forge.
      {"IPv4 with port", head("Host: 10.0.0.7:80\r\n"), kObeyed},
      {"IPv6 bracketed", head("Host: [fe80::1]\r\n"), kObeyed},
      {"IPv6 bracketed with port", head("Host: [::ffff:192.168.1.2]:8080\r\n"), kObeyed},
      {"localhost", head("Host: LocalHost\r\n"), kObeyed},
      {"a name under .localhost", head("Host: cnc.localhost:80\r\n"), kObeyed},
      {"a single label", head("Host: cnc-pc\r\n"), kObeyed},
      {".local", head("Host: cnc-pc.local\r\n"), kObeyed},
      {".lan", head("Host: shop.cnc.lan\r\n"), kObeyed},
      {".home.arpa", head("Host: cnc.home.arpa\r\n"), kObeyed},
      {".internal", head("Host: cnc.Internal\r\n"), kObeyed},
      {"the PC's own name", head("Host: WORKSHOP.example.com\r\n"), kObeyed},
      {"the PC's own name with a port and its root dot", head("Host: workshop.example.com.:80\r\n"),
       kObeyed},
      {"a public name", head("Host: evil.example\r\n"), kRefused},
      {"a public name with a port", head("Host: evil.example:80\r\n"), kRefused},
      {"a public name ending in local", head("Host: evil.notlocal\r\n"), kRefused},
      {"a name that only ends like .lan", head("Host: evil.plan\r\n"), kRefused},
      {"a name under the PC's own", head("Host: x.workshop.example.com\r\n"), kRefused},
      {"a single label with a root dot (a top-level domain)", head("Host: example.\r\n"), kRefused},
      {"three numbers are no IPv4 literal", head("Host: 1.2.3\r\n"), kRefused},
      {"an octet past 255", head("Host: 127.0.0.256\r\n"), kRefused},
      {"an empty Host", head("Host:\r\n"), kRefused},
      {"a port that is no number", head("Host: 127.0.0.1:http\r\n"), kRefused},
      {"an empty port", head("Host: 127.0.0.1:\r\n"), kRefused},
      {"an unclosed bracket", head("Host: [::1\r\n"), kRefused},
      {"two Hosts, the second public", head("Host: 127.0.0.1\r\nHost: evil.example\r\n"), kRefused},
      // Header lines no server should take.
      {"a space before the colon", head("Host : evil.example\r\n"), kRefused},
      {"a folded line", head("Host: 127.0.0.1\r\n Sec-Fetch-Site: cross-site\r\n"), kRefused},
      {"a line without a colon", head("Host 127.0.0.1\r\n"), kRefused},
      // The end of the head.
      {"bare line feeds", std::string("GET /s?e=1 HTTP/1.1\nHost: cnc\n\n"), kObeyed},
      {"no empty line", std::string(kLine) + "Host: 127.0.0.1\r\n", kRefused},
      {"the last line cut short", std::string(kLine) + "Host: 127.0.0.1\r\nSec-Fetch-Si", kRefused},
      {"only the request line", std::string(kLine), kRefused},
      {"no line end at all", std::string("GET /s?e=1&X5"), kRefused},
      {"nothing", std::string(), kRefused},
  };
  for (const auto& c : cases) EXPECT_EQ(judge(c.request), c.obeyed) << c.what;
}

// A browser's head passes 1024 bytes with cookies or a long URL; the bytes held are all there
// is, so a marker pushed past them must not pass for absent.
TEST(OriginGuard, JudgesOnlyTheBytesHeldAndAWholeHead) {
  const std::string whole = head("Host: 127.0.0.1\r\nCookie: " + std::string(1000, 'c') +
                                 "\r\nSec-Fetch-Site: cross-site\r\n");
  const std::string padded = head("Host: 127.0.0.1\r\nCookie: " + std::string(1000, 'c') + "\r\n");
  ASSERT_GT(whole.size(), 1024u);
  EXPECT_FALSE(judge(whole));
  for (std::size_t count : {std::size_t{1024}, padded.size() - 2, padded.size() - 1}) {
    EXPECT_FALSE(
        mayChangeMachine(reinterpret_cast<const std::uint8_t*>(padded.data()), count, ownNames()))
        << count;
  }
  EXPECT_TRUE(judge(padded));
  // The bytes after the count are no part of the request, however they read.
  const std::string held = head("Host: 127.0.0.1\r\n") + "Sec-Fetch-Site: cross-site\r\n\r\n";
  EXPECT_TRUE(mayChangeMachine(reinterpret_cast<const std::uint8_t*>(held.data()),
                               head("Host: 127.0.0.1\r\n").size(), ownNames()));
}

TEST(OwnNames, AreAskedOfTheSystemInLowerCase) {
  FakeOs os;
  os.computerNames[os::ComputerNameKind::DnsHostname] = "Workshop";
  os.computerNames[os::ComputerNameKind::DnsFullyQualified] = "Workshop.Example.COM";
  const OwnNames own = askOwnNames(os);
  EXPECT_EQ(own.names[0], "workshop");
  EXPECT_EQ(own.names[1], "workshop.example.com");
  EXPECT_TRUE(own.contains("WORKSHOP.example.com", 20));
  EXPECT_FALSE(own.contains("", 0));

  FakeOs silent;  // a system that tells no name: nothing but the forms without DNS
  const OwnNames none = askOwnNames(silent);
  EXPECT_FALSE(none.contains("", 0));
  EXPECT_EQ(silent.log.size(), 2u);
}

}  // namespace
