// The installer commands end to end: the built console program with the
// fake outside tool standing in for winget, npm, reg, code and the others.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

#include "base/strings.h"
#include "core/flutter.h"
#include "core/vscode.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/process.h"
#include "support/testutil.h"
#include "support/user_path.h"

namespace qorin::core {
namespace {

using qorin::testing::FakeTools;
using qorin::testing::npmInstallCalls;
using qorin::testing::TempDir;

class InstallerE2E : public ::testing::Test {
 protected:
  // The console program with PATH = tools, and home, configuration and
  // program folders inside the temporary folder.
  platform::ExitStatus qorin(const std::vector<std::string>& args, const std::string& dir = "") {
    const std::map<std::string, std::string> overrides{
        {"PATH", tools_.pathValue()},      {"HOME", tmp_.path()},
        {"USERPROFILE", tmp_.path()},      {"XDG_CONFIG_HOME", tmp_.file("config")},
        {"APPDATA", tmp_.file("config")},  {"LOCALAPPDATA", tmp_.file("local")},
        {"PROGRAMFILES", tmp_.file("pf")}, {"CLAUDE_CODE_GIT_BASH_PATH", gitBash_},
    };
    std::vector<std::string> env;
    for (const auto& e : platform::environment()) {
      const std::string name = asciiLower(e.substr(0, e.find('=')));
      if (name == "qorin_assume_yes" || name == "https_proxy") continue;
      bool replaced = false;
      for (const auto& [k, v] : overrides) replaced = replaced || asciiLower(k) == name;
      if (!replaced) env.push_back(e);
    }
    for (const auto& [k, v] : overrides) env.push_back(k + "=" + v);
    platform::Command cmd;
    cmd.program = qorin::testing::qorinExe();
    cmd.args = args;
    cmd.dir = dir;
    cmd.env = env;
    cmd.in = platform::InMode::Null;
    cmd.out = platform::OutMode::Capture;
    cmd.err = platform::OutMode::Capture;
    auto res = platform::run(cmd);
    EXPECT_TRUE(res) << (res ? "" : res.error().message());
    return res ? *res : platform::ExitStatus{99, "", ""};
  }

  // Git Bash is present unless a test clears this; Claude Code on Windows
  // needs it.
  InstallerE2E() { qorin::testing::writeText(tmp_.file("bash.exe"), ""); }

