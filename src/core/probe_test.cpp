#include <gtest/gtest.h>

#include "core/probe.h"
#include "support/installer_test_host.h"

namespace qorin::core {
namespace {

using testhost::InstallerTest;
using testhost::Reply;

TEST(ParseVersion, FindsTheFirstThreePartVersion) {
  const std::pair<std::string, std::string> cases[] = {
      {"go version go1.22.5 windows/amd64", "1.22.5"},
      {"v20.11.1\r\n", "20.11.1"},
      {"go version go1.20 windows/amd64", ""},
      {"", ""},
      {"v1.2.3", "1.2.3"},
      {"1.2.3", "1.2.3"},
      {"gov18.0.0", "18.0.0"},
      {"v1.2", ""},
      {"x1.2.3 v2.3.4", "2.3.4"},
      {"1.2.3.4 5.6.7", "5.6.7"},
      {"v.1.2.3", ""},
      {"node\tv16.20.2", "16.20.2"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(parseVersion(in), want) << in;
}

class ProbeTest : public InstallerTest {
 protected:
  bool ready(std::string_view key) { return targetReady(host_, key, out_); }
  testhost::Output out_;
};

TEST_F(ProbeTest, NodeIsJudgedByNodesVersionNotNpms) {
  host_.tool("npm");
  host_.reply("npm", {Reply{.out = "10.8.2\n"}});
  host_.tool("node");
  host_.reply("node", {Reply{.out = "v16.20.2\n"}});
  EXPECT_FALSE(ready("node"));
  EXPECT_EQ(out_.str(), "[提示] Node.js 版本过旧（当前 16.20.2，需要 18.0.0 以上），正在升级……\n");
  auto runs = host_.runsOf("node");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].args, std::vector<std::string>{"--version"});
  EXPECT_TRUE(host_.runsOf("npm").empty());

  host_.reply("node", {Reply{.out = "v18.0.0\n"}});
  EXPECT_TRUE(ready("node"));
  host_.reply("node", {Reply{.out = "v20.1.0\n", .code = 3}});
  EXPECT_TRUE(ready("node"));  // the exit status is ignored
  host_.reply("node", {Reply{.err = "v10.0.0\n"}});
  EXPECT_TRUE(ready("node"));  // standard error is not read
  host_.onPath.erase("node");
  EXPECT_TRUE(ready("node"));
}

TEST_F(ProbeTest, GoVersionAndMinimum) {
  host_.tool("go");
  host_.reply("go", {Reply{.out = "go version go1.19.13 windows/amd64\n"}});
  EXPECT_FALSE(ready("go"));
  EXPECT_EQ(out_.str(), "[提示] Go 版本过旧（当前 1.19.13，需要 1.20.0 以上），正在升级……\n");
  EXPECT_EQ(host_.runsOf("go").at(0).args, std::vector<std::string>{"version"});
  host_.reply("go", {Reply{.out = "go version go1.20 windows/amd64\n"}});
  EXPECT_TRUE(ready("go"));
}

TEST_F(ProbeTest, CommandsWithoutMinimumAndComponentsWithoutProbe) {
  host_.tool("git");
  EXPECT_TRUE(ready("git"));
  EXPECT_TRUE(host_.runs.empty());
  host_.tool("python");
  host_.tool("py");
  host_.tool("codex");
  for (const char* key : {"python", "wechat-devtools", "codex", "claude", "flutter", "rust"}) {
    EXPECT_FALSE(ready(key)) << key;
  }
}

TEST_F(ProbeTest, MySQLByItsProgramFilesFolder) {
  EXPECT_FALSE(ready("mysql"));
  const std::string bin = platform::joinPath({tmp_.file("pf"), "MySQL", "MySQL Server 8.0", "bin"});
  qorin::testing::writeText(platform::joinPath(bin, "mysqld.exe"), "");
  EXPECT_FALSE(ready("mysql"));
  qorin::testing::writeText(platform::joinPath(bin, "mysql.exe"), "");
  EXPECT_TRUE(ready("mysql"));
  env_.set("ProgramFiles", "");
  EXPECT_FALSE(ready("mysql"));
  host_.tool("mysql");
  EXPECT_TRUE(ready("mysql"));
}

TEST_F(ProbeTest, MySQLPatternNeedsTheServerPrefix) {
  qorin::testing::writeText(
      platform::joinPath({tmp_.file("pf"), "MySQL", "MySQL Workbench 8.0", "bin", "mysql.exe"}),
      "");
  EXPECT_FALSE(ready("mysql"));
}

TEST_F(ProbeTest, BuildToolsThroughTheVisualStudioLocator) {
  const std::string locator = platform::joinPath(
      {tmp_.file("pf86"), "Microsoft Visual Studio", "Installer", "vswhere.exe"});
  EXPECT_FALSE(ready("vs-buildtools"));
  EXPECT_TRUE(host_.runs.empty());
  qorin::testing::writeText(locator, "");
  host_.reply(locator, {Reply{.out = "C:\\BuildTools\r\n"}});
  EXPECT_TRUE(ready("vs-buildtools"));
  const std::vector<std::string> want{
      "-products", "*",
      "-requires", "Microsoft.VisualStudio.Component.VC.Tools.x86.x64",
      "-property", "installationPath"};
  EXPECT_EQ(host_.runs.at(0).program, locator);
  EXPECT_EQ(host_.runs.at(0).args, want);
  host_.reply(locator, {Reply{.out = " \r\n"}});
  EXPECT_FALSE(ready("vs-buildtools"));
  host_.reply(locator, {Reply{.out = "C:\\BuildTools\r\n", .code = 1}});
  EXPECT_FALSE(ready("vs-buildtools"));
}

TEST_F(ProbeTest, ProbeVersionOnlyForGoAndNode) {
  host_.tool("cargo");
  EXPECT_EQ(probeVersion(host_, "rust", "/fake/bin/cargo"), "");
  EXPECT_TRUE(host_.runs.empty());
}

}  // namespace
}  // namespace qorin::core
