#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "support/testutil.h"

namespace qorin::platform {
namespace {

using qorin::testing::EnvGuard;
using qorin::testing::FakeTools;
using qorin::testing::processRunning;
using qorin::testing::TempDir;

TEST(Process, ArgumentsFolderAndInputArriveUnchanged) {
  FakeTools tools;
  const std::string exe = tools.install("probe");
  tools.script(
      "probe",
      {{{"read_stdin", true}, {"stdout", "out 中文\n"}, {"stderr", "err\n"}, {"exit", 3}}});
  TempDir work;
  const std::string dir = work.file("工作 dir");
  ASSERT_TRUE(mkdirAll(dir));
  Command cmd;
  cmd.program = exe;
  cmd.args = {"", "a b", "quote\"d", "back\\slash\\", "100%", "&|<>^()!", "中文"};
  cmd.dir = dir;
  cmd.in = InMode::Data;
  cmd.inData = "secret line\n";
  cmd.out = OutMode::Capture;
  cmd.err = OutMode::Capture;
  auto res = run(cmd);
  ASSERT_TRUE(res) << res.error().message();
  EXPECT_EQ(res->code, 3u);
  EXPECT_EQ(res->output, "out 中文\n");
  EXPECT_EQ(res->errOutput, "err\n");
  auto calls = tools.calls("probe");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["args"].get<std::vector<std::string>>(), cmd.args);
  EXPECT_EQ(calls[0]["stdin"], "secret line\n");
  EXPECT_EQ(cleanPath(calls[0]["cwd"].get<std::string>()), cleanPath(dir));
}

TEST(Process, StderrMergedIntoOneWriterAndLargeOutputDoesNotDeadlock) {
  FakeTools tools;
  const std::string exe = tools.install("noisy");
  tools.script("noisy", {{{"stdout", "A\n"}, {"stderr", "B\n"}, {"lines", 50000}}});
  StringWriter w;
  Command cmd;
  cmd.program = exe;
  cmd.in = InMode::Null;
  cmd.out = OutMode::Writer;
  cmd.err = OutMode::AsStdout;
  cmd.writer = &w;
  auto res = run(cmd);
  ASSERT_TRUE(res) << res.error().message();
  EXPECT_EQ(res->code, 0u);
  const std::string out = w.str();
  EXPECT_NE(out.find("A\n"), std::string::npos);
  EXPECT_NE(out.find("B\n"), std::string::npos);
  EXPECT_NE(out.find("line 50000\n"), std::string::npos);
}

TEST(Process, EnvironmentSetHereIsInheritedAndExplicitEnvReplacesIt) {
  FakeTools tools;
  const std::string exe = tools.install("envy");
  tools.script("envy", {{{"record_env", {"QORIN_TEST_VAR", "QORIN_OTHER"}}}});
  EnvGuard env{{"QORIN_TEST_VAR", "值 1"}, {"QORIN_OTHER", std::nullopt}};
  Command cmd;
  cmd.program = exe;
  cmd.in = InMode::Null;
  ASSERT_TRUE(run(cmd));
  cmd.env = std::vector<std::string>{"QORIN_OTHER=x"};
#ifdef _WIN32
  // Windows programs need SystemRoot to start at all.
  cmd.env->push_back("SystemRoot=" + getEnvOr("SystemRoot"));
#endif
  ASSERT_TRUE(run(cmd));
  auto calls = tools.calls("envy");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]["env"]["QORIN_TEST_VAR"], "值 1");
  EXPECT_TRUE(calls[0]["env"]["QORIN_OTHER"].is_null());
  EXPECT_TRUE(calls[1]["env"]["QORIN_TEST_VAR"].is_null());
  EXPECT_EQ(calls[1]["env"]["QORIN_OTHER"], "x");
}

#ifndef _WIN32
// A shell reads an empty or "." PATH entry as the current folder, which for
// an agent is the project: its children never see such entries.
TEST(Process, ChildrenGetNoPathEntryThatMeansTheCurrentFolder) {
  FakeTools tools;
  const std::string exe = tools.install("envy");
  tools.script("envy", {{{"record_env", {"PATH"}}}});
  EnvGuard env{{"PATH", ".:" + tools.dir() + "::bin"}};
  Command cmd;
  cmd.program = exe;
  cmd.in = InMode::Null;
  ASSERT_TRUE(run(cmd));
  cmd.env = std::vector<std::string>{"PATH=:/usr/bin:."};
  ASSERT_TRUE(run(cmd));
  auto calls = tools.calls("envy");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0]["env"]["PATH"], tools.dir());
  EXPECT_EQ(calls[1]["env"]["PATH"], "/usr/bin");
}
#endif