  TempDir tmp_;
  FakeTools tools_;
  std::string gitBash_ = tmp_.file("bash.exe");
};

TEST_F(InstallerE2E, OverrideReachesWingetAsOneArgument) {
  tools_.install("winget");
  tools_.script("winget", {{{"stdout", "Found Visual Studio BuildTools\n"}}});
  auto res = qorin({"install", "vs-buildtools", "--yes"});
  EXPECT_EQ(res.code, 0u) << res.errOutput;
  auto calls = tools_.calls("winget");
  ASSERT_EQ(calls.size(), 1u);
  const std::vector<std::string> args = calls[0]["args"];
  ASSERT_EQ(args.size(), 8u);
  EXPECT_EQ(args[7],
            "--quiet --wait --norestart --add Microsoft.VisualStudio.Workload.VCTools "
            "--includeRecommended");
  EXPECT_TRUE(
      res.output.ends_with("已通过 --yes 确认。\nFound Visual Studio BuildTools\n安装完成。\n"))
      << res.output;
}

TEST_F(InstallerE2E, NPMRetryReadsTheSecondAnswerFromTheSameInput) {
  tools_.install("npm");
  tools_.install("codex");
  // npm is first asked whether it knows the install-scripts option (this one
  // says nothing of it), then installs: the mirror fails, the retry succeeds.
  tools_.script("npm", {{{"exit", 0}}, {{"exit", 1}}, {{"exit", 0}}});
  platform::Command cmd;
  // Answers on standard input: the first prompt must not swallow the second line.
  auto res = [&] {
    std::vector<std::string> env;
    for (const auto& e : platform::environment()) {
      const std::string name = asciiLower(e.substr(0, e.find('=')));
      if (name != "path" && name != "qorin_assume_yes" && name != "home" && name != "userprofile" &&
          name != "xdg_config_home" && name != "appdata") {
        env.push_back(e);
      }
    }
    env.push_back("PATH=" + tools_.pathValue());
    env.push_back("HOME=" + tmp_.path());
    env.push_back("USERPROFILE=" + tmp_.path());
    env.push_back("XDG_CONFIG_HOME=" + tmp_.file("config"));
    env.push_back("APPDATA=" + tmp_.file("config"));
    cmd.program = qorin::testing::qorinExe();
    cmd.args = {"install", "codex"};
    cmd.env = env;
    cmd.in = platform::InMode::Data;
    cmd.inData = "yes\nyes\n";
    cmd.out = platform::OutMode::Capture;
    cmd.err = platform::OutMode::Capture;
    return platform::run(cmd);
  }();
  ASSERT_TRUE(res);
  EXPECT_EQ(res->code, 0u) << res->output << res->errOutput;
  EXPECT_EQ(tools_.calls("npm").size(), 3u);
  EXPECT_NE(res->output.find("[详情] 国内源失败原因：命令执行失败：exit status 1\n"),
            std::string::npos);
}

TEST_F(InstallerE2E, DoctorReport) {
  tools_.install("git");
  tools_.script("git", {{{"stdout", "git version 2.45.1\n"}}});
  tools_.install("node");
  tools_.script("node", {{{"stderr", "boom\n"}, {"exit", 1}}});
  auto res = qorin({"doctor"});
  EXPECT_EQ(res.code, 0u) << res.errOutput;
  const std::string gitPath = platform::joinPath(tools_.dir(), "git") +
#ifdef _WIN32
                              ".exe";
#else
                              "";
#endif
  EXPECT_TRUE(
      res.output.starts_with("Quillmoor v2\n系统：windows/amd64\n[进度] 环境诊断 0/6 (0%)\n"));
  EXPECT_NE(res.output.find("[正常] Git          git version 2.45.1 [" + gitPath + "]\n"),
            std::string::npos)
      << res.output;
  EXPECT_NE(res.output.find(
                "[异常] Node.js      boom\n[进度] 环境诊断 2/6 (33%)\n[缺失] npm          (npm)\n"),
            std::string::npos)
      << res.output;
  EXPECT_TRUE(res.output.ends_with("代理：未检测到 HTTPS_PROXY\n"));
}

// Ctrl+C at the console ends qorin; the installer it waits for and the
// programs that installer started must end with it, not run on unseen.
TEST_F(InstallerE2E, InterruptedInstallEndsTheInstallerAndItsChildren) {
  tools_.install("npm");
  tools_.install("npm-helper");
  tools_.script("npm", {{{"spawn", "npm-helper"}, {"sleep_ms", 600000}}});
  tools_.script("npm-helper", {{{"sleep_ms", 600000}}});
  platform::Command cmd;
  cmd.program = qorin::testing::qorinExe();
  cmd.args = {"install", "codex", "--yes"};
  cmd.env.emplace();
  for (const auto& e : platform::environment()) {
    const std::string name = asciiLower(e.substr(0, e.find('=')));
    if (name != "path" && name != "appdata" && name != "xdg_config_home") cmd.env->push_back(e);
  }
  cmd.env->push_back("PATH=" + tools_.pathValue());
  cmd.env->push_back("APPDATA=" + tmp_.file("config"));
  cmd.env->push_back("XDG_CONFIG_HOME=" + tmp_.file("config"));
  cmd.in = platform::InMode::Null;
  cmd.out = platform::OutMode::Null;
  cmd.err = platform::OutMode::Null;
  auto console = platform::start(cmd, {}, {});
  ASSERT_TRUE(console) << console.error().message();
  auto npm = tools_.pids("npm");
  auto helper = tools_.pids("npm-helper");
  ASSERT_TRUE(npm && helper);
  const long qorinPid = npm->second;
#ifdef _WIN32
  // The console's Ctrl+C ends the program through its default handler.
  HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(qorinPid));
  ASSERT_NE(h, nullptr);
  TerminateProcess(h, STATUS_CONTROL_C_EXIT);
  CloseHandle(h);
#else
  ::kill(static_cast<pid_t>(qorinPid), SIGINT);
#endif
  auto code = console->wait();
  ASSERT_TRUE(code);
#ifndef _WIN32
  EXPECT_EQ(*code, 128u + SIGINT) << "qorin ends as an interrupted program does";
#endif
  EXPECT_TRUE(qorin::testing::eventually([&] {
    return !qorin::testing::processRunning(npm->first) &&
           !qorin::testing::processRunning(helper->first);
  })) << "the installer or its child runs on";
}

#ifdef _WIN32
using qorin::testing::SavedUserPath;

TEST_F(InstallerE2E, PresetBaseFindsNPMThatTheNodeInstallerPutOnTheRegistryPath) {
  SavedUserPath guard;
  FakeTools later;  // where the "Node.js installer" puts npm: not on our PATH
  later.install("npm", ".cmd");
  later.install("code", ".cmd");
  // npm puts the agent's command beside itself, as its global install does.
  later.script("npm-impl",
               nlohmann::json::array({{{"write_file",
                                        {{"path", platform::joinPath(later.dir(), "claude.cmd")},
                                         {"content", "@echo 2.1.0\r\n"}}}}}));
  tools_.install("winget");
  tools_.script("winget",
                {{{"stdout", "Successfully installed\n"}, {"reg_add_user_path", later.dir()}}});
  auto res = qorin({"preset", "base", "--yes"});
  EXPECT_EQ(res.code, 0u) << res.output << res.errOutput;
  EXPECT_NE(
      res.output.find(
          "[进度] 基础 AI 编程环境 2/3 (66%) 正在安装 Claude Code\n"
          "将执行：npm install -g @anthropic-ai/claude-code --registry https://registry.npmmirror.com\n"),
      std::string::npos)
      << res.output;
  EXPECT_NE(res.output.find("[进度] 基础 AI 编程环境 3/3 (100%) VS Code 已就绪，跳过\n"),
            std::string::npos);
  EXPECT_TRUE(res.output.ends_with(
      "[进度] 基础 AI 编程环境 全部就绪（新装组件建议重启本工具让环境变量生效）\n"));
  auto npm = npmInstallCalls(later.calls("npm-impl"));
  ASSERT_EQ(npm.size(), 1u);
  EXPECT_EQ(npm[0]["args"][4], "https://registry.npmmirror.com");
}

#ifdef _WIN32
TEST_F(InstallerE2E, ClaudeBringsGitForWindowsOnlyWhereItIsMissing) {
  gitBash_.clear();
  tools_.install("winget");
  tools_.install("npm");
  tools_.install("claude");
  auto res = qorin({"install", "claude", "--yes"});
  EXPECT_EQ(res.code, 0u) << res.output << res.errOutput;
  auto winget = tools_.calls("winget");
  ASSERT_EQ(winget.size(), 1u);
  EXPECT_EQ(winget[0]["args"],
            nlohmann::json::array({"install", "--id", "Git.Git", "--exact",
                                   "--accept-package-agreements", "--accept-source-agreements"}));
  EXPECT_EQ(npmInstallCalls(tools_.calls("npm")).size(), 1u);
  const size_t gitAt = res.output.find("将执行：winget install --id Git.Git");
  const size_t npmAt = res.output.find("将执行：npm install -g @anthropic-ai/claude-code");
  ASSERT_NE(gitAt, std::string::npos) << res.output;
  ASSERT_NE(npmAt, std::string::npos) << res.output;
  EXPECT_LT(gitAt, npmAt);
  EXPECT_TRUE(res.output.starts_with(
      "[提示] Claude Code 需要 Git for Windows（Git Bash）才能运行，未检测到，先安装 Git。\n"))
      << res.output;

  // git.exe on PATH in Git's cmd folder, bash.exe in its bin folder.
  TempDir git;
  qorin::testing::writeText(git.file("cmd\\git.exe"), "");
  qorin::testing::writeText(git.file("bin\\bash.exe"), "");
  auto withGit = [&] {
    platform::Command cmd;
    cmd.program = qorin::testing::qorinExe();
    cmd.args = {"install", "claude", "--yes"};
    for (const auto& e : platform::environment()) {
      const std::string name = asciiLower(e.substr(0, e.find('=')));
      if (name != "path" && name != "claude_code_git_bash_path" && name != "programfiles" &&
          name != "localappdata" && name != "home" && name != "userprofile" && name != "appdata" &&
          name != "qorin_assume_yes") {
        cmd.env = cmd.env.value_or(std::vector<std::string>{});
        cmd.env->push_back(e);
      }
    }
    cmd.env->push_back("PATH=" + tools_.pathValue() + ";" + git.file("cmd"));
    cmd.env->push_back("PROGRAMFILES=" + tmp_.file("pf"));
    cmd.env->push_back("LOCALAPPDATA=" + tmp_.file("local"));
    cmd.env->push_back("HOME=" + tmp_.path());
    cmd.env->push_back("USERPROFILE=" + tmp_.path());
    cmd.env->push_back("APPDATA=" + tmp_.file("config"));
    cmd.in = platform::InMode::Null;
    cmd.out = platform::OutMode::Capture;
    cmd.err = platform::OutMode::Capture;
    return platform::run(cmd);
  }();
  ASSERT_TRUE(withGit.has_value()) << withGit.error().message();
  EXPECT_EQ(withGit->code, 0u) << withGit->output << withGit->errOutput;
  EXPECT_EQ(tools_.calls("winget").size(), 1u) << "no second winget call";
  EXPECT_TRUE(withGit->output.starts_with("将执行：npm install -g @anthropic-ai/claude-code"))
      << withGit->output;
  EXPECT_EQ(withGit->output.find("[提示]"), std::string::npos) << withGit->output;
}
#endif

TEST_F(InstallerE2E, WingetAlreadyInstalledCodeLetsThePresetGoOn) {
  for (const char* t : {"npm", "claude", "code", "winget"}) tools_.install(t);
  tools_.script("winget", {{{"stdout", "already installed\n"}, {"exit", 2316632107LL}}});
  auto res = qorin({"preset", "weapp", "--yes"});
  EXPECT_EQ(res.code, 0u) << res.output << res.errOutput;
  EXPECT_NE(res.output.find("already installed\n"
                            "[提示] 微信开发者工具 已安装过，继续。\n"
                            "[进度] 微信小程序环境 3/4 (75%) Claude Code 已就绪，跳过\n"),
            std::string::npos)
      << res.output;

  tools_.script("winget", {{{"exit", 2316632108LL}}});
  res = qorin({"install", "wechat-devtools", "--yes"});
  EXPECT_EQ(res.code, 1u);
  EXPECT_EQ(res.errOutput,
            "错误： 微信开发者工具 安装未成功，可稍后重试：命令执行失败：exit status 0x8a15002c\n");
}

// Through the real registry: what was there comes back unchanged, with the
// one new entry after it, whatever the characters and the value's type.
TEST_F(InstallerE2E, UserPathKeepsEveryEntryThroughTheRegistry) {
  SavedUserPath guard;
  const std::string folder = "C:\\qorin-flutter\\bin";
  const std::wstring wfolder = L"C:\\qorin-flutter\\bin";
  struct Case {
    std::optional<std::wstring> before;
    DWORD type;
    std::wstring after;
    DWORD afterType;
  } cases[] = {
      {L"D:\\\u5b66\u4e60\\bin;C:\\\u76ee\u5f55\\\U0001F600 ;%USERPROFILE%\\tools", REG_EXPAND_SZ,
       L"D:\\\u5b66\u4e60\\bin;C:\\\u76ee\u5f55\\\U0001F600 ;%USERPROFILE%\\tools;" + wfolder,
       REG_EXPAND_SZ},
      {L"C:\\qorin-a;%USERPROFILE%\\qorin-b", REG_SZ,
       L"C:\\qorin-a;%USERPROFILE%\\qorin-b;" + wfolder, REG_EXPAND_SZ},
      {std::nullopt, REG_SZ, wfolder, REG_SZ},
  };
  Host host;
  for (const auto& c : cases) {
    if (c.before) {
      SavedUserPath::set(*c.before, c.type);
    } else {
      SavedUserPath::remove();
    }
    StringWriter out;
    auto s = addWindowsUserPath(host, folder, out);
    ASSERT_TRUE(s) << s.error().message();
    EXPECT_EQ(out.str(), "[提示] 已把 Flutter 加入 PATH；重启本工具后 flutter 命令即可使用。\n");
    DWORD type = 0;
    EXPECT_EQ(SavedUserPath::read(type).value_or(L"(none)"), c.after);
    EXPECT_EQ(type, c.afterType);

    StringWriter again;
    ASSERT_TRUE(addWindowsUserPath(host, "c:\\QORIN-FLUTTER\\bin\\", again));
    EXPECT_EQ(again.str(), "");
    EXPECT_EQ(SavedUserPath::read(type).value_or(L"(none)"), c.after);
  }

  // The Flutter folder written unexpanded counts as there.
  const std::wstring unexpanded = L"C:\\x;%LocalAppData%\\flutter\\bin";
  SavedUserPath::set(unexpanded, REG_EXPAND_SZ);
  StringWriter quiet;
  ASSERT_TRUE(
      addWindowsUserPath(host, platform::getEnvOr("LOCALAPPDATA") + "\\flutter\\bin", quiet));
  EXPECT_EQ(quiet.str(), "");
  DWORD type = 0;
  EXPECT_EQ(SavedUserPath::read(type).value_or(L""), unexpanded);
}

// Wine's cmd expands "%" once more than Windows does, so arguments holding
// "%" are checked one run at a time and only for "nothing else ran"; the exact
// command line Windows needs is proven by the platform layer's unit tests.
TEST_F(InstallerE2E, CmdLauncherGetsFileNamesLiterallyAndRunsNothingElse) {
  const std::string code = tools_.install("code", ".cmd");
  const std::string work = tmp_.file("work");
  ASSERT_TRUE(platform::mkdirAll(work));
  Host host;
  auto launch = [&](const std::vector<std::string>& args) {
    auto cmd = runVSCode(code, args);
    cmd.dir = work;
    auto res = host.run(cmd);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->code, 0u);
  };
  const std::vector<std::string> literal{"C:\\d\\a&b.md",
                                         "C:\\d\\(x)^!.md",
                                         "a&mkdir pwned1&.md",
                                         "x\" & mkdir pwned2 & \"",
                                         "^&mkdir pwned3",
                                         "C:\\trailing\\",
                                         "!OS!"};
  launch(literal);
  auto calls = tools_.calls("code-impl");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["args"].get<std::vector<std::string>>(), literal);

  const char* percent[] = {"C:\\d\\100%.md", "%OS%&mkdir pwned4&%.md", "%cd%&mkdir pwned5",
                           "50%&mkdir pwned6"};
  for (const char* p : percent) launch({p});
  EXPECT_EQ(tools_.calls("code-impl").size(), 1u + std::size(percent));
  for (const char* p : {"pwned1", "pwned2", "pwned3", "pwned4", "pwned5", "pwned6"}) {
    EXPECT_FALSE(qorin::testing::exists(platform::joinPath(work, p))) << p;
  }
}

