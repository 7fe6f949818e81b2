#include <gtest/gtest.h>

#include <algorithm>

#include "core/app.h"
#include "support/installer_test_host.h"

namespace qorin::core {
namespace {

using testhost::InstallerTest;
using testhost::Reply;

class SetupTest : public InstallerTest {
 protected:
  Status setup(std::string input = "") {
    StringReader in(std::move(input));
    App app(host_);
    return app.Setup(in, out_);
  }
  Status preset(std::string_view dir, std::string input = "") {
    StringReader in(std::move(input));
    App app(host_);
    return app.Preset(dir, in, out_);
  }
  // Only the lines the desktop program shows, in order.
  std::vector<std::string> marked() const {
    std::vector<std::string> out;
    for (const auto& l : split(out_.str(), "\n")) {
      if (l.starts_with("[")) out.push_back(l);
    }
    return out;
  }
  // The Node.js installer puts npm on the registry PATH; npm's install of
  // the agent then puts the agent's command there.
  void npmAppears() {
    host_.registryTool("npm");
    host_.reply("npm", {Reply{.effect = [this] { host_.registryTool("claude"); }}});
  }
  testhost::Output out_;
};

TEST_F(SetupTest, WithNPMThreeSteps) {
  env_.set("QORIN_ASSUME_YES", "1");
  host_.tool("npm");
  host_.reply("npm", {Reply{.effect = [this] { host_.registryTool("claude"); }}});
  ASSERT_TRUE(setup());
  const std::vector<std::string> want{"[进度] 一键安装 1/3 (33%) 检查 Node.js 环境",
                                      "[进度] 一键安装 2/3 (66%) 安装 Claude Code",
                                      "[进度] 一键安装 3/3 (100%) 完成"};
  EXPECT_EQ(marked(), want);
  EXPECT_EQ(host_.npmInstallsOf("npm").size(), 1u);
}

TEST_F(SetupTest, WithoutNPMInstallsNodeAndFindsNPMInTheSameRun) {
  env_.set("QORIN_ASSUME_YES", "1");
  host_.tool("winget");
  host_.reply("winget", {Reply{.effect = [this] { npmAppears(); }}});
  ASSERT_TRUE(setup());
  const std::vector<std::string> want{
      "[进度] 一键安装 1/4 (25%) 检查 Node.js 环境",
      "[一键安装] 未检测到 Node.js/npm，先安装 Node.js。", "[进度] 一键安装 2/4 (50%) Node.js 就绪",
      "[进度] 一键安装 3/4 (75%) 安装 Claude Code", "[进度] 一键安装 4/4 (100%) 完成"};
  EXPECT_EQ(marked(), want);
  EXPECT_EQ(host_.npmInstallsOf("/fake/new/npm").size(), 1u);
}

TEST_F(SetupTest, HintWhenNPMIsStillMissingAfterNode) {
  env_.set("QORIN_ASSUME_YES", "1");
  host_.tool("winget");
  auto s = setup();
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "请先安装 Node.js/npm");
  auto lines = marked();
  ASSERT_EQ(lines.size(), 6u);
  // The install's own hint, then the one-click setup's.
  EXPECT_EQ(
      lines[2],
      "[提示] 安装后仍未找到 Node.js（npm）；请重启本工具再试，仍找不到时请重启电脑或重新安装该组件。");
  EXPECT_EQ(
      lines[3],
      "[提示] Node.js 刚装好，当前进程的 PATH 可能尚未刷新；若下一步失败，请重启本工具后再试。");
  EXPECT_EQ(lines[5], "[进度] 一键安装 3/4 (75%) 安装 Claude Code");
}

TEST_F(SetupTest, DeclinedConfirmations) {
  host_.tool("winget");
  auto node = setup("no\n");
  ASSERT_FALSE(node);
  EXPECT_EQ(node.error().message(), "Node.js 安装未成功，可稍后重试：用户取消操作");
  EXPECT_EQ(marked().size(), 2u);

  out_.clear();
  host_.tool("npm");
  auto claude = setup("no\n");
  ASSERT_FALSE(claude);
  EXPECT_EQ(claude.error().message(), "用户取消操作");
}

TEST_F(SetupTest, PresetSkipsReadyComponents) {
  host_.tool("npm");
  host_.tool("node");
  host_.reply("node", {Reply{.out = "v20.11.1\n"}});
  host_.tool("claude");
  host_.tool("code");
  ASSERT_TRUE(preset("base"));
  EXPECT_EQ(out_.str(),
            "[进度] 基础 AI 编程环境 1/3 (33%) Node.js 已就绪，跳过\n"
            "[进度] 基础 AI 编程环境 2/3 (66%) Claude Code 已就绪，跳过\n"
            "[进度] 基础 AI 编程环境 3/3 (100%) VS Code 已就绪，跳过\n"
            "[进度] 基础 AI 编程环境 全部就绪（新装组件建议重启本工具让环境变量生效）\n");
  EXPECT_EQ(host_.runs.size(), 1u);  // node --version only
}

TEST_F(SetupTest, PresetPercentagesPerDirection) {
  const std::pair<std::string, std::vector<int>> cases[] = {{" WEB ", {20, 40, 60, 80, 100}},
                                                            {"app", {25, 50, 75, 100}},
                                                            {"pc", {25, 50, 75, 100}},
                                                            {"weapp", {25, 50, 75, 100}}};
  for (const auto& [dir, pcts] : cases) {
    out_.clear();
    host_ = testhost::FakeHost();
    env_.set("QORIN_ASSUME_YES", "1");
    for (const char* t :
         {"npm", "go", "mysql", "git", "flutter", "cargo", "claude", "code", "winget"})
      host_.tool(t);
    host_.userPath = platform::UserPathValue{true, false, "C:\\x"};
    ASSERT_TRUE(preset(dir)) << dir;
    std::vector<int> got;
    for (const auto& l : marked()) {
      if (auto p = l.find("%)"); p != std::string::npos)
        got.push_back(std::stoi(l.substr(l.rfind('(', p) + 1)));
    }
    EXPECT_EQ(got, pcts) << dir;
  }
}

TEST_F(SetupTest, UnknownDirection) {
  auto s = preset("mobile");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "未知方向 \"mobile\"（base/web/app/pc/weapp）");
  EXPECT_EQ(out_.str(), "");
}

