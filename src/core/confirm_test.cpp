#include <gtest/gtest.h>

#include "core/installer.h"
#include "support/installer_test_host.h"
#include "platform/process.h"

namespace qorin::core {
namespace {

using testhost::FakeHost;
using testhost::InstallerTest;
using testhost::Reply;

class ConfirmTest : public InstallerTest {};

TEST_F(ConfirmTest, AssumeYesEchoesRunsAndReportsWithoutReading) {
  env_.set("QORIN_ASSUME_YES", "1");
  host_.tool("winget");
  host_.reply("winget", {Reply{.out = "downloading\n", .err = "warn\n"}});
  StringReader in("no\n");
  StringWriter out;
  ASSERT_TRUE(runConfirmed(host_, "winget", {"install", "--id", "X"}, in, out));
  EXPECT_EQ(out.str(),
            "将执行：winget install --id X\n已通过 --yes 确认。\ndownloading\nwarn\n安装完成。\n");
  EXPECT_EQ(in.consumed(), 0u);
  ASSERT_EQ(host_.runs.size(), 1u);
  const auto& cmd = host_.runs[0];
  EXPECT_EQ(cmd.program, "/fake/bin/winget");
  EXPECT_EQ(cmd.in, platform::InMode::Inherit);
  EXPECT_EQ(cmd.out, platform::OutMode::Writer);
  EXPECT_EQ(cmd.err, platform::OutMode::AsStdout);
  EXPECT_FALSE(cmd.env.has_value());
}

TEST_F(ConfirmTest, AnswersThatConfirmAndThatCancel) {
  host_.tool("npm");
  struct Case {
    std::optional<std::string> assume;
    std::string input;
    bool confirmed;
  } cases[] = {
      {std::nullopt, "yes\n", true},
      {std::nullopt, "  yes \t\n", true},
      {std::nullopt, "yes\r\n", true},
      {std::nullopt, "yes", true},
      {std::nullopt, "Yes\n", false},
      {std::nullopt, "YES\n", false},
      {std::nullopt, "y\n", false},
      {std::nullopt, "\n", false},
      {std::nullopt, "", false},
      {std::string("yes"), "no\n", false},
      {std::string("true"), "", false},
      {std::string("01"), "yes\n", true},
      {std::nullopt, std::string(70000, 'y') + "\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 20));
    env_.set("QORIN_ASSUME_YES", c.assume);
    host_.runs.clear();
    StringReader in(c.input);
    StringWriter out;
    auto s = runConfirmed(host_, "npm", {"install", "-g", "p"}, in, out);
    EXPECT_EQ(
        out.str().starts_with("将执行：npm install -g p\n安装可能需要系统授权。输入 yes 确认："),
        true);
    if (c.confirmed) {
      EXPECT_TRUE(s);
      EXPECT_EQ(host_.runs.size(), 1u);
    } else {
      ASSERT_FALSE(s);
      EXPECT_TRUE(s.error().is(errCancelled()));
      EXPECT_EQ(s.error().message(), "用户取消操作");
      EXPECT_TRUE(host_.runs.empty());
    }
  }
}

TEST_F(ConfirmTest, ReadsOnlyItsOwnLineSoASecondPromptGetsTheNext) {
  host_.tool("npm");
  StringReader in("yes\nno\nyes\n");
  StringWriter out;
  EXPECT_TRUE(runConfirmed(host_, "npm", {"a"}, in, out));
  EXPECT_EQ(in.consumed(), 4u);
  auto second = runConfirmed(host_, "npm", {"b"}, in, out);
  ASSERT_FALSE(second);
  EXPECT_TRUE(second.error().is(errCancelled()));
  EXPECT_TRUE(runConfirmed(host_, "npm", {"c"}, in, out));
}

TEST_F(ConfirmTest, FailureTexts) {
  env_.set("QORIN_ASSUME_YES", "1");
  host_.tool("winget");
  struct Case {
    Reply reply;
    std::string message;
  } cases[] = {
      {Reply{.code = 1}, "命令执行失败：exit status 1"},
      {Reply{.code = 65535}, "命令执行失败：exit status 65535"},
      {Reply{.code = 65536}, "命令执行失败：exit status 0x10000"},
      {Reply{.code = 2316632107u}, "命令执行失败：exit status 0x8a15002b"},
      {Reply{.startError = "启动失败：拒绝访问"}, "命令执行失败：启动失败：拒绝访问"},
  };
  for (const auto& c : cases) {
    host_.reply("winget", {c.reply});
    StringReader in("");
    StringWriter out;
    auto s = runConfirmed(host_, "winget", {"x"}, in, out);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message(), c.message);
    ASSERT_NE(s.error().cause(), nullptr);
    EXPECT_EQ("命令执行失败：" + s.error().cause()->message(), c.message);
    EXPECT_EQ(out.str().find("安装完成"), std::string::npos);
  }
  StringReader in("");
  StringWriter out;
  auto missing = runConfirmed(host_, "nosuch", {}, in, out);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().message().starts_with("命令执行失败："));
}

TEST_F(ConfirmTest, PackageInstallTable) {
  host_.tool("winget");
  const std::vector<std::string> common{"--exact", "--accept-package-agreements",
                                        "--accept-source-agreements"};
  auto expect = [&](const std::string& id, std::vector<std::string> extra = {}) {
    std::vector<std::string> v{"install", "--id", id};
    v.insert(v.end(), common.begin(), common.end());
    v.insert(v.end(), extra.begin(), extra.end());
    return v;
  };
  const std::pair<std::string, std::vector<std::string>> table[] = {
      {"node", expect("OpenJS.NodeJS.LTS")},
      {"python", expect("Python.Python.3.12")},
      {"git", expect("Git.Git")},
      {"go", expect("GoLang.Go")},
      {"mysql", expect("Oracle.MySQL")},
      {"rust", expect("Rustlang.Rustup")},
      {"vscode", expect("Microsoft.VisualStudioCode", {"--scope", "user"})},
      {"vs-buildtools", expect("Microsoft.VisualStudio.2022.BuildTools",
                               {"--override",
                                "--quiet --wait --norestart --add "
                                "Microsoft.VisualStudio.Workload.VCTools --includeRecommended"})},
      {"wechat-devtools", expect("Tencent.WeixinDevTools")},
  };
  for (const auto& [key, args] : table) {
    auto p = packageInstall(host_, key);
    ASSERT_TRUE(p) << key;
    EXPECT_EQ(p->name, "winget");
    EXPECT_EQ(p->args, args) << key;
  }
  for (const char* key : {"Node", "flutter", "claude", "codex", ""}) {
    auto p = packageInstall(host_, key);
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().message(), "Windows 不支持组件 " + quote(key));
  }
  host_.onPath.clear();
  auto none = packageInstall(host_, "node");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "未检测到 winget；请安装 Windows App Installer 或手动安装组件");
}

