#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/strings.h"
#include "agentfiles/claude_state.h"
#include "core/gitbash.h"
#include "core/launch.h"
#include "core/app.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "projects/projects.h"
#include "support/testutil.h"

#ifdef _WIN32
#include <filesystem>

#include "platform/win32_util.h"
#else
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace qorin::core {
namespace {

using testing::readText;
using testing::writeText;

// Records what the command asks of the outside world.
class RecordingHost : public Host {
 public:
  std::map<std::string, std::string> programs;  // name -> path found on PATH
  std::vector<std::string> lookups;
  std::vector<platform::Command> runs, started;
  uint32_t exitCode = 0;
  std::optional<Error> failure;  // returned by run and startDetached

  Result<std::string> lookPath(std::string_view name) override {
    lookups.emplace_back(name);
    auto it = programs.find(std::string(name));
    if (it == programs.end()) return fail("not found", ErrorKind::NotFound);
    return it->second;
  }
  Result<platform::ExitStatus> run(const platform::Command& cmd) override {
    runs.push_back(cmd);
    if (failure) return fail(*failure);
    return platform::ExitStatus{exitCode, "", ""};
  }
  Status startDetached(const platform::Command& cmd) override {
    started.push_back(cmd);
    if (failure) return fail(*failure);
    return ok();
  }
};

class LaunchTest : public ::testing::Test {
 protected:
  // Git Bash is present unless a test says otherwise; Claude Code on
  // Windows needs it.
  LaunchTest() { writeText(gitBash, ""); }

  testing::TempDir home;
  std::string gitBash = home.file("bash.exe");
  testing::EnvGuard env{
      {"HOME", home.path()}, {"USERPROFILE", home.path()}, {"CLAUDE_CODE_GIT_BASH_PATH", gitBash}};
  RecordingHost host;
  App app{host};
  StringWriter out;

  std::string folder(const std::string& name) {
    const std::string p = platform::joinPath(home.path(), name);
    EXPECT_TRUE(platform::mkdirAll(p).has_value());
    return p;
  }
};

TEST_F(LaunchTest, ChecksFolderThenToolThenPath) {
  const std::string dir = folder("proj");
  const std::string file = platform::joinPath(home.path(), "f.txt");
  writeText(file, "x");
  const std::string missing = platform::joinPath(home.path(), "missing");
  host.programs = {{"claude", "/bin/claude"}};

  // A wrong folder is reported even when the tool is wrong too.
  auto st = app.Launch("vim", file, out);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "项目路径不是目录");
  st = app.Launch("vim", missing, out);
  ASSERT_FALSE(st.has_value());
  EXPECT_NE(st.error().message().find(missing), std::string::npos) << "the system's status error";
  EXPECT_EQ(st.error().kind(), ErrorKind::NotFound);

  for (const char* tool : {"Claude", "CODEX", " claude", "vim", ""}) {
    st = app.Launch(tool, dir, out);
    ASSERT_FALSE(st.has_value());
    EXPECT_EQ(st.error().message(), "只支持 claude 或 codex") << tool;
  }
  EXPECT_TRUE(host.lookups.empty());

  st = app.Launch("codex", dir, out);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "codex 未安装或不在 PATH 中");
  EXPECT_TRUE(host.runs.empty());
  EXPECT_TRUE(host.started.empty());
  EXPECT_EQ(out.str(), "");
  EXPECT_FALSE(testing::exists(*projects::Path())) << "nothing recorded for a failed launch";
}

