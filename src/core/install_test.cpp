#include <gtest/gtest.h>

#include "catalog/addresses.h"
#include "core/app.h"
#include "support/installer_test_host.h"

namespace qorin::core {
namespace {

using testhost::InstallerTest;
using testhost::Reply;

class InstallTest : public InstallerTest {
 protected:
  Status install(std::string_view name, std::string input = "") {
    StringReader in(std::move(input));
    App app(host_);
    return app.Install(name, in, out_);
  }
  std::vector<platform::Command> npmInstalls() const { return host_.npmInstallsOf("npm"); }
  testhost::Output out_;
};

// What "npm install --help" lists, in part, before and since the option.
constexpr const char* kNPM10Help =
    "[--foreground-scripts] [--ignore-scripts] [--no-audit]\n"
    "[--before <date>] [--no-bin-links] [--no-fund] [--dry-run]\n";
constexpr const char* kNPM11Help =
    "[--foreground-scripts] [--ignore-scripts] [--allow-directory <all|none|root>]\n"
    "[--allow-scripts <package-list> [--allow-scripts <package-list> ...]]\n"
    "[--strict-allow-scripts] [--dangerously-allow-all-scripts] [--no-audit]\n";

TEST_F(InstallTest, AgentsGoThroughNPMFromTheConfiguredMirror) {
  env_.set("QORIN_ASSUME_YES", "1");
  qorin::testing::writeText(configFile(), R"({"npm_registry":"https://npm.example.test"})");
  host_.tool("npm");
  host_.tool("codex");
  ASSERT_TRUE(install("Codex"));
  auto runs = npmInstalls();
  ASSERT_EQ(runs.size(), 1u);
  const std::vector<std::string> want{"install", "-g", "@openai/codex", "--registry",
                                      "https://npm.example.test"};
  EXPECT_EQ(runs[0].args, want);
  EXPECT_EQ(out_.str().find("[提示]"), std::string::npos);
}

TEST_F(InstallTest, WingetComponentsByLowerCasedKey) {
  env_.set("QORIN_ASSUME_YES", "1");
  host_.tool("winget");
  host_.reply("winget", {Reply{.code = 1}});
  auto s = install("NODE");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "Node.js 安装未成功，可稍后重试：命令执行失败：exit status 1");
  EXPECT_EQ(host_.runsOf("winget").at(0).args.at(2), catalog::findComponent("node")->package);

  host_.reply("winget", {Reply{}});
  EXPECT_TRUE(install("vs-buildtools"));
  EXPECT_EQ(host_.runsOf("winget").back().args.size(), 8u);
}

TEST_F(InstallTest, UnsupportedNamesAreQuotedAsGiven) {
  host_.tool("winget");
  for (const char* name : {"flutter", " node", "Flutter", ""}) {
    auto s = install(name);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message(),
              "不支持组件 " + quote(name) +
                  "（node/python/git/go/mysql/rust/wechat-devtools/vscode/claude/codex）");
  }
  EXPECT_TRUE(host_.runs.empty());
}

TEST_F(InstallTest, MissingToolsAreNamed) {
  auto npm = install("claude");
  ASSERT_FALSE(npm);
  EXPECT_EQ(npm.error().message(), "请先安装 Node.js/npm");
  auto winget = install("git");
  ASSERT_FALSE(winget);
  EXPECT_EQ(winget.error().message(),
            "未检测到 winget；请安装 Windows App Installer 或手动安装组件");
  EXPECT_EQ(out_.str(), "");
}

TEST_F(InstallTest, DeclinedFirstNPMConfirmationIsNotRetried) {
  host_.tool("npm");
  auto s = install("claude", "no\nyes\n");
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().is(errCancelled()));
  EXPECT_EQ(s.error().message(), "用户取消操作");
  EXPECT_EQ(out_.str().find("[提示]"), std::string::npos);
  EXPECT_EQ(out_.str().find("[详情]"), std::string::npos);
  EXPECT_TRUE(npmInstalls().empty());
}

