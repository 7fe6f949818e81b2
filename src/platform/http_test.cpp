#include "platform/http.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "base/strings.h"
#include "support/http_server.h"
#include "support/testutil.h"

namespace qorin::platform::http {
namespace {

using qorin::testing::EnvGuard;
using qorin::testing::HttpReply;
using qorin::testing::HttpRequest;
using qorin::testing::HttpServer;
using namespace std::chrono_literals;

// No proxy variable of the machine running the tests may leak in.
EnvGuard noProxyEnv() {
  return EnvGuard{{"HTTPS_PROXY", std::nullopt}, {"https_proxy", std::nullopt},
                  {"HTTP_PROXY", std::nullopt},  {"http_proxy", std::nullopt},
                  {"NO_PROXY", std::nullopt},    {"no_proxy", std::nullopt}};
}

Result<std::string> readAll(Response& r) {
  std::string out;
  char buf[4096];
  for (;;) {
    auto n = r.read(buf, sizeof buf);
    if (!n) return fail(n.error());
    if (*n == 0) return out;
    out.append(buf, *n);
  }
}

HttpReply route(const HttpRequest& req) {
  const std::string& t = req.target;
  if (t == "/file") return HttpReply::text(200, "hello body");
  if (t == "/missing") return HttpReply::text(404, "no such thing");
  if (t == "/nolength") {
    HttpReply r = HttpReply::text(200, std::string(100000, 'x'));
    r.sendContentLength = false;
    return r;
  }
  if (t.starts_with("/hop/")) {  // /hop/N redirects N times, then answers
    int n = std::stoi(t.substr(5));
    if (n == 0) return HttpReply::text(200, "landed");
    return HttpReply::redirect(302, "/hop/" + std::to_string(n - 1));
  }
  if (t == "/drop") {
    HttpReply r = HttpReply::text(200, std::string(50000, 'd'));
    r.cutAfter = 1000;
    return r;
  }
  if (t == "/stall-headers") {
    HttpReply r = HttpReply::text(200, "late");
    r.headerDelayMs = 20000;
    return r;
  }
  if (t == "/stall-body") {
    HttpReply r = HttpReply::text(200, std::string(5000, 's'));
    r.cutAfter = 100;
    r.stallMs = 20000;
    return r;
  }
  if (t == "/steady") {  // about 3 s in all, never more than 0.2 s without a byte
    HttpReply r = HttpReply::text(200, std::string(300, 'w'));
    r.chunkSize = 20;
    r.chunkDelayMs = 200;
    return r;
  }
  if (t == "/huge-length") {  // a length no 64-bit number holds; the body ends with the connection
    HttpReply r = HttpReply::text(200, "short body");
    r.sendContentLength = false;
    r.headers.emplace_back("Content-Length", "99999999999999999999999");
    return r;
  }
  if (t == "/echo") {
    std::string ct = req.headers.count("content-type") ? req.headers.at("content-type") : "";
    return HttpReply::text(200, req.method + "|" + ct + "|" + req.body);
  }
  return HttpReply::text(500, "unexpected");
}

TEST(HttpClient, StatusBodyLengthAndFinalURL) {
  auto env = noProxyEnv();
  HttpServer server(route);
  Client client(10s);
  struct Case {
    std::string path;
    int status;
    int64_t length;
    std::string body;
    std::string finalPath;
  } cases[] = {
      {"/file", 200, 10, "hello body", "/file"},
      {"/missing", 404, 13, "no such thing", "/missing"},
      {"/nolength", 200, -1, std::string(100000, 'x'), "/nolength"},
      {"/huge-length", 200, -1, "short body", "/huge-length"},
      {"/hop/3", 200, 6, "landed", "/hop/0"},
      {"/hop/10", 200, 6, "landed", "/hop/0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = client.get(Context(), server.url(c.path));
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ((*r)->status, c.status);
    EXPECT_EQ((*r)->contentLength, c.length);
    EXPECT_EQ((*r)->finalURL, server.url(c.finalPath));
    auto body = readAll(**r);
    ASSERT_TRUE(body) << body.error().message();
    EXPECT_EQ(*body, c.body);
  }
}

// A reader slower than the network: the client holds back the rest (curl
// pauses the transfer), and nothing is lost or reordered.
TEST(HttpClient, LargeBodyReadInSmallPiecesArrivesIntact) {
  auto env = noProxyEnv();
  std::string big(6 << 20, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7 + i / 65536) % 251);
  HttpServer server([&](const HttpRequest&) { return HttpReply::text(200, big); });
  Client client(30s);
  auto r = client.get(Context(), server.url("/big"));
  ASSERT_TRUE(r) << r.error().message();
  std::string got;
  char buf[3001];
  for (;;) {
    auto n = (*r)->read(buf, sizeof buf);
    ASSERT_TRUE(n) << n.error().message();
    if (*n == 0) break;
    got.append(buf, *n);
    if (got.size() % (1 << 20) < sizeof buf) std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(got.size(), big.size());
  EXPECT_TRUE(got == big);
}

TEST(HttpClient, FailuresAreReported) {
  auto env = noProxyEnv();
  HttpServer server(route);
  Client client(10s);
  // Eleven redirects are one too many.
  EXPECT_FALSE(client.get(Context(), server.url("/hop/11")));
  // A connection dropped before the announced length is an error, not an end.
  auto r = client.get(Context(), server.url("/drop"));
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_FALSE(readAll(**r));
  // Nothing listens on a closed port.
  int port;
  {
    HttpServer gone(route);
    port = gone.port();
  }
  EXPECT_FALSE(client.get(Context(), "http://127.0.0.1:" + std::to_string(port) + "/"));
}

TEST(HttpClient, PostSendsBodyAndContentType) {
  auto env = noProxyEnv();
  HttpServer server(route);
  Client client(10s);
  auto r = client.post(Context(), server.url("/echo"), "application/json", R"({"a":1})");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(readAll(**r).value_or("?"), R"(POST|application/json|{"a":1})");
}

TEST(HttpClient, TimeLimitCoversHeadersAndBody) {
  auto env = noProxyEnv();
  HttpServer server(route);
  Client client(700ms);
  auto start = std::chrono::steady_clock::now();
  auto r = client.get(Context(), server.url("/stall-headers"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind(), ErrorKind::Timeout) << r.error().message();

  auto s = client.get(Context(), server.url("/stall-body"));
  ASSERT_TRUE(s) << s.error().message();
  auto body = readAll(**s);
  ASSERT_FALSE(body);
  EXPECT_EQ(body.error().kind(), ErrorKind::Timeout) << body.error().message();
  // Both gave up long before the server's 20-second stalls ended.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
  server.stop();
}

// A silence limit: the headers must come within it, and after them the body
// may take as long as it needs while bytes keep coming. The same limit over
// the whole request stops the steady body (the backend's short calls).
TEST(HttpClient, SilenceLimitLetsASteadyBodyFinishAndStopsAStalledOne) {
  auto env = noProxyEnv();
  HttpServer server(route);
  Client silence(1s, TimeLimit::Silence);
  Client whole(1s);
  struct Case {
    const Client* client;
    std::string path;
    std::string error;  // empty: the whole body arrives
  } cases[] = {
      {&silence, "/steady", ""},
      {&silence, "/stall-body", "请求超时（连续 1 秒没有收到任何数据）"},
      {&silence, "/stall-headers", "请求超时（1 秒内没有收到服务器的响应）"},
      {&whole, "/steady", "请求超时"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + (c.client == &whole ? " (whole request)" : " (silence)"));
    auto r = c.client->get(Context(), server.url(c.path));
    Result<std::string> body = r ? readAll(**r) : Result<std::string>(fail(r.error()));
    if (c.error.empty()) {
      ASSERT_TRUE(body) << body.error().message();
      EXPECT_EQ(*body, std::string(300, 'w'));
      continue;
    }
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error().kind(), ErrorKind::Timeout) << body.error().message();
    EXPECT_TRUE(
        body.error().message().starts_with("Get " + quote(server.url(c.path)) + ": " + c.error))
        << body.error().message();
  }
  server.stop();
}

TEST(HttpClient, ContentLengthThatDoesNotFitIsUnknown) {
  struct Case {
    std::string value;
    int64_t want;
  } cases[] = {
      {"0", 0},
      {"1234", 1234},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", -1},
      {"18446744073709551616", -1},
      {"99999999999999999999999", -1},
      {"", -1},
      {"-1", -1},
      {"+5", -1},
      {"12 34", -1},
      {"0x10", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(detail::parseContentLength(c.value), c.want) << c.value;
}

// Both builds refuse to follow a secure request to clear text, with one
// message; the way there (relative, scheme-relative, any letter case) does
// not matter.
TEST(HttpClient, RedirectFromHTTPSToHTTPIsRefused) {
  struct Case {
    std::string from, location;
    bool refused;
    std::string resolved;
  } cases[] = {
      {"https://a.example/x/y", "http://b.example/z", true, "http://b.example/z"},
      {"https://a.example/x/y", "HTTP://b.example/z", true, "HTTP://b.example/z"},
      {"HTTPS://a.example/x", " http://b.example/ ", true, "http://b.example/"},
      {"https://a.example/x/y", "/z", false, "https://a.example/z"},
      {"https://a.example/x/y", "z?q=1", false, "https://a.example/x/z?q=1"},
      {"https://a.example/x/y", "//b.example/z", false, "https://b.example/z"},
      {"https://a.example/x", "https://b.example/", false, "https://b.example/"},
      {"http://a.example/x", "http://b.example/", false, "http://b.example/"},
      {"http://a.example/x", "https://b.example/", false, "https://b.example/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from + " -> " + c.location);
    EXPECT_EQ(detail::leavesHTTPS(c.from, c.location), c.refused);
    EXPECT_EQ(detail::resolveLocation(c.from, std::string(trimSpace(c.location))), c.resolved);
  }
  EXPECT_EQ(
      detail::insecureRedirectError(false, "https://a.example/f.zip").message(),
      "Get \"https://a.example/f.zip\": 服务器要把加密的 https 连接转到不加密的 http 地址，已拒绝；请向提供该地址的一方索取 https 地址");
}

// A request that must stay on its host gets the 3xx answer itself back, with
// where it points; the other place never sees the request or its headers.
TEST(HttpClient, RedirectIsReturnedWhenNotToBeFollowed) {
  auto env = noProxyEnv();
  HttpServer other([](const HttpRequest&) { return HttpReply::text(200, "elsewhere"); });
  struct Case {
    int status;
    std::string location;  // as the server sends it
    std::string want;      // as the response names it
  } cases[] = {
      {301, other.url("/v1/messages"), other.url("/v1/messages")},
      {302, other.url("/x?a=1"), other.url("/x?a=1")},
      {307, other.url("/"), other.url("/")},
      {308, other.url("/y"), other.url("/y")},
      {308, "/v1/responses", ""},  // relative: resolved against the request
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.location);
    HttpServer first([&](const HttpRequest&) { return HttpReply::redirect(c.status, c.location); });
    const std::string want = c.want.empty() ? first.url(c.location) : c.want;
    Client client(10s);
    const Headers headers = {{"Authorization", "Bearer k1"}, {"x-api-key", "k2"}};
    for (bool post : {true, false}) {
      auto r = post ? client.post(Context(), first.url("/v1/responses"), "application/json", "{}",
                                  headers, Redirects::Return)
                    : client.get(Context(), first.url("/v1/models"), headers, Redirects::Return);
      ASSERT_TRUE(r) << r.error().message();
      EXPECT_EQ((*r)->status, c.status);
      EXPECT_EQ((*r)->location, want);
      EXPECT_TRUE(readAll(**r));
    }
    EXPECT_EQ(first.requestCount(), 2u);
    EXPECT_EQ(other.requestCount(), 0u);
  }
  // Followed as before otherwise, and then no location is named.
  HttpServer first([&](const HttpRequest&) { return HttpReply::redirect(307, other.url("/z")); });
  auto r = Client(10s).get(Context(), first.url("/a"), {});
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ((*r)->status, 200);
  EXPECT_EQ((*r)->location, "");
  EXPECT_EQ(readAll(**r).value_or("?"), "elsewhere");
  EXPECT_EQ(other.requestCount(), 1u);
}

TEST(HttpClient, CancelFromAnotherThreadAbortsTransfer) {
  auto env = noProxyEnv();
  HttpServer server(route);
  Client client(60s);
  for (std::string path : {"/stall-headers", "/stall-body"}) {
    SCOPED_TRACE(path);
    Context ctx;
    auto start = std::chrono::steady_clock::now();
    std::thread canceller([ctx] {
      std::this_thread::sleep_for(300ms);
      ctx.cancel();
    });
    auto r = client.get(ctx, server.url(path));
    Status outcome = r ? ok() : Status(fail(r.error()));
    if (r) {
      auto body = readAll(**r);
      outcome = body ? ok() : fail(body.error());
    }
    canceller.join();
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().is(errCancelled())) << outcome.error().message();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
  }
  server.stop();
}

TEST(HttpClient, UsesProxyFromEnvironment) {
  auto env = noProxyEnv();
  HttpServer proxy(
      [](const HttpRequest& req) { return HttpReply::text(200, "via proxy " + req.target); });
  env.set("HTTP_PROXY", "127.0.0.1:" + std::to_string(proxy.port()));
  Client client(10s);
  auto r = client.get(Context(), "http://files.example.invalid/a.bin");
  ASSERT_TRUE(r) << r.error().message();
  // The absolute form of the target shows the proxy got the request (WinHTTP
  // writes the default port into it).
  std::string body = readAll(**r).value_or("?");
  EXPECT_TRUE(body == "via proxy http://files.example.invalid/a.bin" ||
              body == "via proxy http://files.example.invalid:80/a.bin")
      << body;
}

TEST(ProxyFromEnvironment, Rules) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string url;
    std::optional<std::string> want;
  } cases[] = {
      {{}, "https://a.example/x", std::nullopt},
      {{{"HTTPS_PROXY", "http://p:1"}}, "https://a.example/x", "http://p:1"},
      {{{"https_proxy", "p:2"}}, "https://a.example/x", "http://p:2"},
      {{{"HTTPS_PROXY", "http://up:1"}, {"https_proxy", "http://low:1"}},
       "https://a.example/",
       "http://up:1"},
      {{{"HTTP_PROXY", "http://p:3"}}, "https://a.example/x", std::nullopt},
      {{{"HTTP_PROXY", "http://p:3"}}, "http://a.example/x", "http://p:3"},
      {{{"http_proxy", "http://p:4"}}, "http://a.example/x", "http://p:4"},
      {{{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "example.com"}},
       "https://dl.example.com/",
       std::nullopt},
      {{{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "example.com"}},
       "https://badexample.com/",
       "http://p:1"},
      {{{"HTTPS_PROXY", "http://p:1"}, {"no_proxy", ".example.com"}},
       "https://example.com/",
       std::nullopt},
      {{{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", " x.org , *"}},
       "https://a.example/",
       std::nullopt},
      {{{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "a.example:8443"}},
       "https://a.example/",
       "http://p:1"},
      {{{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "a.example:8443"}},
       "https://a.example:8443/",
       std::nullopt},
      {{{"HTTP_PROXY", "http://p:1"}, {"NO_PROXY", "10.0.0.0/8"}},
       "http://10.1.2.3/",
       std::nullopt},
      {{{"HTTP_PROXY", "http://p:1"}}, "http://127.0.0.1:8080/", std::nullopt},
      {{{"HTTP_PROXY", "http://p:1"}}, "http://localhost/", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto env = [&](std::string_view name) -> std::optional<std::string> {
      auto it = c.env.find(std::string(name));
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(proxyFromEnvironment(c.url, env), c.want);
    EXPECT_EQ(proxyEnvironmentSet(env), !c.env.empty());
  }
}

}  // namespace
}  // namespace qorin::platform::http
