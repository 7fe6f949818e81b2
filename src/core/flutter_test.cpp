#include <gtest/gtest.h>

#include "core/addresses.h"
#include "core/installer.h"
#include "core/installer_test_host.h"

namespace qorin::core {
namespace {

using testhost::InstallerTest;
using testhost::Reply;

// `reg query` output as Windows prints it: blank line, key, four-space
// indented value line, blank line, all with CRLF.
std::string regQuery(const std::string& type, const std::string& value) {
  return "\r\nHKEY_CURRENT_USER\\Environment\r\n    Path    " + type + "    " + value + "\r\n\r\n";
}

TEST(ParseRegQuery, TakesTheFirstTypedLine) {
  EXPECT_EQ(parseRegQueryValue(regQuery("REG_EXPAND_SZ", "%USERPROFILE%\\bin;Z:\\tmp\\x y")),
            "%USERPROFILE%\\bin;Z:\\tmp\\x y");
  EXPECT_EQ(parseRegQueryValue(regQuery("REG_SZ", "C:\\a;C:\\b;")), "C:\\a;C:\\b;");
  EXPECT_EQ(parseRegQueryValue("\r\nHKEY_CURRENT_USER\\Environment\r\n    Path    REG_SZ    \r\n"), "");
  EXPECT_EQ(parseRegQueryValue("reg: Unable to find the specified registry value\r\n"), "");
  EXPECT_EQ(parseRegQueryValue(regQuery("REG_SZ", "C:\\REG_EXPAND_SZ")), "C:\\REG_EXPAND_SZ");
}

class FlutterTest : public InstallerTest {
 protected:
  FlutterTest() {
    host_.tool("reg");
    bin_ = platform::joinPath({tmp_.file("local"), "flutter", "bin"});
  }
  void sdkPresent() { qorin::testing::writeText(platform::joinPath(bin_, "flutter"), ""); }
  std::vector<platform::Command> regRuns() { return host_.runsOf("reg"); }
  std::string bin_;
  testhost::Output out_;
};

TEST_F(FlutterTest, AlreadyOnThePathInAnyCaseWritesNothing) {
  sdkPresent();
  std::string upper = bin_;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  host_.reply("reg", {Reply{.out = regQuery("REG_EXPAND_SZ", "C:\\a; " + upper + " ;C:\\b")}});
  ASSERT_TRUE(installFlutter(host_, out_));
  EXPECT_EQ(out_.str(), "");
  ASSERT_EQ(regRuns().size(), 1u);
  const std::vector<std::string> query{"query", "HKCU\\Environment", "/v", "Path"};
  EXPECT_EQ(regRuns()[0].args, query);
  EXPECT_EQ(host_.envChanges, 0);
}

TEST_F(FlutterTest, AppendsKeepingEveryEntryAndBroadcasts) {
  sdkPresent();
  struct Case {
    std::string type, current, newType, newValue;
  } cases[] = {
      {"REG_SZ", "C:\\a;%USERPROFILE%\\b", "REG_EXPAND_SZ", "C:\\a;%USERPROFILE%\\b;" + bin_},
      {"REG_EXPAND_SZ", "C:\\a;", "REG_EXPAND_SZ", "C:\\a;" + bin_},
      {"REG_SZ", "", "REG_SZ", bin_},
  };
  for (const auto& c : cases) {
    host_.runs.clear();
    out_.clear();
    host_.reply("reg", {Reply{.out = regQuery(c.type, c.current)}, Reply{.out = "操作成功完成。\r\n"}});
    ASSERT_TRUE(installFlutter(host_, out_)) << c.current;
    EXPECT_EQ(out_.str(), "[提示] 已把 Flutter 加入 PATH；重启本工具后 flutter 命令即可使用。\n");
    ASSERT_EQ(regRuns().size(), 2u);
    const std::vector<std::string> add{"add", "HKCU\\Environment", "/v", "Path", "/t", c.newType, "/d", c.newValue, "/f"};
    EXPECT_EQ(regRuns()[1].args, add);
  }
  EXPECT_EQ(host_.envChanges, 3);
  EXPECT_TRUE(host_.runsOf("git").empty());
}

TEST_F(FlutterTest, ReadAndWriteFailures) {
  sdkPresent();
  host_.reply("reg", {Reply{.out = "reg: Unable to find the specified registry value\r\n", .code = 1}});
  auto read = installFlutter(host_, out_);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message(), "读取用户 PATH 失败：exit status 1");

  host_.reply("reg", {Reply{.out = regQuery("REG_SZ", "C:\\a")}, Reply{.out = "  拒绝访问。\r\n", .code = 1}});
  auto write = installFlutter(host_, out_);
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error().message(), "写入用户 PATH 失败：拒绝访问。：exit status 1");
  EXPECT_EQ(host_.envChanges, 0);

  // What a lossy code-page conversion leaves must not be written back.
  host_.runs.clear();
  host_.reply("reg", {Reply{.out = regQuery("REG_SZ", "C:\\Users\\??\\bin")}});
  EXPECT_FALSE(installFlutter(host_, out_));
  EXPECT_EQ(regRuns().size(), 1u);
}

TEST_F(FlutterTest, ClonesTheStableBranchWhenTheSDKIsMissing) {
  host_.tool("git");
  host_.reply("git", {Reply{.out = "Cloning into...\n", .effect = [this] { sdkPresent(); }}});
  host_.reply("reg", {Reply{.out = regQuery("REG_SZ", "C:\\a")}, Reply{}});
  ASSERT_TRUE(installFlutter(host_, out_));
  EXPECT_EQ(out_.str(),
            "[一键安装] 正在下载 Flutter SDK（git clone，可能需要几分钟）……\nCloning into...\n"
            "[提示] 已把 Flutter 加入 PATH；重启本工具后 flutter 命令即可使用。\n");
  auto clone = host_.runsOf("git");
  ASSERT_EQ(clone.size(), 1u);
  const std::vector<std::string> want{"clone", "--depth", "1", "-b", "stable", addresses::kFlutterRepo,
                                      platform::joinPath(tmp_.file("local"), "flutter")};
  EXPECT_EQ(clone[0].args, want);
  EXPECT_EQ(clone[0].in, platform::InMode::Null);

  // A present SDK is not fetched again.
  host_.reply("reg", {Reply{.out = regQuery("REG_SZ", bin_)}});
  ASSERT_TRUE(installFlutter(host_, out_));
  EXPECT_EQ(host_.runsOf("git").size(), 1u);
}

TEST_F(FlutterTest, GitFromProgramFilesAndCloneFailure) {
  const std::string git = platform::joinPath({tmp_.file("pf"), "Git", "cmd", "git.exe"});
  qorin::testing::writeText(git, "");
  host_.reply(git, {Reply{.code = 128}});
  auto s = installFlutter(host_, out_);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "Flutter 下载失败（网络或 Git 问题）：exit status 128");
  EXPECT_EQ(host_.runs.at(0).program, git);
  EXPECT_TRUE(regRuns().empty());
}

TEST_F(FlutterTest, NoLocalAppDataFolderTouchesNothing) {
  host_.tool("git");
  env_.set("LOCALAPPDATA", "");
  auto s = installFlutter(host_, out_);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(),
            "Flutter 安装失败：未找到本地应用数据目录（环境变量 LOCALAPPDATA 为空），请在正常登录的 Windows 账户中重试");
  EXPECT_TRUE(host_.runs.empty());
  EXPECT_EQ(out_.str(), "");
}

}  // namespace
}  // namespace qorin::core
