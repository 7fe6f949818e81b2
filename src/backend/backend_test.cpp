/*
 * Checks device identity, registration and the update check against a local HTTP server, comparing
 * stored files and request bodies byte for byte. A test sets the next reply with answer(), calls
 * the library, then inspects what server_ received. Generated ids and dates cannot be predicted,
 * so the shape helpers check their form instead. The UUID and OSVersion tests at the end need
 * neither the server nor the fixture.
 */
#include "backend/backend.h"

#include <gtest/gtest.h>

#include "base/strings.h"
#include "platform/osversion.h"
#include "platform/path.h"
#include "support/http_server.h"
#include "support/testutil.h"
#include "support/test_backend.h"

namespace qorin::backend {
namespace {

using qorin::testing::EnvGuard;
using qorin::testing::exists;
using qorin::testing::HttpReply;
using qorin::testing::HttpRequest;
using qorin::testing::HttpServer;
using qorin::testing::readText;
using qorin::testing::TempDir;
using qorin::testing::writeText;
using namespace std::chrono_literals;

// Matches `text` against a shape where 'h' is a lower-case hex digit, 'd' a
// decimal digit and anything else itself.
bool shaped(std::string_view text, std::string_view shape) {
  // Equal lengths keep shape[i] in range below, and let isUUID4 read s[19] once the shape has
  // matched.
  if (text.size() != shape.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool isDigit = c >= '0' && c <= '9';
    if (shape[i] == 'h') {
      if (!isDigit && !(c >= 'a' && c <= 'f')) return false;
    } else if (shape[i] == 'd') {
      if (!isDigit) return false;
    } else if (c != shape[i]) {
      return false;
    }
  }
  return true;
}
bool isUUID4(std::string_view s) {
  // The literal 4 at index 14 is the UUID version. Index 19 carries the variant, whose leading
  // bits 10 leave only 8, 9, a or b. The shape test must stay on the left of &&, since it guards
  // the index.
  return shaped(s, "hhhhhhhh-hhhh-4hhh-hhhh-hhhhhhhhhhhh") &&
         std::string_view("89ab").find(s[19]) != std::string_view::npos;
}
// Checks digits and separators only; a month of 99 would pass. T and Z stand for themselves in the
// shape.
bool isFirstSeen(std::string_view s) { return shaped(s, "dddd-dd-ddTdd:dd:ddZ"); }

class BackendTest : public LocalBackendTest {
 protected:
  // An empty object with status 200 is enough for RegisterDevice; a test of CheckUpdate has to set
  // a fuller reply first.
  BackendTest() : LocalBackendTest(HttpReply::text(200, "{}")) {}
  std::string deviceFile() const { return home_.file(".qorin/device.json"); }
};

TEST_F(BackendTest, DeviceIdentityIsMadeOnceAndKept) {
  auto first = deviceID();
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_TRUE(isUUID4(first->id)) << first->id;
  EXPECT_TRUE(isFirstSeen(first->firstSeen)) << first->firstSeen;
  // The exact text is compared, so adding whitespace or swapping the two members in the stored
  // file fails here.
  EXPECT_EQ(readText(deviceFile()),
            R"({"id":")" + first->id + R"(","first_seen":")" + first->firstSeen + R"("})");
  auto again = deviceID();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->id, first->id);
  EXPECT_EQ(again->firstSeen, first->firstSeen);

  // Damaged or empty identities are replaced, without keeping the old date.
  for (std::string text :
       {std::string("{not json"), std::string(R"({"id":"","first_seen":"2020-01-01T00:00:00Z"})"),
        std::string(R"({"id":5})")}) {
    writeText(deviceFile(), text);
    auto fresh = deviceID();
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh->id, first->id);
    EXPECT_TRUE(isUUID4(fresh->id));
    // Only the second text holds this date. It is well formed, but belongs to an empty id and must
    // not pass to the new one.
    EXPECT_NE(fresh->firstSeen, "2020-01-01T00:00:00Z");
  }
}

