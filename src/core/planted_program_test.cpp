// A project folder is anyone's making (a download, a clone). Programs that
// lie in it must never run in place of the agent, or of what the agent's
// launcher script calls, just because it is the child's working folder.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/process.h"
#include "support/testutil.h"

namespace qorin::core {
namespace {

using testing::writeText;

// The calls logged under `name`, waiting for a detached child to log them.
std::vector<nlohmann::json> waitForCalls(const testing::FakeTools& tools, const std::string& name,
                                         size_t want) {
  std::vector<nlohmann::json> calls;
  for (int i = 0; i < 300 && calls.size() < want; ++i) {
    calls = tools.calls(name);
    if (calls.size() < want) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return calls;
}

// Run from inside the project, the worst case.
platform::ExitStatus qorin(const std::vector<std::string>& args, const std::string& dir) {
  platform::Command cmd;
  cmd.program = testing::qorinExe();
  cmd.args = args;
  cmd.dir = dir;
  cmd.in = platform::InMode::Null;
  cmd.out = platform::OutMode::Capture;
  cmd.err = platform::OutMode::Capture;
  auto st = platform::run(cmd);
  EXPECT_TRUE(st.has_value()) << st.error().message();
  return st.value_or(platform::ExitStatus{});
}

TEST(PlantedProgram, NothingInTheProjectFolderRunsForTheAgentOrTheEditor) {
  testing::TempDir home;
  testing::FakeTools tools;
  const std::string project = platform::joinPath(home.path(), "proj");
  ASSERT_TRUE(platform::mkdirAll(project));
  const std::string marker = platform::joinPath(home.path(), "planted-ran.txt");
  writeText(platform::joinPath(project, "需求.md"), "# 需求\n");
#ifdef _WIN32
  // npm's shims, as the agents and VS Code are installed. The planted
  // scripts carry the names cmd.exe would find first in the current folder.
  tools.install("claude", ".cmd");
  tools.install("code", ".cmd");
  const std::string agentLog = "claude-impl", editorLog = "code-impl";
  for (const char* name : {"claude.cmd", "code.cmd", "node.cmd", "claude.bat", "code.exe"}) {
    writeText(platform::joinPath(project, name), "@echo planted>\"" + marker + "\"\r\n");
  }
#else
  // The agent's launcher calls "node" by name, as npm's shims do; the
  // planted "node" would come first through a PATH entry meaning ".".
  tools.install("node");
  tools.install("code");
  writeText(platform::joinPath(tools.dir(), "claude"), "#!/bin/sh\nexec node \"$@\"\n");
  ASSERT_TRUE(platform::chmod(platform::joinPath(tools.dir(), "claude"), 0700));
  const std::string agentLog = "node", editorLog = "code";
  for (const char* name : {"claude", "code", "node"}) {
    const std::string planted = platform::joinPath(project, name);
    writeText(planted, "#!/bin/sh\necho planted > '" + marker + "'\n");
    ASSERT_TRUE(platform::chmod(planted, 0700));
  }
#endif
  const nlohmann::json record = {{{"record_env", {"NoDefaultCurrentDirectoryInExePath", "PATH"}}}};
  tools.script(agentLog, record);
  tools.script(editorLog, record);
#ifdef _WIN32
  const std::string path = tools.pathValue();
#else
  const std::string path = ".::" + tools.pathValue() + ":proj";
#endif
  testing::EnvGuard env{{"HOME", home.path()}, {"USERPROFILE", home.path()}, {"PATH", path}};

  auto launched = qorin({"launch", "claude", "--project", project}, project);
  EXPECT_EQ(launched.code, 0u) << launched.output << launched.errOutput;
  auto docs = qorin({"docs", project}, project);
  EXPECT_EQ(docs.code, 0u) << docs.output << docs.errOutput;

  auto agent = waitForCalls(tools, agentLog, 1);
  auto editor = waitForCalls(tools, editorLog, 1);
  ASSERT_EQ(agent.size(), 1u);
  ASSERT_EQ(editor.size(), 1u);
  EXPECT_EQ(agent[0]["cwd"], project);
  EXPECT_EQ(editor[0]["cwd"], project);
#ifdef _WIN32
  // Windows' cmd.exe honours the switch; Wine's does not, so what is checked
  // here is that every child started through cmd.exe carries it.
  EXPECT_EQ(agent[0]["env"]["NoDefaultCurrentDirectoryInExePath"], "1");
  EXPECT_EQ(editor[0]["env"]["NoDefaultCurrentDirectoryInExePath"], "1");
#else
  EXPECT_EQ(agent[0]["env"]["PATH"], tools.pathValue());
#endif
  EXPECT_FALSE(testing::exists(marker)) << "a program planted in the project ran";
}

}  // namespace
}  // namespace qorin::core
