#include <gtest/gtest.h>

#include "catalog/addresses.h"
#include "core/flutter.h"
#include "support/installer_test_host.h"

namespace qorin::core {
namespace {

using testhost::InstallerTest;
using testhost::Reply;

using platform::UserPathValue;

class FlutterTest : public InstallerTest {
 protected:
  FlutterTest() { bin_ = platform::joinPath({tmp_.file("local"), "flutter", "bin"}); }
  void sdkPresent() { qorin::testing::writeText(platform::joinPath(bin_, "flutter"), ""); }
  std::string bin_;
  testhost::Output out_;
};

TEST_F(FlutterTest, AlreadyOnThePathWritesNothing) {
  sdkPresent();
  std::string upper = bin_;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::string forms[] = {
      "C:\\a; " + upper + " ;C:\\b",
      "\"" + bin_ + "\\\";C:\\b",
      // Unexpanded, as the user or an installer may have written it.
      "C:\\a;" + platform::joinPath({"%LOCALAPPDATA%", "flutter", "bin"}),
      platform::joinPath({"%LOCALAPPDATA%", "flutter", "bin"}) + ";D:\\学习",
  };
  for (const auto& form : forms) {
    host_.userPath = UserPathValue{true, true, form};
    ASSERT_TRUE(installFlutter(host_, out_)) << form;
    EXPECT_EQ(out_.str(), "") << form;
  }
  EXPECT_EQ(host_.userPathWrites, 0);
  EXPECT_EQ(host_.envChanges, 0);
}

TEST_F(FlutterTest, AppendsKeepingEveryEntryAsItIsAndBroadcasts) {
  sdkPresent();
  struct Case {
    UserPathValue before, after;
  } cases[] = {
      {{true, false, "C:\\a;%USERPROFILE%\\b"}, {true, true, "C:\\a;%USERPROFILE%\\b;" + bin_}},
      {{true, true, "C:\\a;"}, {true, true, "C:\\a;" + bin_}},
      // Entries stay byte for byte: a trailing blank, Chinese, an emoji.
      {{true, true, "D:\\学习\\bin ;C:\\目录\\\xF0\x9F\x98\x80; "},
       {true, true, "D:\\学习\\bin ;C:\\目录\\\xF0\x9F\x98\x80; ;" + bin_}},
      {{true, false, ""}, {true, false, bin_}},
      {{true, true, ""}, {true, true, bin_}},
      {{false, false, ""}, {true, false, bin_}},
  };
  int n = 0;
  for (const auto& c : cases) {
    out_.clear();
    host_.userPath = c.before;
    ASSERT_TRUE(installFlutter(host_, out_)) << c.before.value;
    EXPECT_EQ(out_.str(), "[提示] 已把 Flutter 加入 PATH；重启本工具后 flutter 命令即可使用。\n");
    EXPECT_EQ(host_.userPath.value, c.after.value);
    EXPECT_EQ(host_.userPath.expandable, c.after.expandable) << c.before.value;
    EXPECT_TRUE(host_.userPath.present);
    EXPECT_EQ(host_.userPathWrites, ++n);
  }
  EXPECT_EQ(host_.envChanges, n);
  EXPECT_TRUE(host_.runsOf("git").empty());
}

TEST_F(FlutterTest, FailuresChangeNothing) {
  sdkPresent();
  host_.userPathReadError = "注册表值 Path 不是文本类型";
  auto read = installFlutter(host_, out_);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message(), "读取用户 PATH 失败：注册表值 Path 不是文本类型");
  host_.userPathReadError.reset();

  host_.userPath = UserPathValue{true, false, "C:\\a"};
  host_.userPathWriteError = "写入注册表值 Path: 拒绝访问。";
  auto write = installFlutter(host_, out_);
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error().message(), "写入用户 PATH 失败：写入注册表值 Path: 拒绝访问。");
  host_.userPathWriteError.reset();
  EXPECT_EQ(host_.envChanges, 0);
  EXPECT_EQ(out_.str(), "");

  // The limit counts UTF-16 units, as Windows does: "学" is one, an emoji two.
  const size_t room = platform::kMaxUserPathUnits - toUTF16(bin_).size() - 1;
  const std::string emoji = "\xF0\x9F\x98\x80";
  const std::string fits = "C:\\" + emoji + std::string(room - 6, 'x') + "学";
  ASSERT_EQ(toUTF16(fits).size(), room);
  const std::string tooLong = fits + "学";
  host_.userPath = UserPathValue{true, true, tooLong};
  auto s = installFlutter(host_, out_);
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().message().starts_with(
      "写入用户 PATH 失败：加入 Flutter 后用户 PATH 将超过 Windows 的长度上限"))
      << s.error().message();
  EXPECT_EQ(host_.userPath.value, tooLong);
  EXPECT_EQ(host_.userPathWrites, 0);

  host_.userPath = UserPathValue{true, true, fits};
  ASSERT_TRUE(installFlutter(host_, out_));
  EXPECT_EQ(toUTF16(host_.userPath.value).size(), platform::kMaxUserPathUnits);
}

TEST_F(FlutterTest, ClonesTheStableBranchWhenTheSDKIsMissing) {
  host_.tool("git");
  host_.reply("git", {Reply{.out = "Cloning into...\n", .effect = [this] { sdkPresent(); }}});
  host_.userPath = UserPathValue{true, false, "C:\\a"};
  ASSERT_TRUE(installFlutter(host_, out_));
  EXPECT_EQ(out_.str(),
            "[一键安装] 正在下载 Flutter SDK（git clone，可能需要几分钟）……\nCloning into...\n"
            "[提示] 已把 Flutter 加入 PATH；重启本工具后 flutter 命令即可使用。\n");
  auto clone = host_.runsOf("git");
  ASSERT_EQ(clone.size(), 1u);
  const std::vector<std::string> want{"clone",
                                      "--depth",
                                      "1",
                                      "-b",
                                      "stable",
                                      catalog::addresses::kFlutterRepo,
                                      platform::joinPath(tmp_.file("local"), "flutter")};
  EXPECT_EQ(clone[0].args, want);
  EXPECT_EQ(clone[0].in, platform::InMode::Null);

  // A present SDK is not fetched again.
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
  EXPECT_EQ(host_.userPathWrites, 0);
}

TEST_F(FlutterTest, NoLocalAppDataFolderTouchesNothing) {
  host_.tool("git");
  env_.set("LOCALAPPDATA", "");
  auto s = installFlutter(host_, out_);
  ASSERT_FALSE(s);
  EXPECT_EQ(
      s.error().message(),
      "Flutter 安装失败：未找到本地应用数据目录（环境变量 LOCALAPPDATA 为空），请在正常登录的 Windows 账户中重试");
  EXPECT_TRUE(host_.runs.empty());
  EXPECT_EQ(out_.str(), "");
}

}  // namespace
}  // namespace qorin::core