TEST(Process, FullExitCodeAndStartFailure) {
  FakeTools tools;
  const std::string exe = tools.install("winget");
  tools.script("winget", {{{"exit", 2316632107u}}});
  Command cmd;
  cmd.program = exe;
  cmd.in = InMode::Null;
  auto res = run(cmd);
  ASSERT_TRUE(res);
#ifdef _WIN32
  EXPECT_EQ(res->code, 0x8A15002Bu);
  auto checked = runChecked(cmd);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message(), "exit status 0x8a15002b");
  EXPECT_EQ(checked.error().exitCode(), 0x8A15002Bu);
#else
  EXPECT_EQ(res->code, 0x2Bu);  // POSIX keeps the low byte
  auto checked = runChecked(cmd);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().message(), "exit status 43");
  EXPECT_EQ(checked.error().exitCode(), 0x2Bu);
#endif
  cmd.program = tools.dir() + "/does-not-exist";
  EXPECT_FALSE(run(cmd));
}

// Input larger than a pipe holds, and output larger than a pipe holds on
// both streams: whether the child reads its input first or never reads it,
// nothing blocks, the input that was read arrives whole, and a child that
// leaves its input unread does not take this process down with SIGPIPE.
TEST(Process, LargeInputAndOutputOnBothStreamsNeverBlock) {
  const std::string input(1 << 20, 'i');
  const std::string errText = std::string(300000, 'e') + "\n";
  for (bool readsInput : {true, false}) {
    SCOPED_TRACE(readsInput ? "reads its input" : "never reads its input");
    FakeTools tools;
    const std::string exe = tools.install("busy");
    tools.script("busy", {{{"read_stdin", readsInput}, {"stderr", errText}, {"lines", 50000}}});
    Command cmd;
    cmd.program = exe;
    cmd.in = InMode::Data;
    cmd.inData = input;
    cmd.out = OutMode::Capture;
    cmd.err = OutMode::Capture;
    auto res = run(cmd);
    ASSERT_TRUE(res) << res.error().message();
    EXPECT_EQ(res->code, 0u);
    EXPECT_EQ(res->errOutput, errText);
    EXPECT_TRUE(res->output.ends_with("line 49999\nline 50000\n"));
    auto calls = tools.calls("busy");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0]["stdin"], readsInput ? input : "");
  }
}

// A child is reported the same way however it was stopped: kill() before
// wait(), or from another thread while wait() runs, or the child had already
// ended (then its own code stands).
TEST(Process, KilledChildReportsOneExitCode) {
  struct Case {
    const char* name;
    int sleepMs;
    int exit;
    enum { KillFirst, KillFromThread, KillAfterWait } when;
    uint32_t want;
  } cases[] = {
      {"kill before wait", 600000, 0, Case::KillFirst, kKilledExitCode},
      {"kill during wait", 600000, 0, Case::KillFromThread, kKilledExitCode},
      {"ended by itself", 0, 3, Case::KillAfterWait, 3u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeTools tools;
    const std::string exe = tools.install("sleeper");
    tools.script("sleeper", {{{"sleep_ms", c.sleepMs}, {"stdout", "late\n"}, {"exit", c.exit}}});
    Command cmd;
    cmd.program = exe;
    cmd.in = InMode::Null;
    cmd.out = OutMode::Capture;
    std::string out;
    auto child = start(cmd, [&](std::string_view d) { out.append(d); }, {});
    ASSERT_TRUE(child) << child.error().message();
    std::thread killer;
    if (c.when == Case::KillFirst) child->kill();
    if (c.when == Case::KillFromThread) killer = std::thread([&] { child->kill(); });
    auto code = child->wait();
    if (killer.joinable()) killer.join();
    ASSERT_TRUE(code) << code.error().message();
    EXPECT_EQ(*code, c.want);
    if (c.when == Case::KillAfterWait) {
      child->kill();  // harmless on an ended child
      EXPECT_EQ(out, "late\n");
    } else {
      EXPECT_EQ(out, "");
    }
    EXPECT_FALSE(child->wait()) << "a second wait has nothing to wait for";
  }
}

void endProcess(long pid) {
#ifdef _WIN32
  if (HANDLE h = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid))) {
    TerminateProcess(h, 1);
    CloseHandle(h);
  }
