#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json.h"
#include "base/strings.h"
#include "cli/cli.h"
#include "core/app.h"
#include "platform/path.h"
#include "support/http_server.h"
#include "support/testutil.h"

namespace qorin::cli {
namespace {

using testing::HttpReply;
using testing::HttpRequest;
using testing::HttpServer;

constexpr char kToken[] = "sk-SECRET-7d41c9ab30e8f2";

json::Value claudeSettings(const std::string& base) {
  return {{"env", {{"ANTHROPIC_BASE_URL", base}, {"ANTHROPIC_AUTH_TOKEN", kToken}}}};
}

// The check's failure is told by its own lines: exit status 1, no error line.
class CheckCommand : public ::testing::Test {
 protected:
  testing::TempDir home;
  testing::EnvGuard env{{"HOME", home.path()}, {"USERPROFILE", home.path()}};
  core::App app;

  struct Outcome {
    int code;
    std::string out, err;
  };
  Outcome check(std::vector<std::string> args) {
    StringReader in("");
    StringWriter out, err;
    int code = run(args, app, Streams{in, out, err});
    return {code, out.str(), err.str()};
  }
};

TEST_F(CheckCommand, ExitStatusAndLinesWithoutAnErrorLine) {
  HttpServer server([](const HttpRequest& req) {
    if (req.headers.count("authorization") &&
        req.headers.at("authorization") == std::string("Bearer ") + kToken)
      return HttpReply::text(200, R"({"type":"message","content":[]})");
    return HttpReply::text(401, R"({"type":"error","error":{"type":"authentication_error"}})");
  });
  // Nothing configured yet.
  Outcome o = check({"check"});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.out,
            "[检查] 正在测试 Claude Code 的连接……\n"
            "[异常] 还没有为 Claude Code 配置 Token\n"
            "[提示] 请先在主窗口点「获取 AI Token」（或运行 qorin token）配置好 Token 再测试\n");

  testing::writeText(platform::joinPath({home.path(), ".claude", "settings.json"}),
                     json::encode(claudeSettings(server.url("")), 2));
  o = check({"check"});
  EXPECT_EQ(o.code, 0) << o.out;
  EXPECT_EQ(o.err, "");
  auto lines = split(std::string(trimSpace(o.out)), "\n");
  ASSERT_EQ(lines.size(), 2u) << o.out;
  EXPECT_EQ(lines[0], "[检查] 正在测试 第三方中转站（127.0.0.1） 的连接……");
  EXPECT_TRUE(lines[1].starts_with("[正常] 连接成功：")) << lines[1];

  json::Value wrong = claudeSettings(server.url(""));
  wrong["env"]["ANTHROPIC_AUTH_TOKEN"] = "sk-other-key";
  testing::writeText(platform::joinPath({home.path(), ".claude", "settings.json"}),
                     json::encode(wrong, 2));
  o = check({"check", "claude"});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.err, "");
  EXPECT_NE(o.out.find("[异常] Token 无效或已过期"), std::string::npos) << o.out;
  EXPECT_EQ(o.out.find("sk-other-key"), std::string::npos) << o.out;

  o = check({"check", "codex"});
  EXPECT_EQ(o.code, 1);
  EXPECT_NE(o.out.find("[异常] 还没有为 Codex 配置 Token"), std::string::npos) << o.out;

  o = check({"check", "gemini"});
  EXPECT_EQ(o.code, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "错误： 用法：qorin check [claude|codex]\n");
}

}  // namespace
}  // namespace qorin::cli
