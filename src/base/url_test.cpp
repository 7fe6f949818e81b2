#include "base/url.h"

#include <gtest/gtest.h>

namespace qorin::url {
namespace {

TEST(URL, ParseSplitsTheParts) {
  auto u = parse("HTTPS://user:pw@Example.COM:8443/a%20b/c/?q=1#frag%21");
  ASSERT_TRUE(u) << u.error().message();
  EXPECT_EQ(u->scheme, "https");
  EXPECT_EQ(u->user, "user:pw");
  EXPECT_EQ(u->host, "Example.COM:8443");
  EXPECT_EQ(u->hostname(), "Example.COM");
  EXPECT_EQ(u->port(), "8443");
  EXPECT_EQ(u->path, "/a b/c/");
  EXPECT_EQ(u->rawQuery, "q=1");
  EXPECT_EQ(u->fragment, "frag!");
  auto v6 = parse("http://[::1]:80/x");
  ASSERT_TRUE(v6);
  EXPECT_EQ(v6->hostname(), "::1");
}

TEST(URL, RequestURIRules) {
  struct Case {
    const char* raw;
    bool ok;
    const char* scheme;
    const char* host;
  } cases[] = {
      {"https://registry.example.cn", true, "https", "registry.example.cn"},
      {"/just/a/path", true, "", ""},
      {"ftp://files.example.com/x", true, "ftp", "files.example.com"},
      {"https:///nohost", true, "https", ""},
      {"example.com/path", false, "", ""},  // no scheme, not absolute
      {"relative", false, "", ""},
      {"", false, "", ""},
      {"http://bad host/", false, "", ""},
      {"http://host:port/", false, "", ""},
      {"http://h/%zz", false, "", ""},
      {"http://h/\n", false, "", ""},
      {"mailto:x@y", true, "mailto", ""},
  };
  for (const auto& c : cases) {
    auto u = parseRequestURI(c.raw);
    ASSERT_EQ(bool(u), c.ok) << c.raw;
    if (u) {
      EXPECT_EQ(u->scheme, c.scheme) << c.raw;
      EXPECT_EQ(u->host, c.host) << c.raw;
    }
  }
}

TEST(URL, RelativeReferencesParseOnlyWithParse) {
  EXPECT_TRUE(parse("a/b"));
  EXPECT_TRUE(parse("a:b/c:d"));  // a scheme with an opaque part
  EXPECT_FALSE(parse("1a:b"));    // first path segment with a colon
  EXPECT_FALSE(parse(":foo"));    // missing scheme
  auto u = parse("//host.example/x");
  ASSERT_TRUE(u);
  EXPECT_EQ(u->host, "host.example");
}

TEST(URL, HTTPCheckOfTheCommands) {
  for (const char* good : {"https://a.example", "HTTP://a.example/x/", "https://a.example:8080"}) {
    EXPECT_TRUE(isHTTPURL(good)) << good;
  }
  for (const char* bad :
       {"ftp://a.example", "/rel/path", "https://", "https:///x", "a.example", "", "http:x"}) {
    EXPECT_FALSE(isHTTPURL(bad)) << bad;
  }
}

// Addresses as users write them for proxies and relays; nothing of a
// password may be left, and the host the network code would use must be.
TEST(URL, WithoutCredentials) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"alice:Wonder1and@127.0.0.1:7890", "127.0.0.1:7890"},
      {"http://bob:p@ss@10.1.1.1:3128", "http://10.1.1.1:3128"},
      {"http://carol:pa/ss@10.1.1.1:3128", "http://10.1.1.1:3128"},
      {"http://dave:12/34@proxy.test:8080/", "http://proxy.test:8080/"},
      {"erin:p/a@ss@proxy.test:8080", "proxy.test:8080"},
      {"http://frank:p?ss@proxy.test:1", "http://proxy.test:1"},
      {"socks5h://tok@proxy.test", "socks5h://proxy.test"},
      {"HTTPS://u:pw@[::1]:8443/v1", "HTTPS://[::1]:8443/v1"},
      {"http://proxy.test:8080", "http://proxy.test:8080"},
      {"127.0.0.1:7890", "127.0.0.1:7890"},
      {"", ""},
      {"https://registry.test/@scope/pkg", "https://registry.test/@scope/pkg"},
      {"https://u:p@relay.test/v1?email=a@b.test", "https://relay.test/v1?email=a@b.test"},
      {"https://relay.test/v1?pass=hunter2&model=x", "https://relay.test/v1?pass=***&model=x"},
      {"https://relay.test/v1?key=k1&apikey=k2&access_token=k3&X-Amz-Signature=s&auth=a",
       "https://relay.test/v1?key=***&apikey=***&access_token=***&X-Amz-Signature=***&auth=***"},
      {"https://relay.test/v1?Client_Secret=s;password=p&code=c#frag",
       "https://relay.test/v1?Client_Secret=***;password=***&code=***#frag"},
      {"https://relay.test/v1?page=2&lang=zh", "https://relay.test/v1?page=2&lang=zh"},
      {"relay.test/v1?token=t", "relay.test/v1?token=***"},
  };
  for (const auto& c : cases) EXPECT_EQ(withoutCredentials(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace qorin::url
