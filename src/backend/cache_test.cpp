/*
 * Checks when FetchConfig answers from config.dat and when it asks the backend, and which bytes
 * the file holds. Tests put a record in place with writeCacheFile or a first fetch, then count the
 * requests the server received. Cache and reply name different providers, so the provider returned
 * shows which source was used. Seeded records carry version 0.1.0 and code 1, which must equal the
 * running version for the freshness cases to work. The CacheFixture tests use no server; they
 * decrypt stored files.
 */
#include <gtest/gtest.h>

#include "backend/backend.h"
#include "base/strings.h"
#include "platform/crypto.h"
#include "platform/env.h"
#include "qorin_settings.h"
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

// The member extra has no counterpart in Config, and the answer must decode all the same.
const char kConfigAnswer[] =
    R"({"featured_provider":"kimi","invites":{"kimi":"https://invite.example/k"},"banner":{"enabled":true,"text":"限时","url":"https://ad.example/"},"extra":1})";

class CacheTest : public LocalBackendTest {
 protected:
  CacheTest() : LocalBackendTest(HttpReply::text(200, kConfigAnswer)) {}
  std::string datFile() const { return home_.file(".qorin/config.dat"); }
  // Has no banner, so it encodes as "banner":null, which the layout test expects in its text.
  static Config sample() {
    Config c;
    c.FeaturedProvider = "glm";
    c.Invites["glm"] = "https://old.example/";
    return c;
  }
};

TEST_F(CacheTest, FreshCacheSavesTheRequestUntilVersionChanges) {
  auto first = FetchConfig();
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->FeaturedProvider, "kimi");
  EXPECT_EQ(first->Invites.at("kimi"), "https://invite.example/k");
  ASSERT_TRUE(first->Banner);
  EXPECT_TRUE(first->Banner->Enabled);
  EXPECT_EQ(first->Banner->Text, "限时");
  EXPECT_EQ(server_.requests().at(0).target, "/api/config");
  // The first 15 characters are exactly {"product_id":1, which shows that the body opens with the
  // shared members.
  EXPECT_EQ(server_.requests().at(0).body.substr(0, 15), R"({"product_id":1)");

  // The backend now offers glm, so kimi from the second call can only come from the cache.
  answer(HttpReply::text(200, R"({"featured_provider":"glm"})"));
  auto second = FetchConfig();
  ASSERT_TRUE(second);
  EXPECT_EQ(second->FeaturedProvider, "kimi");
  EXPECT_EQ(server_.requestCount(), 1u);

  SetAppVersion("0.1.0", 2);  // an hour-old cache of another build is not used
  auto third = FetchConfig();
  ASSERT_TRUE(third);
  EXPECT_EQ(third->FeaturedProvider, "glm");
  EXPECT_EQ(server_.requestCount(), 2u);
}

TEST_F(CacheTest, StaleCacheIsTheFallbackAndStaysUnchanged) {
  // 72 hours is past the 24-hour limit, so the backend is asked first; its 500 then brings the old
  // record back.
  writeCacheFile(cachedConfig{timefmt::now() - 72h, "0.1.0", 1, sample()});
  const std::string before = readText(datFile());
  answer(HttpReply::text(500, ""));
  auto got = FetchConfig();
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->FeaturedProvider, "glm");
  EXPECT_EQ(server_.requestCount(), 1u);
  // Equal bytes prove that nothing was written: even the same record saved again would get a new
  // nonce and so differ.
  EXPECT_EQ(readText(datFile()), before);
}

// Only a fetch time in the last 24 hours saves the request; one in the future
// (a clock that was ahead, an edited file) would otherwise freeze the cached
// configuration until that date.
TEST_F(CacheTest, FreshnessIsTheLast24HoursOnly) {
  // The age is subtracted from now, so a negative one puts the fetch time in the future: -1min is
  // stored as one minute from now.
  struct Case {
    std::chrono::nanoseconds age;
    bool asksBackend;
  } cases[] = {
      {1h, false}, {23h, false}, {25h, true}, {-1min, true}, {-72h, true}, {-24h * 365 * 5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::chrono::duration_cast<std::chrono::minutes>(c.age).count());
    answer(HttpReply::text(200, R"({"featured_provider":"kimi"})"));
    // Seeded anew for each case, because a case that asked the backend has left its kimi record in
    // the file.
    writeCacheFile(cachedConfig{timefmt::now() - c.age, "0.1.0", 1, sample()});
    // Requests add up over the loop, so each case compares against the count just before its own
    // call.
    const size_t before = server_.requestCount();
    auto got = FetchConfig();
    ASSERT_TRUE(got) << got.error().message();
    EXPECT_EQ(server_.requestCount() - before, c.asksBackend ? 1u : 0u);
    EXPECT_EQ(got->FeaturedProvider, c.asksBackend ? "kimi" : "glm");
    if (c.asksBackend) {
      // The answer replaced the record, with the present as its fetch time.
      auto stored = readCacheFile();
      ASSERT_TRUE(stored.usable);
      ASSERT_TRUE(stored.record.FetchedAt);
      // For the cases with a negative age this fails if the old future date was kept along with
      // the new configuration.
      EXPECT_LE(*stored.record.FetchedAt, timefmt::now());
      EXPECT_EQ(stored.record.Config->FeaturedProvider, "kimi");
    }
  }
  // Unreachable backend: a future-dated cache is still the fallback.
  answer(HttpReply::text(500, ""));
  writeCacheFile(cachedConfig{timefmt::now() + 72h, "0.1.0", 1, sample()});
  auto fallback = FetchConfig();
  ASSERT_TRUE(fallback) << fallback.error().message();
  EXPECT_EQ(fallback->FeaturedProvider, "glm");
}