TEST_F(InstallTest, MirrorFailureThenDeclinedRetry) {
  host_.tool("npm");
  host_.reply("npm", {Reply{.code = 1}});
  auto s = install("claude", "yes\nno\n");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "Claude Code 安装未成功，可稍后重试：用户取消操作");
  EXPECT_TRUE(s.error().is(errCancelled()));
  EXPECT_EQ(npmInstalls().size(), 1u);
}

TEST_F(InstallTest, MirrorFailureRetriesOnceFromThePublicRegistry) {
  env_.set("QORIN_ASSUME_YES", "1");
  host_.tool("npm");
  host_.replyTo("npm", {"install", "--help"}, {Reply{.out = kNPM10Help}});
  host_.reply("npm", {Reply{.out = "ETIMEDOUT\n", .code = 1}, Reply{.out = "added 1 package\n"}});
  host_.tool("claude");
  ASSERT_TRUE(install("claude"));
  const std::string want = "将执行：npm install -g @anthropic-ai/claude-code --registry " +
                           std::string(catalog::addresses::kDefaultNPMRegistry) +
                           "\n已通过 --yes 确认。\nETIMEDOUT\n"
                           "[提示] 国内源安装未成功，正在改用官方源重试……\n"
                           "[详情] 国内源失败原因：命令执行失败：exit status 1\n"
                           "将执行：npm install -g @anthropic-ai/claude-code --registry " +
                           std::string(catalog::addresses::kPublicNPMRegistry) +
                           "\n已通过 --yes 确认。\nadded 1 package\n安装完成。\n";
  EXPECT_EQ(out_.str(), want);

  host_.reply("npm", {Reply{.code = 2}});
  auto s = install("codex");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "Codex 安装未成功，可稍后重试：命令执行失败：exit status 2");
}

TEST_F(InstallTest, InvalidMirrorConfigurationStopsEveryInstallFirst) {
  qorin::testing::writeText(configFile(), "{not json");
  host_.tool("winget");
  host_.tool("npm");
  for (const char* name : {"node", "claude", "flutter"}) {
    EXPECT_FALSE(install(name)) << name;
  }
  EXPECT_TRUE(host_.lookups.empty());
  EXPECT_TRUE(host_.runs.empty());
}

TEST_F(InstallTest, ChineseInterfaceOnlyAfterASuccessfulVSCodeInstall) {
  env_.set("QORIN_ASSUME_YES", "1");
  host_.tool("winget");
  host_.registryTool("code");  // the installer's folder reaches our PATH through the registry
  host_.reply("winget", {Reply{.code = 1}});
  EXPECT_FALSE(install("vscode"));
  EXPECT_TRUE(host_.runsOf("/fake/new/code").empty());

  host_.reply("winget", {Reply{}});
  ASSERT_TRUE(install("vscode"));
  auto code = host_.runsOf("/fake/new/code");
  ASSERT_EQ(code.size(), 1u);
  const std::vector<std::string> want{"--install-extension",
                                      "MS-CEINTL.vscode-language-pack-zh-hans"};
  EXPECT_EQ(code[0].args, want);
  EXPECT_TRUE(
      out_.str().ends_with("安装完成。\n[提示] 已为 VS Code 安装中文语言包并设为中文界面。\n"));
  EXPECT_TRUE(qorin::testing::exists(platform::joinPath({tmp_.path(), ".vscode", "argv.json"})));

  host_.runs.clear();
  ASSERT_TRUE(install("git"));
  EXPECT_TRUE(host_.runsOf("/fake/new/code").empty());
}

