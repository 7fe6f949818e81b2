#include <gtest/gtest.h>

#include "core/app.h"
#include "core/gitbash.h"
#include "support/installer_test_host.h"
#include "platform/fs.h"

namespace qorin::core {
namespace {

using testhost::InstallerTest;
using testhost::Reply;

class GitBashTest : public InstallerTest {
 protected:
  GitBashTest() { env_.set("CLAUDE_CODE_GIT_BASH_PATH", std::nullopt); }

  // Creates an empty file (and its folders) below the temporary folder.
  std::string place(const std::vector<std::string_view>& parts) {
    std::vector<std::string_view> all{tmp_.path()};
    all.insert(all.end(), parts.begin(), parts.end());
    const std::string path = platform::joinPath(all);
    EXPECT_TRUE(platform::mkdirAll(platform::dirName(path)).has_value());
    qorin::testing::writeText(path, "");
    return path;
  }
  testhost::Output out_;
};

TEST_F(GitBashTest, FoundInTheOrderTheAgentLooks) {
  EXPECT_FALSE(findGitBash(host_).has_value());

  const std::string local = place({"local", "Programs", "Git", "bin", "bash.exe"});
  auto found = findGitBash(host_);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->path, local);
  EXPECT_EQ(found->how, GitBash::FixedLocation);

  const std::string machine = place({"pf", "Git", "bin", "bash.exe"});
  EXPECT_EQ(findGitBash(host_)->path, machine) << "all users' install first";

  // git.exe on PATH that does not sit in Git's cmd or bin folder says nothing
  // about where bash.exe is.
  host_.onPath["git"] = place({"elsewhere", "git.exe"});
  place({"bin", "bash.exe"});
  EXPECT_EQ(findGitBash(host_)->path, machine);

  const std::string portable = place({"PortableGit", "bin", "bash.exe"});
  for (const char* sub : {"cmd", "bin", "CMD"}) {
    host_.onPath["git"] = place({"PortableGit", sub, "git.exe"});
    found = findGitBash(host_);
    ASSERT_TRUE(found.has_value()) << sub;
    EXPECT_EQ(found->path, portable) << sub;
    EXPECT_EQ(found->how, GitBash::GitOnPath) << sub;
  }

  const std::string named = place({"my git", "bash.exe"});
  env_.set("CLAUDE_CODE_GIT_BASH_PATH", named);
  found = findGitBash(host_);
  EXPECT_EQ(found->path, named);
  EXPECT_EQ(found->how, GitBash::Variable);
  env_.set("CLAUDE_CODE_GIT_BASH_PATH", tmp_.file("missing.exe"));
  EXPECT_EQ(findGitBash(host_)->path, portable) << "a variable naming no file does not count";
}

TEST_F(GitBashTest, AgentEnvironmentNamesOnlyAFixedLocation) {
  auto env = gitBashEnvironment(host_, out_);
  EXPECT_TRUE(env.empty());
  EXPECT_EQ(
      out_.str(),
      "[提示] Claude Code 需要 Git for Windows（Git Bash），本机未检测到；请先在高级模式或用 qorin install git 安装，否则它可能启动后立即退出。\n");

  out_.clear();
  const std::string bash = place({"pf", "Git", "bin", "bash.exe"});
  EXPECT_EQ(gitBashEnvironment(host_, out_),
            std::vector<std::string>{"CLAUDE_CODE_GIT_BASH_PATH=" + bash});
  host_.onPath["git"] = place({"pf", "Git", "cmd", "git.exe"});
  EXPECT_TRUE(gitBashEnvironment(host_, out_).empty()) << "the agent finds it through git";
  EXPECT_EQ(out_.str(), "");
}

TEST_F(GitBashTest, MissingGitIsInstalledFirstAndItsFailureTolerated) {
  int installs = 0;
  ensureGitBash(
      host_,
      [&] { return ++installs, fail("Git 安装未成功，可稍后重试：命令执行失败：exit status 1"); },
      out_);
  EXPECT_EQ(installs, 1);
  EXPECT_EQ(out_.str(),
            "[提示] Claude Code 需要 Git for Windows（Git Bash）才能运行，未检测到，先安装 Git。\n"
            "[提示] Git 未能装好（Git 安装未成功，可稍后重试：命令执行失败：exit status "
            "1）；Claude Code 运行时需要它，稍后可在高级模式或用 qorin install git 安装。\n");

  out_.clear();
  place({"pf", "Git", "bin", "bash.exe"});
  ensureGitBash(
      host_, [&] { return ++installs, ok(); }, out_);
  EXPECT_EQ(installs, 1);
  EXPECT_EQ(out_.str(), "");
}

#ifdef _WIN32
TEST_F(GitBashTest, InstallClaudeBringsGitBeforeNPM) {
  env_.set("QORIN_ASSUME_YES", "1");
  host_.tool("npm");
  host_.tool("winget");
  // The agent's command answers its version probe after npm, as a real install's does.
  host_.tool("claude");
  StringReader in("");
  App app(host_);
  ASSERT_TRUE(app.Install("claude", in, out_).has_value()) << out_.str();
  // Git's install, npm's answer about its options, npm's install, the agent's probe.
  ASSERT_EQ(host_.runs.size(), 4u);
  EXPECT_EQ(host_.runs[0].program, host_.onPath["winget"]);
  EXPECT_EQ(host_.runs[0].args, (std::vector<std::string>{"install", "--id", "Git.Git", "--exact",
                                                          "--accept-package-agreements",
                                                          "--accept-source-agreements"}));
  EXPECT_EQ(host_.runs[1].program, host_.onPath["npm"]);
  EXPECT_EQ(host_.runs[2].program, host_.onPath["npm"]);
  EXPECT_EQ(host_.runs[2].args.at(0), "install");
  EXPECT_EQ(host_.runs[3].program, host_.onPath["claude"]);
  EXPECT_TRUE(out_.str().starts_with(
      "[提示] Claude Code 需要 Git for Windows（Git Bash）才能运行，未检测到，先安装 Git。\n"
      "将执行：winget install --id Git.Git "))
      << out_.str();

  // Git's installer failing does not stop Claude Code's; npm decides.
  host_.runs.clear();
  out_.clear();
  host_.reply("winget", {Reply{.code = 1}});
  ASSERT_TRUE(app.Install("claude", in, out_).has_value());
  EXPECT_EQ(host_.runs.size(), 4u);
  EXPECT_NE(out_.str().find(
                "[提示] Git 未能装好（Git 安装未成功，可稍后重试：命令执行失败：exit status 1）"),
            std::string::npos)
      << out_.str();

  // With git on PATH nothing of this happens.
  host_.runs.clear();
  out_.clear();
  host_.onPath["git"] = place({"Git", "cmd", "git.exe"});
  place({"Git", "bin", "bash.exe"});
  ASSERT_TRUE(app.Install("claude", in, out_).has_value());
  // npm's answer about its options, npm's install, the agent's probe.
  ASSERT_EQ(host_.runs.size(), 3u);
  EXPECT_EQ(host_.runs[0].program, host_.onPath["npm"]);
  EXPECT_EQ(host_.runs[1].args.at(0), "install");
  EXPECT_EQ(out_.str().find("[提示]"), std::string::npos) << out_.str();
}
#endif

}  // namespace
}  // namespace qorin::core