TEST_F(CacheTest, NoCacheAndNoBackendIsTheBackendError) {
  answer(HttpReply::text(503, ""));
  auto got = FetchConfig();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message(), "API 返回 503");
  // A failed fetch must not leave a file behind, not even an empty one.
  EXPECT_FALSE(exists(datFile()));
}

TEST_F(CacheTest, NullAnswerIsAnEmptyConfigurationAndIsCached) {
  // null from the backend gives a Config with default members, which is still a set value and so
  // is cached. That differs from a stored record whose config is null, which readCacheFile
  // refuses.
  answer(HttpReply::text(200, "null"));
  auto got = FetchConfig();
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(got->FeaturedProvider, "");
  EXPECT_TRUE(got->Invites.empty());
  EXPECT_FALSE(got->Banner);
  EXPECT_TRUE(exists(datFile()));
}

TEST_F(CacheTest, DamagedFilesCountAsAbsent) {
  writeCacheFile(cachedConfig{timefmt::now(), "0.1.0", 1, sample()});
  const std::string good = readText(datFile());
  ASSERT_TRUE(readCacheFile().usable);
  std::string flipped = good;
  // Index 20 lies behind the 12-byte nonce, inside the ciphertext. One changed bit there must make
  // the tag check fail.
  flipped[20] = static_cast<char>(flipped[20] ^ 0x40);
  // Encrypted correctly, so it decrypts and parses; only the absent configuration makes it
  // unusable.
  auto nullConfig = encrypt(
      R"({"fetched_at":"2030-01-01T00:00:00Z","app_version":"0.1.0","version_code":1,"config":null})");
  ASSERT_TRUE(nullConfig);
  // 27 bytes is one short of nonce plus tag, 12 + 16 = 28. The empty text is what writeCacheFile
  // leaves when encryption fails. Being last, it is also the file in place for the FetchConfig
  // call below.
  for (const std::string& bad : {good.substr(0, 27), flipped, *nullConfig, std::string()}) {
    writeText(datFile(), bad);
    EXPECT_FALSE(readCacheFile().usable);
  }
  EXPECT_EQ(decrypt(good.substr(0, 27)).error().message(), "缓存数据损坏");
  // With the damaged file in place the backend is asked.
  auto got = FetchConfig();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->FeaturedProvider, "kimi");
  EXPECT_EQ(server_.requestCount(), 1u);
}

TEST_F(CacheTest, LayoutIsNonceCiphertextTagAndEveryWriteDiffers) {
  const cachedConfig rec{timefmt::now(), "0.1.0", 1, sample()};
  writeCacheFile(rec);
  const std::string a = readText(datFile());
  writeCacheFile(rec);
  const std::string b = readText(datFile());
  // The record is the same both times, so the difference comes from the random nonce.
  EXPECT_NE(a, b);
  const std::string plain = encodeCached(rec);
  // GCM ciphertext is as long as its plaintext, so the nonce and the tag account for the whole
  // difference of 28 bytes.
  ASSERT_EQ(a.size(), 12 + plain.size() + 16);
  auto key = platform::crypto::decodeHex(settings::kCacheKeyHex);
  ASSERT_TRUE(key);
  for (const auto& file : {a, b}) {
    // The part from byte 12 on still includes the tag, which gcmOpen expects at the end of its
    // input.
    auto opened = platform::crypto::gcmOpen(*key, file.substr(0, 12), file.substr(12));
    ASSERT_TRUE(opened);
    EXPECT_EQ(*opened, plain);
  }
  EXPECT_TRUE(plain.starts_with(R"({"fetched_at":")"));
  // The time and its offset vary from run to run, so only the text on both sides of them is
  // checked. The pattern starts with the quote that closes the time.
  EXPECT_NE(
      plain.find(
          R"(","app_version":"0.1.0","version_code":1,"config":{"featured_provider":"glm","invites":{"glm":"https://old.example/"},"banner":null}})"),
      std::string::npos)
      << plain;
}