TEST_F(InstallerE2E, DocsOpensOddlyNamedDocumentsThroughTheCmdLauncher) {
  tools_.install("code", ".cmd");
  auto waitForCalls = [&](size_t n) {
    std::vector<nlohmann::json> calls;
    for (int i = 0; i < 100 && calls.size() < n; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      calls = tools_.calls("code-impl");
    }
    return calls;
  };
  const std::string project = tmp_.file("proj");
  for (const char* f : {"a&mkdir pwned&.md", "(x)^!.md", "docs\\b.md", "notes.txt"}) {
    qorin::testing::writeText(platform::joinPath(project, f), "# x\n");
  }
  auto res = qorin({"docs", project});
  EXPECT_EQ(res.code, 0u) << res.errOutput;
  EXPECT_EQ(res.output, "[提示] 已用 VS Code 打开 3 个需求文档。\n");
  auto calls = waitForCalls(1);
  ASSERT_EQ(calls.size(), 1u);
  const std::vector<std::string> want{platform::joinPath(project, "(x)^!.md"),
                                      platform::joinPath(project, "a&mkdir pwned&.md"),
                                      platform::joinPath({project, "docs", "b.md"})};
  EXPECT_EQ(calls[0]["args"].get<std::vector<std::string>>(), want);
  EXPECT_EQ(calls[0]["cwd"], project);

  const std::string percent = tmp_.file("percent");
  qorin::testing::writeText(platform::joinPath(percent, "100%&mkdir pwned%.md"), "# x\n");
  res = qorin({"docs", percent});
  EXPECT_EQ(res.code, 0u) << res.errOutput;
  EXPECT_EQ(waitForCalls(2).size(), 2u);
  for (const auto& dir : {project, percent}) {
    EXPECT_FALSE(qorin::testing::exists(platform::joinPath(dir, "pwned"))) << dir;
  }
}
#endif

}  // namespace
}  // namespace qorin::core
