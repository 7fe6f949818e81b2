#include <gtest/gtest.h>

#include "catalog/components.h"
#include "core/confirm.h"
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
    std::optional<uint32_t> code;  // carried in the error value
  } cases[] = {
      {Reply{.code = 1}, "命令执行失败：exit status 1", 1u},
      {Reply{.code = 65535}, "命令执行失败：exit status 65535", 65535u},
      {Reply{.code = 65536}, "命令执行失败：exit status 0x10000", 65536u},
      {Reply{.code = 2316632107u}, "命令执行失败：exit status 0x8a15002b", 2316632107u},
      {Reply{.startError = "启动失败：拒绝访问"}, "命令执行失败：启动失败：拒绝访问", std::nullopt},
  };
  for (const auto& c : cases) {
    host_.reply("winget", {c.reply});
    StringReader in("");
    StringWriter out;
    auto s = runConfirmed(host_, "winget", {"x"}, in, out);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message(), c.message);
    EXPECT_EQ(s.error().exitCode(), c.code) << c.message;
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

// Every winget component of the table installs by its exact id with the
// three common options before its own; every other key is refused.
TEST_F(ConfirmTest, PackageInstallFollowsTheComponentTable) {
  host_.tool("winget");
  const std::vector<std::string> common{"--exact", "--accept-package-agreements",
                                        "--accept-source-agreements"};
  size_t winget = 0;
  for (const auto& c : catalog::components()) {
    auto p = packageInstall(host_, c.key);
    if (c.installer != catalog::Installer::Winget) {
      ASSERT_FALSE(p) << c.key;
      EXPECT_EQ(p.error().message(), "Windows 不支持组件 " + quote(c.key));
      continue;
    }
    ++winget;
    ASSERT_TRUE(p) << c.key;
    EXPECT_EQ(p->name, "winget");
    std::vector<std::string> want{"install", "--id", std::string(c.package)};
    want.insert(want.end(), common.begin(), common.end());
    want.insert(want.end(), c.extraArgs.begin(), c.extraArgs.end());
    EXPECT_EQ(p->args, want) << c.key;
  }
  EXPECT_GT(winget, 0u);
  EXPECT_EQ(packageInstall(host_, "vscode")->args.back(), "user");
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

// Only the code counts: a message that merely mentions it (a package name, a
// log line copied into an error) is some other failure.
TEST(WingetAlreadyInstalled, RecognisesTheCodeNotTheWords) {
  const Error code = platform::exitStatusError(0x8A15002Bu);
  struct Case {
    const char* what;
    Error err;
    bool already;
  } cases[] = {
      {"own", code, true},
      {"wrapped", wrapf("X 安装未成功，可稍后重试：%w", wrapf("命令执行失败：%w", code)), true},
      {"other code", platform::exitStatusError(1), false},
      {"low byte only", platform::exitStatusError(0x2Bu), false},
      {"words without the code", Error("exit status 0x8a15002b"), false},
      {"upper-case words", Error("exit status 0x8A15002B"), false},
      {"empty", Error(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(isWingetAlreadyInstalled(c.err), c.already) << c.what;
}

}  // namespace
}  // namespace qorin::core
