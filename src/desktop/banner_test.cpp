#include "desktop/banner.h"

#include <gtest/gtest.h>

#include <mutex>

#include "backend/backend.h"
#include "support/http_server.h"
#include "support/testutil.h"

namespace qorin::desktop {
namespace {

using testing::EnvGuard;
using testing::HttpReply;
using testing::HttpRequest;
using testing::HttpServer;
using testing::TempDir;

constexpr char kDownloadPage[] = "https://quillmoor.invalid/download";

TEST(Banner, TextAndClickTarget) {
  BannerContent b;
  EXPECT_EQ(b.text(), kBuiltInAdText);
  EXPECT_EQ(b.clickTarget(kDownloadPage), kDownloadPage);
  b.set("新活动", "https://example.com/promo");
  EXPECT_EQ(b.text(), "新活动");
  EXPECT_EQ(b.clickTarget(kDownloadPage), "https://example.com/promo");
  // Whatever reaches the store, a click only ever opens a web address.
  for (const char* link : {"", "C:\\Windows\\System32\\calc.exe", "file:///C:/x.exe",
                           "javascript:alert(1)", "ms-settings:", "http://"}) {
    b.set("文本", link);
    EXPECT_EQ(b.clickTarget(kDownloadPage), kDownloadPage) << link;
  }
}

TEST(Banner, ConfigurationLinksKeepOnlyWebAddresses) {
  EXPECT_EQ(adLinkFromConfig("HTTPS://Example.com/a?b=1"), "HTTPS://Example.com/a?b=1");
  EXPECT_EQ(adLinkFromConfig("http://example.com"), "http://example.com");
  for (const char* link :
       {"", "C:\\promo.html", "\\\\server\\share\\x.exe", "file:///C:/x", "ftp://example.com/"}) {
    EXPECT_EQ(adLinkFromConfig(link), "") << link;
  }
}

TEST(Banner, GradientRunsFromSlateTowardsIndigo) {
  const int h = 72;
  Rgb top = bannerRowColor(0, h);
  EXPECT_EQ((std::tuple{top.red, top.green, top.blue}), (std::tuple{30, 41, 59}));
  Rgb mid = bannerRowColor(36, h);  // t = 0.5: truncated halves of the differences
  EXPECT_EQ((std::tuple{mid.red, mid.green, mid.blue}), (std::tuple{54, 55, 144}));
  Rgb last = bannerRowColor(71, h);  // approaches, never reaches, the end colour
  EXPECT_EQ((std::tuple{last.red, last.green, last.blue}), (std::tuple{78, 69, 226}));
}

TEST(Banner, VersionCodeText) {
  struct Case {
    std::string_view text;
    int64_t code;
  } cases[] = {{"1", 1},   {" 7 ", 7}, {"\t12\n", 12},
               {"+3", 3},  {"", 0},    {"abc", 0},
               {"1.0", 0}, {"7x", 0},  {"99999999999999999999", 0}};
  for (const auto& c : cases) EXPECT_EQ(parseVersionCode(c.text), c.code) << c.text;
}

// The start-up exchange against a local backend, with a home of its own.
class Sync : public ::testing::Test {
 protected:
  Sync()
      : env_{{"HOME", home_.path()},
             {"USERPROFILE", home_.path()},
             {"HTTP_PROXY", std::nullopt},
             {"http_proxy", std::nullopt}},
        server_([this](const HttpRequest& req) {
          std::lock_guard lock(mu_);
          if (req.target == "/api/config") return config_;
          return HttpReply::text(200, "{}");
        }) {
    backend::setBaseURLForTesting(server_.url("/api/"));
  }
  ~Sync() override {
    backend::setBaseURLForTesting("");
    backend::SetAppVersion("", 0);
  }
  void config(int status, std::string body) {
    std::lock_guard lock(mu_);
    config_ = HttpReply::text(status, std::move(body));
  }
  struct Seen {
    std::vector<std::string> featured;
    std::vector<std::pair<std::string, std::string>> ads;
    std::vector<int64_t> updates;
  };
  Seen sync(std::string_view codeText = "1") {
    Seen seen;
    SyncHooks hooks;
    hooks.setFeatured = [&](std::string k) { seen.featured.push_back(k); };
    hooks.setAd = [&](std::string t, std::string l) { seen.ads.emplace_back(t, l); };
    hooks.checkUpdate = [&](int64_t code) { seen.updates.push_back(code); };
    syncWithBackend("0.1.0", codeText, hooks);
    return seen;
  }

  TempDir home_;
  EnvGuard env_;
  std::mutex mu_;
  HttpReply config_ = HttpReply::text(200, "{}");
  HttpServer server_;
};

TEST_F(Sync, AppliesFeaturedProviderAndBannerThenChecksForUpdates) {
  config(
      200,
      R"({"featured_provider":"kimi","invites":{},"banner":{"enabled":true,"text":"限时活动","url":"https://example.com/p"}})");
  Seen seen = sync(" 7 ");
  EXPECT_EQ(seen.featured, std::vector<std::string>{"kimi"});
  ASSERT_EQ(seen.ads.size(), 1u);
  EXPECT_EQ(seen.ads[0],
            (std::pair<std::string, std::string>{"限时活动", "https://example.com/p"}));
  EXPECT_EQ(seen.updates, std::vector<int64_t>{7});
  EXPECT_EQ(backend::runningVersion().code, 7);
  auto reqs = server_.requests();
  ASSERT_GE(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].target, "/api/devices");
  EXPECT_NE(reqs[0].body.find(R"("app_version":"0.1.0","version_code":7)"), std::string::npos)
      << reqs[0].body;
  EXPECT_EQ(reqs[1].target, "/api/config");
}

TEST_F(Sync, BannerChangesOnlyWhenEnabledWithText) {
  struct Case {
    const char* banner;
    bool applied;
    const char* link;
  } cases[] = {
      {R"({"enabled":false,"text":"关","url":"https://e.com"})", false, ""},
      {R"({"enabled":true,"text":"","url":"https://e.com"})", false, ""},
      {"null", false, ""},
      {R"({"enabled":true,"text":"无链接","url":""})", true, ""},
      {R"({"enabled":true,"text":"本地路径","url":"C:\\promo.exe"})", true, ""},
  };
  for (const auto& c : cases) {
    // A fresh cache each time: the configuration is cached for a day.
    std::remove((home_.path() + "/.qorin/config.dat").c_str());
    config(200, std::string(R"({"featured_provider":"","banner":)") + c.banner + "}");
    Seen seen = sync();
    ASSERT_EQ(seen.ads.size(), c.applied ? 1u : 0u) << c.banner;
    if (c.applied) {
      EXPECT_EQ(seen.ads[0].second, c.link) << c.banner;
    }
    EXPECT_EQ(seen.updates.size(), 1u);
  }
}

TEST_F(Sync, UnreachableBackendLeavesDefaultsAndStillChecksForUpdates) {
  config(500, "oops");
  Seen seen = sync("not a number");
  EXPECT_TRUE(seen.featured.empty());
  EXPECT_TRUE(seen.ads.empty());
  EXPECT_EQ(seen.updates, std::vector<int64_t>{0});
}

}  // namespace
}  // namespace qorin::desktop