TEST_F(ConfirmTest, EchoShowsOverrideTextWithItsBlanks) {
  env_.set("QORIN_ASSUME_YES", "1");
  host_.tool("winget");
  auto p = packageInstall(host_, "vs-buildtools");
  ASSERT_TRUE(p);
  StringReader in("");
  StringWriter out;
  ASSERT_TRUE(runConfirmed(host_, p->name, p->args, in, out));
  EXPECT_NE(out.str().find("--accept-source-agreements --override --quiet --wait --norestart --add "
                           "Microsoft.VisualStudio.Workload.VCTools --includeRecommended\n"),
            std::string::npos);
  EXPECT_EQ(host_.runs.at(0).args.size(), 8u);
}

TEST(WingetAlreadyInstalled, RecognisesTheCodeThroughWrapping) {
  const Error code("exit status 0x8a15002b");
  EXPECT_TRUE(isWingetAlreadyInstalled(
      wrapf("X 安装未成功，可稍后重试：%w", wrapf("命令执行失败：%w", code))));
  EXPECT_TRUE(isWingetAlreadyInstalled(Error("exit status 0x8A15002B")));
  EXPECT_FALSE(isWingetAlreadyInstalled(Error("exit status 1")));
  EXPECT_FALSE(isWingetAlreadyInstalled(Error()));
  EXPECT_FALSE(isWingetAlreadyInstalled(Error("exit status 2316632107")));
}

}  // namespace
}  // namespace qorin::core