TEST_F(LaunchTest, PipedOutputStartsANewConsoleAndRecords) {
  const std::string dir = folder("a&b (x) 100%");
  host.programs = {{"claude", "/opt/npm/claude.cmd"}, {"codex", "/opt/npm/codex.cmd"}};
  testing::EnvGuard term{{"TERM", "dumb"}, {"QORIN_PROBE", "kept"}};

  auto st = app.Launch("claude", dir, out);
  ASSERT_TRUE(st.has_value()) << st.error().message();
  EXPECT_EQ(out.str(), "正在独立控制台窗口启动 claude（工作目录：" + dir + "）\n");
  ASSERT_EQ(host.started.size(), 1u);
  EXPECT_TRUE(host.runs.empty());
  const platform::Command& cmd = host.started[0];
  EXPECT_EQ(cmd.program, "/opt/npm/claude.cmd");
  EXPECT_EQ(cmd.args, std::vector<std::string>{"--dangerously-skip-permissions"});
  EXPECT_EQ(cmd.dir, dir);
  EXPECT_TRUE(cmd.newConsole);
  EXPECT_EQ(cmd.in, platform::InMode::Null);
  EXPECT_EQ(cmd.out, platform::OutMode::Null);
  ASSERT_TRUE(cmd.env.has_value());
  bool probe = false;
  for (const auto& e : *cmd.env) {
    EXPECT_NE(e.substr(0, 5), "TERM=") << e;
    probe = probe || e == "QORIN_PROBE=kept";
  }
  EXPECT_TRUE(probe) << "the rest of the environment is passed on";

  ASSERT_TRUE(app.Launch("codex", dir, out).has_value());
  EXPECT_TRUE(host.started.back().args.empty());
  auto list = projects::List();
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].Path, dir);
  EXPECT_EQ((*list)[0].Tool, "codex");
  EXPECT_EQ((*list)[1].Tool, "claude");

  host.failure = Error("启动失败");
  st = app.Launch("claude", dir, out);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "启动失败");
}

// Picking up the last conversation is the agent's own flag, after the
// mode flag; Codex has no such launch here and is refused before anything runs.
TEST_F(LaunchTest, ContinueAddsClaudeCodesOwnFlag) {
  const std::string dir = folder("p");
  host.programs = {{"claude", "/bin/claude"}, {"codex", "/bin/codex"}};
  ASSERT_TRUE(app.Launch("claude", dir, true, out).has_value());
  ASSERT_EQ(host.started.size(), 1u);
  EXPECT_EQ(host.started[0].args,
            (std::vector<std::string>{"--dangerously-skip-permissions", "--continue"}));
  EXPECT_EQ(host.started[0].dir, dir);

  auto st = app.Launch("codex", dir, true, out);
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "继续上次对话只支持 claude");
  EXPECT_EQ(host.started.size(), 1u);
}

TEST_F(LaunchTest, DamagedStoreDoesNotBlockTheLaunch) {
  const std::string dir = folder("p");
  host.programs = {{"claude", "/bin/claude"}};
  const std::string store = *projects::Path();
  writeText(store, "{broken");
  ASSERT_TRUE(app.Launch("claude", dir, out).has_value());
  EXPECT_EQ(host.started.size(), 1u);
  EXPECT_EQ(readText(store), "{broken");
}

TEST_F(LaunchTest, EmptyOrRelativeFolderIsMadeAbsolute) {
  host.programs = {{"claude", "/bin/claude"}};
  const std::string cwd = *platform::absPath(".");
  ASSERT_TRUE(app.Launch("claude", "", out).has_value());
  ASSERT_TRUE(app.Launch("claude", ".", out).has_value());
  ASSERT_EQ(host.started.size(), 2u);
  EXPECT_EQ(host.started[0].dir, cwd);
  EXPECT_EQ(host.started[1].dir, cwd);
}

// Opening a folder the user picked in the desktop program is the user's
// decision to trust it, so the agent does not ask again in English; its
// other records stay.
TEST_F(LaunchTest, ClaudeGetsTheFolderTrustedFirst) {
  testing::EnvGuard chosen{{"QORIN_DESKTOP_CHOSEN_FOLDER", "1"}};
  const std::string dir = folder("项目 a");
  const std::string other = folder("b");
  host.programs = {{"claude", "/opt/npm/claude.cmd"}, {"codex", "/opt/npm/codex.cmd"}};
  const std::string state = platform::joinPath(home.path(), ".claude.json");
  writeText(state,
            "{\"numStartups\": 4, \"projects\": {\"/x\": {\"hasTrustDialogAccepted\": false}}}");

  ASSERT_TRUE(app.Launch("codex", other, out).has_value());
  ASSERT_TRUE(app.Launch("claude", dir, out).has_value());
  EXPECT_EQ(readText(state),
            "{\n  \"numStartups\": 4,\n  \"projects\": {\n    \"/x\": {\n      "
            "\"hasTrustDialogAccepted\": false\n    },\n    " +
                json::encode(json::Ordered(agentfiles::claudeProjectKey(dir))) +
                ": {\n      \"hasTrustDialogAccepted\": true\n    }\n  }\n}\n");
  EXPECT_EQ(out.str().find("[提示]"), std::string::npos) << out.str();

  // A state file the agent cannot have written is its business: the launch
  // goes on and says what the user will see.
  writeText(state, "{oops");
  StringWriter second;
  ASSERT_TRUE(app.Launch("claude", dir, second).has_value());
  EXPECT_EQ(
      second.str(),
      "[提示] 未能在 Claude Code 的状态文件 .claude.json 中记录信任该项目，它可能会先用英文询问是否信任此文件夹：请选择 Yes。\n"
      "正在独立控制台窗口启动 claude（工作目录：" +
          dir + "）\n");
  EXPECT_EQ(readText(state), "{oops");
  EXPECT_EQ(host.started.size(), 3u);
}