// config.dat files written by each build with the default cache key, so each
// build proves it reads what the other writes. Both hold the record below.
// They were made with CacheFixture.DISABLED_Write on each build.
constexpr const char* kFixtures[] = {
    // Linux build (OpenSSL)
    "37cbca1ad2e93baa71397486e087662aa54934cb9aaa5b2547b28708698de32bb94f010f9f7e2fa2f786122b3e62ca"
    "af15b5bf2f84af4f9cf056cc33350a8cd8f8289f1b5407af9377f4d2906aac55ef87787702be56078fc785bcf359a5"
    "4dfc3f18c68f437d39473c9afbaefc7083f33bc74f797980751588d640e9e8ef3c614e891b0edf48abfe732149d7db"
    "30f82205ee9f0affc0200a5457b3a0bb179aecccf1f4676d056ff65a190d64cde009e69e6b9bd2c7b35d692c96cb7e"
    "c665423b1dd5c53b1106c11bdaf135aaf1a38671673665794a50c06e680f78449c721b3c2dd3846a94f398e13608ba"
    "33875658b2686dd4a1a47f460554ec029d52bf147436fbf590bf34d95b0fa7f25b7b4452c25d056a9302315efd7017"
    "519768a311a8ca9e2c18f1670ff9e66f598eb1",
    // Windows build (BCrypt)
    "1849368e34e575ddba74753438dc622d152a6c4ad703abbc5aab3eef28235545a38f33d2f4cc7225b268c5673ce0ff"
    "65f919947f6ad54fc8bff670d2d78afbeb3c03176a703e79006e9a62f1b36c4ae68c64546fdb4eb1f7c59aafe99794"
    "0786aaba82a2421a65da282c7917b8ad0f9401fc6577166e395aa861d514c2eda68ea342a7e582e66397efbd66ecb9"
    "8c59c4639538e6015d3016b8c1d0109d0e9405eaff5098030b7d6dc8a4e460ae6ed145a5ff8d1638140b494ec3a8c0"
    "b4883ab380ca9a855a2a0cfa6fe8515f84125a47c0945c6bf8ebd9c1756b17cb6a0e2e908c751a807dca549a197d1e"
    "27dc976e82bdf3271532f56275e365017c722c97cc47712d42293abf828ebecd7dc404660203d1a0d921b4ef9b9b0d"
    "0c2b4df0b340ef5c59362949e05101147b8b16",
};
constexpr char kFixtureKey[] = "5c1f0a3e9b7d4e2a8c6f1b3d5e7a9c0b2d4f6a8c1e3b5d7f9a0c2e4b6d8f1a3c";

// Chosen to strain the encoding: a half second, an offset of +08:00, the characters &, < and > in
// a link, and text outside ASCII. Changing any value here means writing both fixtures again.
cachedConfig fixtureRecord() {
  Config c;
  c.FeaturedProvider = "deepseek";
  c.Invites["kimi"] = "https://invite.example/k?code=1&x=<y>";
  c.Banner = Ad{true, "新用户礼包", "https://ad.example/"};
  return cachedConfig{timefmt::parseRFC3339("2026-05-01T08:30:00.5+08:00").value(), "0.1.0", 1, c};
}

TEST(CacheFixture, FilesOfBothBuildsDecrypt) {
  // The stored files open only with the key they were written with, so a build configured with
  // another one skips the test instead of failing.
  if (std::string_view(settings::kCacheKeyHex) != kFixtureKey)
    GTEST_SKIP() << "built with another cache key";
  const std::string want = encodeCached(fixtureRecord());
  for (const char* hex : kFixtures) {
    auto bytes = platform::crypto::decodeHex(hex);
    ASSERT_TRUE(bytes);
    auto plain = decrypt(*bytes);
    ASSERT_TRUE(plain) << plain.error().message();
    auto rec = decodeCached(*plain);
    ASSERT_TRUE(rec);
    // Compared as points in time, not as text: encodeCached writes the local offset, which can
    // differ between the machine that made the file and this one.
    EXPECT_EQ(rec->FetchedAt, fixtureRecord().FetchedAt);
    ASSERT_TRUE(rec->Config);
    EXPECT_EQ(rec->Config->Invites.at("kimi"), "https://invite.example/k?code=1&x=<y>");
    EXPECT_EQ(rec->Config->Banner->Text, "新用户礼包");
    // Comparing the encoded forms also covers members not named above, such as the banner's link
    // and its enabled flag; Config has no == of its own.
    EXPECT_EQ(encodeConfig(*rec->Config), encodeConfig(*fixtureRecord().Config));
  }
}

// Prints a new fixture: --gtest_also_run_disabled_tests --gtest_filter=CacheFixture.*
TEST(CacheFixture, DISABLED_Write) {
  // The output differs on each run because encrypt draws a new nonce, so a new fixture is checked
  // by decrypting it, never by comparing its hex.
  auto sealed = encrypt(encodeCached(fixtureRecord()));
  ASSERT_TRUE(sealed);
  std::printf("%s\n",
              hexLower(reinterpret_cast<const uint8_t*>(sealed->data()), sealed->size()).c_str());
}

}  // namespace
}  // namespace qorin::backend