#else
  ::kill(static_cast<pid_t>(pid), SIGKILL);
#endif
}

// An installer that starts programs of its own: stopping it stops them all,
// while a child that ended by itself leaves what it opened (an editor
// window, say) alone.
TEST(Process, KillEndsTheWholeTreeButAFinishedChildLeavesItsProgramsAlone) {
  for (bool killed : {true, false}) {
    SCOPED_TRACE(killed ? "killed" : "ended by itself");
    FakeTools tools;
    const std::string exe = tools.install("installer");
    tools.install("helper");
    tools.install("worker");
    tools.script("installer", {{{"spawn", "helper"}, {"sleep_ms", killed ? 600000 : 0}}});
    tools.script("helper", {{{"spawn", "worker"}, {"sleep_ms", 600000}}});
    tools.script("worker", {{{"sleep_ms", 600000}}});
    Command cmd;
    cmd.program = exe;
    cmd.in = InMode::Null;
    // Programs left running must not hold a pipe the wait would read to its end.
    cmd.out = killed ? OutMode::Capture : OutMode::Null;
    std::string out;
    auto child = start(cmd, [&](std::string_view d) { out.append(d); }, {});
    ASSERT_TRUE(child) << child.error().message();
    auto helper = tools.pids("helper");
    auto worker = tools.pids("worker");
    ASSERT_TRUE(helper && worker);
    if (killed) {
      child->kill();
      auto code = child->wait();
      ASSERT_TRUE(code);
      EXPECT_EQ(*code, kKilledExitCode);
      EXPECT_TRUE(qorin::testing::eventually([&] {
        return !processRunning(helper->first) && !processRunning(worker->first);
      })) << "a program of the stopped child still runs";
    } else {
      ASSERT_TRUE(child->wait());
      child = fail("released");  // the child's handles and job go
      EXPECT_TRUE(processRunning(helper->first) && processRunning(worker->first));
      endProcess(helper->first);
      endProcess(worker->first);
    }
  }
}

TEST(LookPath, UsesPathNeverTheCurrentFolder) {
  FakeTools tools;
  tools.install("npm");
  TempDir cwdOnly;
  EnvGuard env{{"PATH", tools.pathValue()}};
  auto found = lookPath("npm");
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_EQ(cleanPath(dirName(*found)), cleanPath(tools.dir()));
  auto missing = lookPath("definitely-not-here");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ErrorKind::NotFound);
  // A relative PATH entry (the current folder) never counts.
  EnvGuard rel{{"PATH", "."}};
  EXPECT_FALSE(lookPath("npm"));
}

#ifdef _WIN32
TEST(LookPath, TriesPathExtInOrder) {
  FakeTools tools;
  tools.install("claude", ".cmd");
  EnvGuard env{{"PATH", tools.pathValue()}, {"PATHEXT", ".COM;.EXE;.BAT;.CMD"}};
  auto found = lookPath("claude");
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_EQ(baseName(*found), "claude.cmd");
  auto exact = lookPath("claude.cmd");
  ASSERT_TRUE(exact);
}

TEST(Process, CmdScriptReceivesSpecialCharactersLiterallyAndRunsNothingElse) {
  FakeTools tools;
  const std::string script = tools.install("code", ".cmd");
  TempDir marker;
  std::vector<std::string> args = {"a&b.md", "(x)^!.md", "semi;colon.md", "a|b>c<d.md",
                                   "\"&echo PWNED>" + marker.file("pwned.txt") + "&\""};
  Command cmd;
  cmd.program = script;
  cmd.args = args;
  cmd.in = InMode::Null;
  cmd.out = OutMode::Capture;
  cmd.err = OutMode::AsStdout;
  auto res = run(cmd);
  ASSERT_TRUE(res) << res.error().message();
  EXPECT_EQ(res->code, 0u) << res->output;
  auto calls = tools.calls("code-impl");
  ASSERT_EQ(calls.size(), 1u);
  auto got = calls[0]["args"].get<std::vector<std::string>>();
  ASSERT_EQ(got.size(), args.size());
  for (size_t i = 0; i + 1 < args.size(); ++i) EXPECT_EQ(got[i], args[i]);
  EXPECT_FALSE(qorin::testing::exists(marker.file("pwned.txt")));
}