TEST_F(SetupTest, WingetAlreadyInstalledCarriesOnAnyOtherFailureStops) {
  env_.set("QORIN_ASSUME_YES", "1");
  for (const char* t : {"npm", "claude", "code", "winget"}) host_.tool(t);
  host_.reply("winget", {Reply{.code = 0x8A15002Bu}});
  ASSERT_TRUE(preset("weapp"));
  const std::vector<std::string> want{
      "[进度] 微信小程序环境 1/4 (25%) Node.js 已就绪，跳过",
      "[进度] 微信小程序环境 2/4 (50%) 正在安装 微信开发者工具",
      "[提示] 微信开发者工具 已安装过，继续。",
      "[进度] 微信小程序环境 3/4 (75%) Claude Code 已就绪，跳过",
      "[进度] 微信小程序环境 4/4 (100%) VS Code 已就绪，跳过",
      "[进度] 微信小程序环境 全部就绪（新装组件建议重启本工具让环境变量生效）"};
  EXPECT_EQ(marked(), want);

  out_.clear();
  host_.reply("winget", {Reply{.code = 1603}});
  auto s = preset("weapp");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(),
            "微信开发者工具 安装未成功，可稍后重试：命令执行失败：exit status 1603");
  EXPECT_TRUE(marked().back().find("正在安装 微信开发者工具") != std::string::npos);
}

TEST_F(SetupTest, PresetBaseOnAFreshMachineFindsNPMAfterNodeInstall) {
  env_.set("QORIN_ASSUME_YES", "1");
  host_.tool("winget");
  host_.reply("winget", {Reply{.effect = [this] { npmAppears(); }},
                         Reply{.effect = [this] { host_.registryTool("code"); }}});
  ASSERT_TRUE(preset("base"));
  EXPECT_EQ(host_.npmInstallsOf("/fake/new/npm").size(), 1u);
  EXPECT_EQ(host_.runsOf("/fake/new/code").size(), 1u);  // the language pack
  auto lines = marked();
  EXPECT_EQ(lines.front(), "[进度] 基础 AI 编程环境 1/3 (33%) 正在安装 Node.js");
  EXPECT_EQ(lines.back(),
            "[进度] 基础 AI 编程环境 全部就绪（新装组件建议重启本工具让环境变量生效）");
}

TEST_F(SetupTest, TooOldNodeNoticeComesBeforeItsProgressLine) {
  env_.set("QORIN_ASSUME_YES", "1");
  for (const char* t : {"npm", "node", "claude", "code", "winget"}) host_.tool(t);
  host_.reply("node", {Reply{.out = "v16.20.2\n"}});
  ASSERT_TRUE(preset("base"));
  auto lines = marked();
  EXPECT_EQ(lines.at(0), "[提示] Node.js 版本过旧（当前 16.20.2，需要 18.0.0 以上），正在升级……");
  EXPECT_EQ(lines.at(1), "[进度] 基础 AI 编程环境 1/3 (33%) 正在安装 Node.js");
}

}  // namespace
}  // namespace qorin::core
