/*
 * Pins down the exact text handed to child processes: command lines for ordinary programs, command
 * lines for cmd.exe scripts, environment lists and exit status wording. The two kinds of command
 * line are escaped by different rules, so the same argument can look different in each. The tests
 * compare strings and start no process.
 */
#include <gtest/gtest.h>

#include "platform/process.h"

namespace qorin::platform {
namespace {

TEST(WindowsQuoting, ArgumentsArriveUnchanged) {
  // Backslashes are doubled just where a quote follows, the closing one included. Two backslashes
  // and a quote become 2 * 2 + 1 = 5 backslashes and the quote, while a path without spaces keeps
  // its last backslash single, as it gets no quotes.
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\dir with space\\", "\"C:\\dir with space\\\\\""},
      {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
      {"C:\\no\\space\\", "C:\\no\\space\\"},
      {"中文 路径", "\"中文 路径\""},
  };
  for (const auto& c : cases) EXPECT_EQ(quoteWindowsArg(c.in), c.want) << c.in;
  EXPECT_EQ(windowsCommandLine("C:\\Program Files\\x.exe", {"a b", "c"}),
            "\"C:\\Program Files\\x.exe\" \"a b\" c");
}

TEST(CmdScript, EveryArgumentIsQuotedAndPercentCannotExpand) {
  auto line = cmdScriptCommandLine(
      "C:\\Users\\u\\AppData\\npm\\code.cmd",
      {"C:\\docs\\a&b.md", "100%.md", "(x)^!.md", "%PATH%", "say \"hi\"", "tail\\"});
  ASSERT_TRUE(line) << line.error().message();
  // Here an inner quote is doubled instead of backslashed, and each "%" carries its own empty
  // substring reference, so %PATH% stays text. The outermost pair of quotes is the one that /s
  // makes cmd drop.
  EXPECT_EQ(
      *line,
      "/d /v:off /s /c \"\"C:\\Users\\u\\AppData\\npm\\code.cmd\" \"C:\\docs\\a&b.md\" "
      "\"100%%cd:~,%.md\" \"(x)^!.md\" \"%%cd:~,%PATH%%cd:~,%\" \"say \"\"hi\"\"\" \"tail\\\\\"\"");
}

TEST(CmdScript, LineBreaksAreRefused) {
  EXPECT_FALSE(cmdScriptCommandLine("x.cmd", {"a\nb"}));
  EXPECT_FALSE(cmdScriptCommandLine("x.cmd", {"a\rb"}));
  // The script path passes through the same escaping as the arguments and is refused alike.
  EXPECT_FALSE(cmdScriptCommandLine("x\n.cmd", {}));
}

TEST(CmdScript, PausingLineWaitsOnlyAfterAFailure) {
  auto line = cmdScriptCommandLinePausing("C:\\npm\\claude.cmd", {"--x", "100%"},
                                          "claude 出错了。按任意键关闭……");
  ASSERT_TRUE(line) << line.error().message();
  // "errorlevel N" means N or higher, so the two conditions together hold for 0 alone. Code 1
  // fails the first and -1 the second; both go on to the pause.
  EXPECT_EQ(*line,
            "/d /v:off /s /c \"\"C:\\npm\\claude.cmd\" \"--x\" \"100%%cd:~,%\" & (if not "
            "errorlevel 1 if errorlevel 0 "
            "exit) & echo. & echo claude 出错了。按任意键关闭…… & pause >nul\"");
  // The prompt is echoed without quotes, so one special character or line break is enough to
  // refuse it.
  for (const char* prompt : {"a & b", "a|b", "a>b", "(x)", "100%", "a!b", "a^b", "\"q\"", "a\nb"}) {
    EXPECT_FALSE(cmdScriptCommandLinePausing("x.cmd", {}, prompt)) << prompt;
  }
  EXPECT_FALSE(cmdScriptCommandLinePausing("x.cmd", {"a\nb"}, "ok"));
}

TEST(CmdScript, RecognisedByExtensionInAnyCase) {
  EXPECT_TRUE(isCmdScript("C:\\x\\code.cmd"));
  EXPECT_TRUE(isCmdScript("C:\\x\\CODE.CMD"));
  EXPECT_TRUE(isCmdScript("run.Bat"));
  // The extension of a folder does not count, just that of the last path element.
  EXPECT_FALSE(isCmdScript("C:\\x.cmd\\code"));
  EXPECT_FALSE(isCmdScript("code.exe"));
}

TEST(ChildEnvironment, CmdScriptsNeverSearchTheCurrentFolder) {
  using V = std::vector<std::string>;
  // Names match whole and in any letter case. A value that contains the name stays, as does a
  // longer name, and "=C:" counts as a name of its own.
  struct Case {
    V in, want;
  } cases[] = {
      {{}, {"NoDefaultCurrentDirectoryInExePath=1"}},
      {{"PATH=C:\\a", "=C:=C:\\proj", "nodefaultcurrentdirectoryinexepath=0",
        "X=NoDefaultCurrentDirectoryInExePath=0"},
       {"PATH=C:\\a", "=C:=C:\\proj", "X=NoDefaultCurrentDirectoryInExePath=0",
        "NoDefaultCurrentDirectoryInExePath=1"}},
      {{"NODEFAULTCURRENTDIRECTORYINEXEPATH=", "NoDefaultCurrentDirectoryInExePathX=1"},
       {"NoDefaultCurrentDirectoryInExePathX=1", "NoDefaultCurrentDirectoryInExePath=1"}},
  };
  // The first environment is empty, so the message shows the size and not an entry.
  for (const auto& c : cases) EXPECT_EQ(cmdScriptEnvironment(c.in), c.want) << c.in.size();
}

// An entry set for a child replaces every earlier one of its name, in any
// letter case: Windows would read the first of two.
TEST(ChildEnvironment, SetEntriesReplaceEarlierOnesOfTheirName) {
  using V = std::vector<std::string>;
  const std::string bash = "CLAUDE_CODE_GIT_BASH_PATH=C:\\Program Files\\Git\\bin\\bash.exe";
  // The new entry goes to the end, after all spellings of its name are removed. "B=" is kept as a
  // variable with an empty value.
  struct Case {
    V env, entries, want;
  } cases[] = {
      {{"A=1", "CLAUDE_CODE_GIT_BASH_PATH=D:\\gone\\bash.exe", "B=2"},
       {bash},
       {"A=1", "B=2", bash}},
      {{"claude_code_git_bash_path=x", "Claude_Code_Git_Bash_Path=y"}, {bash}, {bash}},
      {{"CLAUDE_CODE_GIT_BASH_PATHX=1", "XCLAUDE_CODE_GIT_BASH_PATH=2"},
       {bash},
       {"CLAUDE_CODE_GIT_BASH_PATHX=1", "XCLAUDE_CODE_GIT_BASH_PATH=2", bash}},
      {{"A=1"}, {}, {"A=1"}},
      {{"=C:=C:\\x", "A=1"}, {"A=2", "B="}, {"=C:=C:\\x", "A=2", "B="}},
  };
  for (const auto& c : cases) EXPECT_EQ(withEntries(c.env, c.entries), c.want) << c.env[0];
}

TEST(ChildEnvironment, RelativePathEntriesAreDropped) {
  using V = std::vector<std::string>;
  // An empty element between colons means the current folder on POSIX, so it goes along with "."
  // and "bin". The name must be exactly "PATH"; a bare "PATH" without "=" is left as it is.
  struct Case {
    V in, want;
  } cases[] = {
      {{"PATH=/usr/bin::/bin:.:bin:./x:/opt/a b", "HOME=/h"},
       {"PATH=/usr/bin:/bin:/opt/a b", "HOME=/h"}},
      {{"PATH=:/usr/bin:"}, {"PATH=/usr/bin"}},
      {{"PATH="}, {"PATH="}},
      {{"PATH", "path=.:x", "MYPATH=.:/a"}, {"PATH", "path=.:x", "MYPATH=.:/a"}},
  };
  for (const auto& c : cases) EXPECT_EQ(withoutRelativePathEntries(c.in), c.want) << c.in[0];
}

TEST(ExitStatusText, DecimalBelow65536ElseHex) {
  EXPECT_EQ(exitStatusText(1), "exit status 1");
  EXPECT_EQ(exitStatusText(65535), "exit status 65535");
  // 65536 is the first value written in hexadecimal.
  EXPECT_EQ(exitStatusText(65536), "exit status 0x10000");
  EXPECT_EQ(exitStatusText(2316632107u), "exit status 0x8a15002b");
}

}  // namespace
}  // namespace qorin::platform