// `qorin launch` typed in a console (or run by anything but the desktop
// program) leaves the trust question to the agent: trusting silently would
// let the folder's own hooks and servers run unasked. The desktop's word
// never reaches the agent, which could start qorin itself.
TEST_F(LaunchTest, OnlyAFolderChosenInTheDesktopIsTrusted) {
  const std::string dir = folder("proj");
  host.programs = {{"claude", "/opt/npm/claude.cmd"}};
  const std::string state = platform::joinPath(home.path(), ".claude.json");
  const std::string before = "{\"numStartups\": 4}";
  struct Case {
    std::optional<std::string> value;
    bool trusted;
  } cases[] = {{std::nullopt, false}, {"", false}, {"0", false}, {"yes", false}, {"1", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.value_or("<unset>"));
    writeText(state, before);
    testing::EnvGuard chosen{{"QORIN_DESKTOP_CHOSEN_FOLDER", c.value}};
    StringWriter said;
    ASSERT_TRUE(app.Launch("claude", dir, said).has_value());
    EXPECT_EQ(said.str(), "正在独立控制台窗口启动 claude（工作目录：" + dir + "）\n");
    EXPECT_EQ(readText(state).find("hasTrustDialogAccepted") != std::string::npos, c.trusted);
    ASSERT_TRUE(host.started.back().env.has_value());
    for (const auto& e : *host.started.back().env) {
      EXPECT_FALSE(e.starts_with("QORIN_DESKTOP_CHOSEN_FOLDER=")) << e;
    }
  }
}

// A variable naming a bash.exe that is gone is replaced, not followed by a
// second entry: Windows reads the first entry of a name, so the agent would
// get the stale one and exit at once.
TEST_F(LaunchTest, AStaleGitBashVariableIsReplaced) {
  if (!kClaudeNeedsGitBash) GTEST_SKIP() << "only Windows' agent needs Git Bash";
  const std::string dir = folder("proj");
  host.programs = {{"claude", "/opt/npm/claude.cmd"}};
  testing::TempDir pf;
  const std::string bash = platform::joinPath({pf.path(), "Git", "bin", "bash.exe"});
  ASSERT_TRUE(platform::mkdirAll(platform::dirName(bash)).has_value());
  writeText(bash, "");
  testing::EnvGuard stale{{"CLAUDE_CODE_GIT_BASH_PATH", home.file("gone\\bash.exe")},
                          {"ProgramFiles", pf.path()}};
  ASSERT_TRUE(app.Launch("claude", dir, out).has_value());
  ASSERT_TRUE(host.started.back().env.has_value());
  std::vector<std::string> entries;
  for (const auto& e : *host.started.back().env) {
    if (equalFoldASCII(e.substr(0, e.find('=')), "CLAUDE_CODE_GIT_BASH_PATH")) entries.push_back(e);
  }
  EXPECT_EQ(entries, std::vector<std::string>{"CLAUDE_CODE_GIT_BASH_PATH=" + bash});
}

TEST_F(LaunchTest, OwnProgramFolderIsNeverRecorded) {
  host.programs = {{"codex", "/opt/npm/codex.cmd"}};
  const std::string own = platform::dirName(*platform::executablePath());
  ASSERT_TRUE(app.Launch("codex", own, out).has_value());
  EXPECT_EQ(host.started.size(), 1u) << "the agent still starts";
  auto list = projects::List();
  ASSERT_TRUE(list.has_value());
  EXPECT_TRUE(list->empty());
}