// cmd.exe must not look in the child's folder for the programs a script
// names, whatever environment the caller hands over.
TEST(Process, CmdScriptChildrenCarryTheNoCurrentFolderSwitch) {
  FakeTools tools;
  const std::string script = tools.install("claude", ".cmd");
  const std::string exe = tools.install("plain");
  const nlohmann::json record = {
      {{"record_env", {"NoDefaultCurrentDirectoryInExePath", "QORIN_TEST_VAR"}}}};
  tools.script("claude-impl", record);
  tools.script("plain", record);
  EnvGuard env{{"QORIN_TEST_VAR", "kept"}, {"NoDefaultCurrentDirectoryInExePath", std::nullopt}};
  TempDir work;
  Command cmd;
  cmd.program = script;
  cmd.dir = work.path();
  cmd.in = InMode::Null;
  ASSERT_TRUE(run(cmd));
  ASSERT_TRUE(startDetached(cmd));
  cmd.env = environment();
  cmd.env->push_back("NODEFAULTCURRENTDIRECTORYINEXEPATH=0");
  ASSERT_TRUE(run(cmd));
  cmd.program = exe;
  cmd.env.reset();
  ASSERT_TRUE(run(cmd));

  std::vector<nlohmann::json> calls;
  for (int i = 0; i < 300 && calls.size() < 3; ++i) {
    calls = tools.calls("claude-impl");
    if (calls.size() < 3)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the detached one
  }
  ASSERT_EQ(calls.size(), 3u);
  for (const auto& c : calls) {
    EXPECT_EQ(c["env"]["NoDefaultCurrentDirectoryInExePath"], "1");
    EXPECT_EQ(c["env"]["QORIN_TEST_VAR"], "kept");
  }
  // A program started directly keeps our environment as it is.
  auto direct = tools.calls("plain");
  ASSERT_EQ(direct.size(), 1u);
  EXPECT_TRUE(direct[0]["env"]["NoDefaultCurrentDirectoryInExePath"].is_null());
}

// What a script prints is all that is read from it: the interpreter does not
// echo the script's own lines (npm's shims start with a "::" comment and a
// command before their "@ECHO off").
TEST(Process, CapturedScriptOutputHoldsNoEchoedLines) {
  TempDir dir;
  const std::string script = dir.file("npm.cmd");
  qorin::testing::writeText(script,
                            ":: Created by npm, please don't edit manually.\r\n"
                            "set QORIN_ECHO_PROBE=1\r\n"
                            "@ECHO off\r\n"
                            "echo 10.9.2\r\n");
  Command cmd;
  cmd.program = script;
  cmd.args = {"--version"};
  cmd.dir = dir.path();
  cmd.in = InMode::Null;
  cmd.out = OutMode::Capture;
  cmd.err = OutMode::AsStdout;
  auto res = run(cmd);
  ASSERT_TRUE(res) << res.error().message();
  EXPECT_EQ(res->code, 0u);
  EXPECT_EQ(res->output, "10.9.2\r\n");
}

// The prompt shows only after a failure and the window's interpreter ends
// when a key (here: the end of the null input) is pressed. Into a pipe cmd.exe
// writes its own echo in the ANSI code page, so the prompt here is ASCII.
TEST(Process, PausingScriptShowsItsPromptOnlyAfterAFailure) {
  FakeTools tools;
  const std::string script = tools.install("agent", ".cmd");
  for (int code : {0, 3}) {
    tools.script("agent-impl",
                 nlohmann::json::array({{{"stdout", "agent output\n"}, {"exit", code}}}));
    Command cmd;
    cmd.program = script;
    cmd.pausePrompt = "agent failed - press any key to close";
    cmd.in = InMode::Null;
    cmd.out = OutMode::Capture;
    cmd.err = OutMode::AsStdout;
    auto res = run(cmd);
    ASSERT_TRUE(res) << res.error().message();
    EXPECT_NE(res->output.find("agent output"), std::string::npos) << res->output;
    EXPECT_EQ(res->output.find("agent failed - press any key to close") != std::string::npos,
              code != 0)
        << code << ": " << res->output;
  }
}
#endif

}  // namespace
}  // namespace qorin::platform