// npm's "done" is not the end: the agent's command must answer its version
// probe, found on the PATH as refreshed after the install.
TEST_F(InstallTest, AgentInstallCountsOnlyWhenTheCommandAnswers) {
  env_.set("QORIN_ASSUME_YES", "1");
  const std::string npmLines = "将执行：npm install -g @anthropic-ai/claude-code --registry " +
                               std::string(catalog::addresses::kDefaultNPMRegistry) +
                               "\n已通过 --yes 确认。\nadded 1 package\n";
  const std::string broken =
      "Claude Code 的安装包已下载，但程序无法启动。可能原因：安装包中缺少适用于本系统的部分，或安装目录不在 PATH 中。请改用官方源重新安装（qorin sources set npm " +
      std::string(catalog::addresses::kPublicNPMRegistry) + " 后再安装一次），然后重启本工具。";
  const struct {
    const char* name;
    bool onPath, onlyInRegistry;
    uint32_t versionCode;
    bool ok;
  } cases[] = {
      {"command never created", false, false, 0, false},
      {"command does not start", true, false, 1, false},
      {"command answers", true, false, 0, true},
      {"command found once the PATH is refreshed", false, true, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host_ = testhost::FakeHost();
    out_.clear();
    host_.tool("npm");
    host_.reply("npm", {Reply{.out = "added 1 package\n"}});
    if (c.onPath) host_.tool("claude");
    if (c.onlyInRegistry) host_.registryTool("claude");
    host_.reply("claude", {Reply{.out = "2.1.0 (Claude Code)\n", .code = c.versionCode}});
    auto s = install("claude");
    // One npm run: a program that does not start is not a download failure.
    EXPECT_EQ(npmInstalls().size(), 1u);
    if (c.ok) {
      EXPECT_TRUE(s);
      EXPECT_EQ(out_.str(), npmLines + "安装完成。\n");
      auto probes = host_.runsOf("claude");
      ASSERT_EQ(probes.size(), 1u);
      EXPECT_EQ(probes[0].args, std::vector<std::string>{"--version"});
      EXPECT_EQ(probes[0].in, platform::InMode::Null);
    } else {
      ASSERT_FALSE(s);
      EXPECT_EQ(s.error().message(), broken);
      EXPECT_EQ(out_.str(), npmLines);
    }
  }
}

// npm 11 runs a package's install scripts only when allowed, and the agents
// put their native program in place from their own postinstall script.
TEST_F(InstallTest, AgentsOwnInstallScriptsAreAllowedWhereNPMHasTheOption) {
  env_.set("QORIN_ASSUME_YES", "1");
  const struct {
    const char* name;
    const char* component;
    std::string package;
    Reply help;
    bool allowed;
  } cases[] = {
      {"npm 11 lists the option", "claude", "@anthropic-ai/claude-code", Reply{.out = kNPM11Help},
       true},
      {"the Codex package likewise", "codex", "@openai/codex", Reply{.out = kNPM11Help}, true},
      {"npm 10 does not", "claude", "@anthropic-ai/claude-code", Reply{.out = kNPM10Help}, false},
      {"only longer options of that name", "claude", "@anthropic-ai/claude-code",
       Reply{.out = "[--strict-allow-scripts] [--allow-scripts-pending]\n"}, false},
      {"the question cannot be asked", "claude", "@anthropic-ai/claude-code",
       Reply{.startError = "npm-cli.js not found"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host_ = testhost::FakeHost();
    out_.clear();
    host_.tool("npm");
    host_.tool(c.component);
    host_.replyTo("npm", {"install", "--help"}, {c.help});
    host_.reply("npm", {Reply{.out = "added 2 packages\n"}});
    ASSERT_TRUE(install(c.component));
    std::vector<std::string> want{"install", "-g", c.package, "--registry",
                                  std::string(catalog::addresses::kDefaultNPMRegistry)};
    if (c.allowed) want.push_back("--allow-scripts=" + c.package);
    auto runs = npmInstalls();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, want);
    EXPECT_EQ(out_.str(), "将执行：npm " + join(want, " ") +
                              "\n已通过 --yes 确认。\nadded 2 packages\n安装完成。\n");
    // The question leaves the user's input and the console alone.
    auto asked = host_.runsOf("npm").at(0);
    EXPECT_EQ(asked.args, (std::vector<std::string>{"install", "--help"}));
    EXPECT_EQ(asked.in, platform::InMode::Null);
    EXPECT_EQ(asked.out, platform::OutMode::Capture);
  }
}

// A program that does not start after npm's success: the failure names what
// npm said about it.
TEST_F(InstallTest, AgentThatDoesNotStartNamesWhatNPMReported) {
  env_.set("QORIN_ASSUME_YES", "1");
  const std::string causes =
      "。可能原因：安装包中缺少适用于本系统的部分，或安装目录不在 PATH 中。请改用官方源重新安装（qorin sources set npm " +
      std::string(catalog::addresses::kPublicNPMRegistry) + " 后再安装一次），然后重启本工具。";
  const struct {
    const char* name;
    std::string npmOut;
    std::string reported;
  } cases[] = {
      {"install scripts not allowed",
       "\nadded 2 packages in 16s\n"
       "npm warn install-scripts 1 package has install scripts not yet covered by allowScripts:\n"
       "npm warn install-scripts   @anthropic-ai/claude-code@2.1.351 (postinstall: node install.cjs)\n"
       "npm warn install-scripts\n"
       "npm warn install-scripts Run `npm install -g --allow-scripts=@anthropic-ai/claude-code` to "
       "allow these scripts once.\n",
       "（npm 报告：npm warn install-scripts 1 package has install scripts not yet covered by "
       "allowScripts: npm warn install-scripts   @anthropic-ai/claude-code@2.1.351 (postinstall: "
       "node install.cjs)）"},
      {"a failing script, lines ended as on Windows",
       "npm warn deprecated glob@7.2.3: Glob versions prior to v9 are no longer supported\r\n"
       "npm error postinstall: claude native binary not found\r\nadded 2 packages",
       "（npm 报告：npm error postinstall: claude native binary not found）"},
      {"nothing said about it",
       "npm warn deprecated glob@7.2.3: no longer supported\nadded 2 packages\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host_ = testhost::FakeHost();
    out_.clear();
    host_.tool("npm");
    host_.replyTo("npm", {"install", "--help"}, {Reply{.out = kNPM10Help}});
    host_.replyTo("npm", {"prefix", "-g"}, {Reply{.code = 1}});
    host_.reply("npm", {Reply{.out = c.npmOut}});
    auto s = install("claude");
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().message(),
              "Claude Code 的安装包已下载，但程序无法启动" + c.reported + causes);
    EXPECT_NE(out_.str().find(c.npmOut), std::string::npos) << "npm's output is still shown";
  }
}

// A Node.js from a zip archive or a version manager: npm puts the agent in
// its global folder, which is not on the PATH.
TEST_F(InstallTest, AgentInNPMsGlobalFolderOffThePathGetsTheFolderOnTheUserPath) {
  env_.set("QORIN_ASSUME_YES", "1");
  const std::string prefix = tmp_.file("npm-global");
  const std::string folder = platform::kWindowsPaths ? prefix : platform::joinPath(prefix, "bin");
  const std::string npmLines = "将执行：npm install -g @anthropic-ai/claude-code --registry " +
                               std::string(catalog::addresses::kDefaultNPMRegistry) +
                               "\n已通过 --yes 确认。\nadded 2 packages\n";
  const std::string hint = "[提示] Claude Code 已安装到 npm 的全局目录 " + folder +
                           "，该目录不在 PATH 中，已把它加入用户 PATH；重启本工具后 claude "
                           "命令即可使用。\n";
  const struct {
    const char* name;
    bool userEnvironment;
    std::string userPath;
    std::optional<std::string> writeError;
    uint32_t versionCode;
    std::string wantUserPath;  // empty: nothing written
    std::string wantOut;       // after npm's lines
    std::string wantError;     // empty: the install counts
  } cases[] = {
      {"folder added to the user PATH", true, "C:\\tools", std::nullopt, 0, "C:\\tools;" + folder,
       hint + "安装完成。\n", ""},
      {"the user PATH names it already", true, folder, std::nullopt, 0, "", "安装完成。\n", ""},
      {"no user environment to write", false, "", std::nullopt, 0, "", "",
       "Claude Code 已安装到 npm 的全局目录 " + folder +
           "，但该目录不在 PATH 中；请把它加入 PATH，然后重启本工具。"},
      {"the registry refuses the write", true, "", "拒绝访问。", 0, "", "",
       "Claude Code 已安装到 npm 的全局目录 " + folder +
           "，但该目录不在 PATH 中，加入失败：写入用户 PATH 失败：拒绝访问。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host_ = testhost::FakeHost();
    out_.clear();
    host_.userEnvironment = c.userEnvironment;
    host_.userPath = {.present = !c.userPath.empty(), .expandable = true, .value = c.userPath};
    host_.userPathWriteError = c.writeError;
    host_.tool("npm");
    host_.replyTo("npm", {"install", "--help"}, {Reply{.out = kNPM10Help}});
    host_.replyTo("npm", {"prefix", "-g"}, {Reply{.out = prefix + "\n"}});
    host_.reply("npm", {Reply{.out = "added 2 packages\n"}});
    const std::string agent = platform::joinPath(folder, "claude");
    host_.onPath[agent] = agent;
    host_.reply(agent, {Reply{.out = "2.1.351 (Claude Code)\n", .code = c.versionCode}});
    auto s = install("claude");
    EXPECT_EQ(out_.str(), npmLines + c.wantOut);
    if (c.wantError.empty()) {
      EXPECT_TRUE(s) << s.error().message();
    } else {
      ASSERT_FALSE(s);
      EXPECT_EQ(s.error().message(), c.wantError);
    }
    EXPECT_EQ(host_.userPathWrites, c.wantUserPath.empty() ? 0 : 1);
    if (!c.wantUserPath.empty()) {
      EXPECT_EQ(host_.userPath.value, c.wantUserPath);
      EXPECT_EQ(host_.envChanges, 1);
    }
    EXPECT_EQ(host_.runsOf(agent).size(), 1u) << "asked for its version by its full path";
  }

  // In npm's folder but not starting there either: npm's success is not the end.
  host_ = testhost::FakeHost();
  host_.userEnvironment = true;
  host_.tool("npm");
  host_.replyTo("npm", {"prefix", "-g"}, {Reply{.out = prefix + "\n"}});
  const std::string agent = platform::joinPath(folder, "claude");
  host_.onPath[agent] = agent;
  host_.reply(agent, {Reply{.code = 1}});
  auto s = install("claude");
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().message().starts_with("Claude Code 的安装包已下载，但程序无法启动。"));
  EXPECT_EQ(host_.userPathWrites, 0);
}

TEST_F(InstallTest, WingetInstallHintsWhenTheProgramIsStillMissing) {
  env_.set("QORIN_ASSUME_YES", "1");
  host_.tool("winget");
  const std::string today =
      "将执行：winget install --id Git.Git --exact --accept-package-agreements --accept-source-agreements\n"
      "已通过 --yes 确认。\n"
      "安装完成。\n";
  ASSERT_TRUE(install("git"));
  EXPECT_EQ(
      out_.str(),
      today +
          "[提示] 安装后仍未找到 Git（git）；请重启本工具再试，仍找不到时请重启电脑或重新安装该组件。\n");

  out_.clear();
  host_.registryTool("git");
  ASSERT_TRUE(install("git"));
  EXPECT_EQ(out_.str(), today);

  // No probe to ask: nothing is said.
  out_.clear();
  ASSERT_TRUE(install("python"));
  EXPECT_EQ(out_.str().find("[提示]"), std::string::npos);
}

}  // namespace
}  // namespace qorin::core