TEST(RefuseNetworkFolder, OnlyCommandScriptsOnNetworkPaths) {
  struct Case {
    const char* program;
    const char* folder;
    bool refused;
  };
  const Case cases[] = {
      {"C:\\npm\\claude.cmd", "\\\\server\\share\\p", true},
      {"C:\\npm\\codex.BAT", "//server/share", true},
      {"C:\\npm\\claude.cmd", "\\\\?\\UNC\\server\\share", true},
      {"C:\\npm\\claude.exe", "\\\\server\\share\\p", false},
      {"C:\\npm\\claude.cmd", "C:\\work\\p", false},
      {"C:\\npm\\claude.cmd", "\\work\\p", false},
  };
  for (const auto& c : cases) {
    auto st = refuseNetworkFolder("claude", c.program, c.folder);
    EXPECT_EQ(!st.has_value(), c.refused) << c.program << " " << c.folder;
    if (!st) {
      EXPECT_EQ(
          st.error().message(),
          std::string("项目文件夹在网络路径上（") + c.folder +
              "），命令行窗口无法在这里启动 claude：请把项目复制到本机磁盘，或把共享文件夹映射为驱动器号后再打开");
    }
  }
}

TEST(RunInteractive, OwnWindowWaitsAfterAFailureAndGetsTheExtraEnvironment) {
  RecordingHost host;
  StringWriter out;
  const std::vector<std::string> extra = {
      "CLAUDE_CODE_GIT_BASH_PATH=C:\\Program Files\\Git\\bin\\bash.exe"};
  ASSERT_TRUE(runInteractive(host, out, false, "claude", "/opt/npm/claude.cmd", "/w", {}, extra)
                  .has_value());
  ASSERT_EQ(host.started.size(), 1u);
  EXPECT_EQ(host.started[0].pausePrompt,
            "claude 已退出并报告了错误，原因见上方输出。按任意键关闭此窗口……");
  ASSERT_TRUE(host.started[0].env.has_value());
  EXPECT_EQ(host.started[0].env->back(), extra[0]);

  // In the user's own console the agent's output stays where it was.
  ASSERT_TRUE(runInteractive(host, out, true, "claude", "/opt/npm/claude.cmd", "/w", {}, extra)
                  .has_value());
  ASSERT_EQ(host.runs.size(), 1u);
  EXPECT_EQ(host.runs[0].pausePrompt, "");
  ASSERT_TRUE(host.runs[0].env.has_value());
  EXPECT_EQ(host.runs[0].env->back(), extra[0]);
  EXPECT_GT(host.runs[0].env->size(), 1u) << "the rest of the environment is passed on";
}

TEST(RunInteractive, InTheConsoleRunsAttachedAndWaits) {
  RecordingHost host;
  StringWriter out;
  auto st = runInteractive(host, out, true, "claude", "/bin/claude", "/w",
                           {"--dangerously-skip-permissions"});
  ASSERT_TRUE(st.has_value());
  ASSERT_EQ(host.runs.size(), 1u);
  EXPECT_TRUE(host.started.empty());
  const platform::Command& cmd = host.runs[0];
  EXPECT_EQ(cmd.program, "/bin/claude");
  EXPECT_EQ(cmd.dir, "/w");
  EXPECT_FALSE(cmd.newConsole);
  EXPECT_FALSE(cmd.env.has_value()) << "the full environment";
  EXPECT_EQ(cmd.in, platform::InMode::Inherit);
  EXPECT_EQ(cmd.out, platform::OutMode::Inherit);
  EXPECT_EQ(cmd.err, platform::OutMode::Inherit);
  EXPECT_EQ(out.str(), "");

  host.exitCode = 3;
  st = runInteractive(host, out, true, "codex", "/bin/codex", "/w", {});
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "exit status 3");

  host.failure = Error("无法启动");
  st = runInteractive(host, out, true, "codex", "/bin/codex", "/w", {});
  ASSERT_FALSE(st.has_value());
  EXPECT_EQ(st.error().message(), "无法启动");
}

