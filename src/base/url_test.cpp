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

}  // namespace
}  // namespace qorin::url
