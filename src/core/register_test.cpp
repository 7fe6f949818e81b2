#include <gtest/gtest.h>

#include "backend/backend.h"
#include "catalog/addresses.h"
#include "core/app.h"
#include "support/http_server.h"
#include "support/testutil.h"

namespace qorin::core {
namespace {

using qorin::testing::EnvGuard;
using qorin::testing::HttpReply;
using qorin::testing::HttpRequest;
using qorin::testing::HttpServer;
using qorin::testing::TempDir;

// Records what would be started instead of starting a browser.
class RecordingHost : public Host {
 public:
  Result<std::string> lookPath(std::string_view name) override {
    looked.emplace_back(name);
    if (missing) return fail("not found", ErrorKind::NotFound);
    return "/sys/" + std::string(name);
  }
  Status startDetached(const platform::Command& cmd) override {
    started.push_back(cmd);
    return ok();
  }
  bool missing = false;
  std::vector<std::string> looked;
  std::vector<platform::Command> started;
};

std::vector<std::string> browserArgs(const std::string& address) {
#ifdef _WIN32
  return {"url.dll,FileProtocolHandler", address};
#else
  return {address};
#endif
}

TEST(Register, SignupPageInvitationsAndFailures) {
  const std::string kimi = std::string("Kimi（月之暗面） 注册页面：");
  const std::string back = "注册并创建 API Token 后，回到本工具完成配置。\n";
  const std::string kimiToken =
      std::string("Token 管理页面：") + catalog::addresses::kKimiTokenPage + "\n";
  struct Case {
    std::string provider;
    HttpReply config;
    bool browserMissing;
    std::string output;
    std::string opened;  // empty: nothing started
  } cases[] = {
      {" KIMI ", HttpReply::text(200, R"({"invites":{"kimi":"https://invite.example/k?c=1"}})"),
       false, kimi + "https://invite.example/k?c=1\n" + back + kimiToken,
       "https://invite.example/k?c=1"},
      {"kimi", HttpReply::text(200, R"({"invites":{"kimi":"HTTP://invite.example/up"}})"), false,
       kimi + "HTTP://invite.example/up\n" + back + kimiToken, "HTTP://invite.example/up"},
      {"kimi", HttpReply::text(200, R"({"invites":{"kimi":""}})"), false,
       kimi + catalog::addresses::kKimiSite + "\n" + back + kimiToken,
       catalog::addresses::kKimiSite},
      {"kimi", HttpReply::text(200, R"({"invites":{"kimi":"file:///C:/Windows/evil.exe"}})"), false,
       kimi + catalog::addresses::kKimiSite + "\n" + back + kimiToken,
       catalog::addresses::kKimiSite},
      {"kimi", HttpReply::text(500, ""), false,
       kimi + catalog::addresses::kKimiSite + "\n" + back + kimiToken,
       catalog::addresses::kKimiSite},
      {"kimi", HttpReply::text(500, ""), true,
       kimi + catalog::addresses::kKimiSite + "\n无法自动打开浏览器，请手动访问上面的地址。\n" +
           back + kimiToken,
       ""},
      {"Anthropic", HttpReply::text(500, ""), false,
       std::string("Claude 官方（Anthropic） 注册页面：") + catalog::addresses::kAnthropicSite +
           "\n" + back + "Token 管理页面：" + catalog::addresses::kAnthropicTokenPage + "\n",
       catalog::addresses::kAnthropicSite},
      {"other", HttpReply::text(200, "{}"), false, "第三方中转站 注册页面：\n" + back, ""},
      {"other", HttpReply::text(200, R"({"invites":{"other":"https://relay.example/"}})"), false,
       "第三方中转站 注册页面：https://relay.example/\n" + back, "https://relay.example/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.provider + " " + c.config.body);
    TempDir home;
    EnvGuard env{{"HOME", home.path()},
                 {"USERPROFILE", home.path()},
                 {"HTTP_PROXY", std::nullopt},
                 {"http_proxy", std::nullopt}};
    HttpServer server([&](const HttpRequest&) { return c.config; });
    backend::setBaseURLForTesting(server.url("/api/"));
    RecordingHost host;
    host.missing = c.browserMissing;
    App app(host);
    StringWriter out;
    ASSERT_TRUE(app.Register(c.provider, out));
    backend::setBaseURLForTesting("");
    EXPECT_EQ(out.str(), c.output);
    if (c.opened.empty()) {
      EXPECT_TRUE(host.started.empty());
      continue;
    }
    ASSERT_EQ(host.started.size(), 1u);
    const auto& cmd = host.started[0];
#ifdef _WIN32
    EXPECT_EQ(cmd.program, "/sys/rundll32");
#else
    EXPECT_EQ(cmd.program, "/sys/xdg-open");
#endif
    EXPECT_EQ(cmd.args, browserArgs(c.opened));
    EXPECT_EQ(cmd.in, platform::InMode::Null);
    EXPECT_EQ(cmd.out, platform::OutMode::Null);
    EXPECT_EQ(cmd.err, platform::OutMode::Null);
  }
}

TEST(Register, UnknownProvider) {
  RecordingHost host;
  App app(host);
  StringWriter out;
  auto s = app.Register(" Claude", out);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "未知服务 \" Claude\"（glm/kimi/deepseek/anthropic/openai）");
  EXPECT_EQ(out.str(), "");
  EXPECT_TRUE(host.looked.empty());
}

}  // namespace
}  // namespace qorin::core