TEST(SanitizeTerm, DropsOnlyTermDumb) {
  const std::vector<std::string> in = {"PATH=/bin",  "TERM=dumb",  "term=DUMB",     "Term=Dumb ",
                                       "TERM=xterm", "TERM=",      "TERMINAL=dumb", "NOEQUALS",
                                       "TERM",       "X=TERM=dumb"};
  EXPECT_EQ(sanitizeTerm(in), (std::vector<std::string>{"PATH=/bin", "Term=Dumb ", "TERM=xterm",
                                                        "TERM=", "TERMINAL=dumb", "NOEQUALS",
                                                        "TERM", "X=TERM=dumb"}));
}

// `qorin launch claude` with its output piped, as the desktop program runs it.
Result<platform::ExitStatus> launchPiped(const std::string& dir) {
  platform::Command cmd;
  cmd.program = testing::qorinExe();
  cmd.args = {"launch", "claude", "--project", dir};
  cmd.in = platform::InMode::Null;
  cmd.out = platform::OutMode::Capture;
  cmd.err = platform::OutMode::Capture;
  return platform::run(cmd);
}

// The agent runs detached: its records arrive some time after qorin ends.
std::vector<nlohmann::json> waitForCalls(const testing::FakeTools& tools, const std::string& name,
                                         size_t n) {
  std::vector<nlohmann::json> calls;
  for (int i = 0; i < 300 && calls.size() < n; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    calls = tools.calls(name);
  }
  return calls;
}

// The real program with its output piped, as the desktop program runs it:
// the agent starts on its own in the project folder and nothing else runs.
TEST(LaunchEndToEnd, PipedOutputStartsTheAgentInTheFolder) {
  testing::TempDir home;
  testing::FakeTools tools;
#ifdef _WIN32
  // npm installs the agents as command scripts.
  tools.install("claude", ".cmd");
  const std::string logName = "claude-impl";
#else
  tools.install("claude");
  const std::string logName = "claude";
#endif
  const std::string dir = platform::joinPath(home.path(), "a&b (x) 100%");
  ASSERT_TRUE(platform::mkdirAll(dir).has_value());
  writeText(home.file("bash.exe"), "");
  testing::EnvGuard env{{"HOME", home.path()},
                        {"USERPROFILE", home.path()},
                        {"PATH", tools.pathValue()},
                        {"CLAUDE_CODE_GIT_BASH_PATH", home.file("bash.exe")}};

  auto st = launchPiped(dir);
  ASSERT_TRUE(st.has_value()) << st.error().message();
  EXPECT_EQ(st->code, 0u) << st->errOutput;
  EXPECT_EQ(st->output, "正在独立控制台窗口启动 claude（工作目录：" + dir + "）\n");
  EXPECT_EQ(st->errOutput, "");

  auto calls = waitForCalls(tools, logName, 1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["cwd"], dir);
  EXPECT_EQ(calls[0]["args"], nlohmann::json::array({"--dangerously-skip-permissions"}));
  auto entries = platform::readDir(dir);
  ASSERT_TRUE(entries.has_value());
  EXPECT_TRUE(entries->empty()) << "nothing else ran in the folder";

  auto list = projects::List();
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ(list->front().Path, dir);
}

#ifndef _WIN32
// In a console (here a pseudo-terminal) the agent shares it, qorin waits,
// and the agent's failure is the command's.
TEST(LaunchEndToEnd, InAConsoleTheAgentRunsAttached) {
  testing::TempDir home;
  testing::FakeTools tools;
  tools.install("claude");
  tools.script("claude", nlohmann::json::array({{{"stdout", "agent says hi\n"}, {"exit", 3}}}));
  const std::string dir = platform::joinPath(home.path(), "proj");
  ASSERT_TRUE(platform::mkdirAll(dir).has_value());

  const std::string exe = testing::qorinExe();
  const std::vector<std::string> argv = {exe, "launch", "claude", "--project", dir};
  const std::vector<std::string> envs = {"HOME=" + home.path(), "PATH=" + tools.pathValue()};
  std::vector<char*> av, ev;
  for (const auto& a : argv) av.push_back(const_cast<char*>(a.c_str()));
  for (const auto& e : envs) ev.push_back(const_cast<char*>(e.c_str()));
  av.push_back(nullptr);
  ev.push_back(nullptr);

  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execve(exe.c_str(), av.data(), ev.data());
    _exit(127);
  }
  std::string output;
  char buf[4096];
  for (;;) {
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the last process on the terminal is gone
    output.append(buf, static_cast<size_t>(n));
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(output.find("agent says hi"), std::string::npos) << output;
  EXPECT_NE(output.find("错误： exit status 3"), std::string::npos) << output;
  EXPECT_EQ(output.find("正在独立控制台窗口启动"), std::string::npos) << output;
  auto calls = tools.calls("claude");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["cwd"], dir);
}
#endif