TEST_F(BackendTest, RequestBodiesAreCompactAndInFieldOrder) {
  writeText(deviceFile(), R"({"id":"dev-1"})");  // no first_seen: sent as ""
  ASSERT_TRUE(RegisterDevice("0.1.0", 1));
  // The word after the closing brace is deliberate: CheckUpdate must still succeed when something
  // follows the first JSON value.
  answer(HttpReply::text(
      200,
      R"({"version":"0.2.0","version_code":2,"url":"https://x/q.msi","sha256":"ab","notes":"n"} trailing)"));
  auto info = CheckUpdate(1);
  ASSERT_TRUE(info) << info.error().message();
  EXPECT_EQ(info->Version, "0.2.0");
  EXPECT_EQ(info->VersionCode, 2);
  EXPECT_EQ(info->URL, "https://x/q.msi");
  EXPECT_EQ(info->SHA256, "ab");
  EXPECT_EQ(info->Notes, "n");

  auto reqs = server_.requests();
  ASSERT_EQ(reqs.size(), 2u);
  // Left without a closing brace, so that each expected body can append its own members after the
  // shared ones.
  const std::string common =
      R"({"product_id":1,"machine_code":"dev-1","os_type":"windows","os_version":")" +
      platform::osVersion() + R"(")";
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].target, "/api/devices");
  EXPECT_EQ(reqs[0].headers["content-type"], "application/json");
  EXPECT_EQ(reqs[0].body,
            common + R"(,"arch":"amd64","app_version":"0.1.0","version_code":1,"first_seen":""})");
  EXPECT_EQ(reqs[1].target, "/api/update/check");
  EXPECT_EQ(reqs[1].body, common + R"(,"version_code":1})");
}

TEST_F(BackendTest, AnswersOtherThan200AndIncompleteUpdates) {
  // The 204 case shows that another 2xx status is still an error, and the 500 case that a body
  // does not make up for the status. An empty sha256 is refused like an absent one. null gets as
  // far as the check for missing members, while an array is refused for its type.
  struct Case {
    HttpReply reply;
    std::string error;  // empty: any error text
  } cases[] = {
      {HttpReply::text(204, ""), "API 返回 204"},
      {HttpReply::text(500, R"({"version":"1"})"), "API 返回 500"},
      {HttpReply::text(200, R"({"version":"0.2.0","url":"https://x/q.msi"})"),
       "升级接口数据不完整"},
      {HttpReply::text(200, R"({"version":"0.2.0","url":"https://x/q.msi","sha256":""})"),
       "升级接口数据不完整"},
      {HttpReply::text(200, R"({"url":"https://x/q.msi","sha256":"ab"})"), "升级接口数据不完整"},
      {HttpReply::text(200, R"({"version":"0.2.0","sha256":"ab"})"), "升级接口数据不完整"},
      {HttpReply::text(200, "null"), "升级接口数据不完整"},
      {HttpReply::text(200, "[]"), "JSON 数据不是对象"},
      {HttpReply::text(200, "<html>"), ""},
      {HttpReply::text(200, R"({"version":2})"), ""},
  };
  for (const auto& c : cases) {
    answer(c.reply);
    auto info = CheckUpdate(1);
    ASSERT_FALSE(info);
    if (!c.error.empty()) {
      EXPECT_EQ(info.error().message(), c.error);
    }
  }
  answer(HttpReply::text(500, ""));
  auto reg = RegisterDevice("0.1.0", 1);
  ASSERT_FALSE(reg);
  EXPECT_EQ(reg.error().message(), "API 返回 500");
}

TEST_F(BackendTest, SlowBackendHitsTheTimeLimit) {
  EXPECT_EQ(kRequestTimeout, 10s);
  setTimeoutForTesting(400ms);  // the 10-second limit, shortened for the test
  HttpReply slow = HttpReply::text(200, "{}");
  // The headers are held back for 10000 ms against a limit of 400 ms, so the limit must end the
  // call.
  slow.headerDelayMs = 10000;
  answer(slow);
  auto reg = RegisterDevice("0.1.0", 1);
  ASSERT_FALSE(reg);
  EXPECT_EQ(reg.error().kind(), ErrorKind::Timeout) << reg.error().message();
  server_.stop();
}

TEST_F(BackendTest, NoHomeFolderMeansNothingIsSent) {
  // Each request carries the device id, which is stored under the home folder. With both variables
  // gone, all three calls must fail before they contact the server, which the count of 0 confirms.
  env_.set("HOME", std::nullopt);
  env_.set("USERPROFILE", std::nullopt);
  EXPECT_FALSE(RegisterDevice("0.1.0", 1));
  EXPECT_FALSE(CheckUpdate(1));
  EXPECT_FALSE(FetchConfig());
  EXPECT_EQ(server_.requestCount(), 0u);
}

TEST(UUID, Version4Form) {
  auto a = uuid(), b = uuid();
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(isUUID4(*a)) << *a;
  EXPECT_NE(*a, *b);
}

TEST(OSVersion, DottedNumbersOrRelease) {
  std::string v = platform::osVersion();
#ifdef _WIN32
  auto parts = split(v, ".");
  // Windows must give exactly three numeric parts, as in 10.0.19045; elsewhere any text that is
  // not empty will do.
  ASSERT_EQ(parts.size(), 3u) << v;
  for (const auto& p : parts)
    EXPECT_TRUE(!p.empty() && p.find_first_not_of("0123456789") == std::string::npos) << v;
#else
  EXPECT_FALSE(v.empty());
#endif
}

}  // namespace
}  // namespace qorin::backend
