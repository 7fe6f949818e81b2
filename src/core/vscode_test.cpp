#include <gtest/gtest.h>

#include "core/vscode.h"
#include "support/installer_test_host.h"
#include "platform/fs.h"
#include "platform/fs_fault.h"
#include "platform/process.h"

namespace qorin::core {
namespace {

using testhost::InstallerTest;
using testhost::Reply;

class VSCodeTest : public InstallerTest {
 protected:
  std::string argvPath() const { return platform::joinPath({tmp_.path(), ".vscode", "argv.json"}); }
  testhost::Output out_;
};

TEST_F(VSCodeTest, LauncherLookupOrder) {
  auto none = findVSCode(host_);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "未找到 VS Code");

  const std::string machine =
      platform::joinPath({tmp_.file("pf"), "Microsoft VS Code", "bin", "code.cmd"});
  const std::string user =
      platform::joinPath({tmp_.file("local"), "Programs", "Microsoft VS Code", "bin", "code.cmd"});
  qorin::testing::writeText(machine, "");
  EXPECT_EQ(findVSCode(host_).value_or(""), machine);
  qorin::testing::writeText(user, "");
  EXPECT_EQ(findVSCode(host_).value_or(""), user);
  host_.tool("code");
  EXPECT_EQ(findVSCode(host_).value_or(""), "/fake/bin/code");
}

TEST_F(VSCodeTest, LauncherIsNeverTakenFromTheCurrentFolder) {
  env_.set("LOCALAPPDATA", "");
  env_.set("ProgramFiles", std::nullopt);
  EXPECT_FALSE(findVSCode(host_));
}

TEST_F(VSCodeTest, CmdLauncherRunsThroughTheInterpreterWithEveryArgumentSafe) {
  auto cmd = runVSCode("C:\\VS Code\\bin\\CODE.CMD",
                       {"C:\\d\\a&b.md", "C:\\d\\100%.md", "C:\\d\\(x)^!.md"});
  EXPECT_TRUE(platform::isCmdScript(cmd.program));
  auto line = platform::cmdScriptCommandLine(cmd.program, cmd.args);
  ASSERT_TRUE(line);
  EXPECT_EQ(*line,
            "/d /v:off /s /c \"\"C:\\VS Code\\bin\\CODE.CMD\" \"C:\\d\\a&b.md\" "
            "\"C:\\d\\100%%cd:~,%.md\" "
            "\"C:\\d\\(x)^!.md\"\"");
  EXPECT_EQ(cmd.out, platform::OutMode::Null);
  EXPECT_EQ(cmd.err, platform::OutMode::Null);
  EXPECT_EQ(cmd.in, platform::InMode::Null);
  EXPECT_FALSE(platform::isCmdScript(runVSCode("C:\\code.cmd\\Code.exe", {}).program));
}

TEST_F(VSCodeTest, LocaleFileCases) {
  struct Case {
    std::optional<std::string> before;
    std::string after;
  } cases[] = {
      {std::nullopt, "{\n\t\"locale\": \"zh-cn\"\n}\n"},
      {"", "{\n\t\"locale\": \"zh-cn\"\n}\n"},
      {"no braces here", "{\n\t\"locale\": \"zh-cn\"\n}\n"},
      {"{\n\t\"locale\": \"en\"\n}\n", "{\n\t\"locale\": \"en\"\n}\n"},
      {"// \"locale\" is chosen later\n{}\n", "// \"locale\" is chosen later\n{}\n"},
      {"/* { comment */\n{\n\t\"enable-crash-reporter\": true\n}\n",
       "/* {\n\t\"locale\": \"zh-cn\", comment */\n{\n\t\"enable-crash-reporter\": true\n}\n"},
      {"{}", "{\n\t\"locale\": \"zh-cn\",}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before.value_or("<none>"));
    (void)platform::removeFile(argvPath());
    if (c.before) qorin::testing::writeText(argvPath(), *c.before);
    ASSERT_TRUE(setVSCodeLocale("zh-cn"));
    EXPECT_EQ(qorin::testing::readText(argvPath()), c.after);
  }
}

// argv.json is replaced whole or not at all: whichever step of writing the
// new version fails, VS Code still finds the user's file as it was, and no
// temporary file stays behind.
TEST_F(VSCodeTest, FailedLocaleWriteKeepsTheOldFileWhole) {
  using platform::fsfault::Op;
  const std::string mine = "{\n\t\"enable-crash-reporter\": false\n}\n";
  struct Step {
    const char* name;
    Op op;
  } steps[] = {{"create", Op::Create},
               {"write", Op::Write},
               {"flush", Op::Sync},
               {"close", Op::Close},
               {"rename", Op::Rename}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    qorin::testing::writeText(argvPath(), mine);
    {
      platform::fsfault::Scope full(step.op, Error("磁盘已满"), 0, -1);
      EXPECT_FALSE(setVSCodeLocale("zh-cn"));
    }
    EXPECT_EQ(qorin::testing::readText(argvPath()), mine);
    auto entries = platform::readDir(platform::dirName(argvPath()));
    ASSERT_TRUE(entries);
    for (const auto& e : *entries) EXPECT_EQ(e.name, "argv.json");
  }
}

// A file that is there but cannot be read (locked by VS Code, denied) is the
// user's all the same: it is reported, never replaced by a new one.
TEST_F(VSCodeTest, LocaleFileThatCannotBeReadIsLeftAlone) {
  const std::string mine = "{\n\t\"enable-crash-reporter\": false\n}\n";
  qorin::testing::writeText(argvPath(), mine);
  {
    platform::fsfault::Scope locked(platform::fsfault::Op::Read,
                                    Error("另一个程序正在使用此文件", ErrorKind::Permission));
    auto st = setVSCodeLocale("zh-cn");
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().kind(), ErrorKind::Permission);
  }
  EXPECT_EQ(qorin::testing::readText(argvPath()), mine);

  host_.tool("code");
  host_.reply("code", {Reply{}});
  {
    platform::fsfault::Scope locked(platform::fsfault::Op::Read, Error("拒绝访问"), 0, -1);
    setupVSCodeChinese(host_, out_);
  }
  EXPECT_EQ(out_.str(), "[提示] 已安装中文语言包；首次启动 VS Code 时按提示切换中文即可。\n");
  EXPECT_EQ(qorin::testing::readText(argvPath()), mine);
}

TEST_F(VSCodeTest, ChineseSetupReportsOneLine) {
  setupVSCodeChinese(host_, out_);
  EXPECT_EQ(out_.str(), "");

  host_.tool("code");
  host_.reply("code", {Reply{.code = 1}});
  setupVSCodeChinese(host_, out_);
  EXPECT_EQ(out_.str(), "[提示] 中文语言包安装未成功，可稍后在 VS Code 扩展市场手动安装。\n");
  EXPECT_FALSE(qorin::testing::exists(argvPath()));

  out_.clear();
  host_.reply("code", {Reply{}});
  qorin::testing::writeText(argvPath(), "{\n\t\"locale\": \"en\"\n}\n");
  setupVSCodeChinese(host_, out_);
  EXPECT_EQ(out_.str(), "[提示] 已为 VS Code 安装中文语言包并设为中文界面。\n");

  out_.clear();
  env_.set("HOME", std::nullopt);
  env_.set("USERPROFILE", std::nullopt);
  setupVSCodeChinese(host_, out_);
  EXPECT_EQ(out_.str(), "[提示] 已安装中文语言包；首次启动 VS Code 时按提示切换中文即可。\n");
}

}  // namespace
}  // namespace qorin::core