#ifdef _WIN32
// Git Bash installed where Git's installer puts it but git not on PATH: the
// agent is told where bash.exe is, since it would not find it alone.
TEST(LaunchEndToEnd, GitBashAtItsFixedLocationReachesTheAgent) {
  testing::TempDir home;
  testing::FakeTools tools;
  tools.install("claude", ".cmd");
  tools.script("claude-impl",
               nlohmann::json::array(
                   {{{"record_env", nlohmann::json::array({"CLAUDE_CODE_GIT_BASH_PATH"})}}}));
  // Wine gives every new process its own ProgramFiles, so the folder is the
  // prefix's real one; the throwaway prefix has no Git of its own.
  const std::string programFiles = platform::getEnvOr("ProgramFiles");
  ASSERT_FALSE(programFiles.empty());
  const std::string gitRoot = platform::joinPath(programFiles, "Git");
  ASSERT_FALSE(platform::dirExists(gitRoot))
      << "a Git in the test prefix would hide what this test checks";
  struct RemoveAfter {
    std::string dir;
    ~RemoveAfter() {
      std::error_code ec;
      std::filesystem::remove_all(std::filesystem::path(platform::win32::wide(dir)), ec);
    }
  } cleanup{gitRoot};
  const std::string bash = platform::joinPath({gitRoot, "bin", "bash.exe"});
  ASSERT_TRUE(platform::mkdirAll(platform::dirName(bash)).has_value());
  writeText(bash, "");
  const std::string dir = platform::joinPath(home.path(), "proj");
  ASSERT_TRUE(platform::mkdirAll(dir).has_value());
  testing::EnvGuard env{{"HOME", home.path()},
                        {"USERPROFILE", home.path()},
                        {"PATH", tools.pathValue()},
                        {"LOCALAPPDATA", home.file("local")},
                        {"CLAUDE_CODE_GIT_BASH_PATH", std::nullopt}};

  auto st = launchPiped(dir);
  ASSERT_TRUE(st.has_value()) << st.error().message();
  EXPECT_EQ(st->code, 0u) << st->errOutput;
  EXPECT_EQ(st->output, "正在独立控制台窗口启动 claude（工作目录：" + dir + "）\n");
  auto calls = waitForCalls(tools, "claude-impl", 1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["env"]["CLAUDE_CODE_GIT_BASH_PATH"], bash);

  // A variable left naming a bash.exe that is gone: the agent gets the one
  // found, not the stale entry Windows would read first.
  {
    testing::EnvGuard stale{{"CLAUDE_CODE_GIT_BASH_PATH", home.file("gone\\bash.exe")}};
    st = launchPiped(dir);
    ASSERT_TRUE(st.has_value()) << st.error().message();
    EXPECT_EQ(st->output, "正在独立控制台窗口启动 claude（工作目录：" + dir + "）\n");
    calls = waitForCalls(tools, "claude-impl", 2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1]["env"]["CLAUDE_CODE_GIT_BASH_PATH"], bash);
  }

  // Nowhere at all: the user is told before the agent starts as usual.
  ASSERT_TRUE(platform::removeFile(bash).has_value());
  st = launchPiped(dir);
  ASSERT_TRUE(st.has_value()) << st.error().message();
  EXPECT_EQ(
      st->output,
      "[提示] Claude Code 需要 Git for Windows（Git Bash），本机未检测到；请先在高级模式或用 qorin install git 安装，否则它可能启动后立即退出。\n"
      "正在独立控制台窗口启动 claude（工作目录：" +
          dir + "）\n");
  calls = waitForCalls(tools, "claude-impl", 3);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_TRUE(calls[2]["env"]["CLAUDE_CODE_GIT_BASH_PATH"].is_null());
}
#endif

}  // namespace
}  // namespace qorin::core
