// The mirror route on Windows for real: loopback mirrors serve stand-ins for
// the pinned installers, the real msiexec installs a package built with the
// package tools, the PortableGit stand-in unpacks where it is told, and the
// user's PATH is written to the registry. Only the pinned rows (pointed at
// the loopback mirrors) and the presence of winget and npm are the test's.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <thread>

#include "base/strings.h"
#include "core/app.h"
#include "core/gitbash.h"
#include "core/mirror.h"
#include "platform/crypto.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/process.h"
#include "support/http_server.h"
#include "support/testutil.h"
#include "support/installer_test_host.h"
#include "support/user_path.h"

namespace qorin::core {
namespace {

using qorin::testing::EnvGuard;
using qorin::testing::FakeTools;
using qorin::testing::HttpReply;
using qorin::testing::HttpRequest;
using qorin::testing::HttpServer;
using qorin::testing::npmInstallCalls;
using qorin::testing::readText;
using qorin::testing::TempDir;

// The system as it is, except for the rows, winget and npm.
class LoopbackHost : public Host {
 public:
  Result<std::optional<MirrorRelease>> mirrorRelease(std::string_view key) override {
    auto it = rows.find(std::string(key));
    if (it == rows.end()) return std::nullopt;
    return std::optional<MirrorRelease>(it->second);
  }
  Result<std::string> lookPath(std::string_view name) override {
    if (name == "winget") {
      if (winget.empty()) return fail("exec: \"winget\": 在 PATH 中找不到可执行文件");
      return winget;
    }
    // npm arrives with Node.js: here, once the stand-in package is installed.
    if (name == "npm") {
      if (npm.empty() || !platform::fileExists(nodeMarker)) return fail("exec: \"npm\": 没有");
      return npm;
    }
    // The agent's command exists once npm has installed it.
    if (name == "claude") {
      if (claude.empty() || !npmRan()) return fail("exec: \"claude\": 没有");
      return claude;
    }
    return Host::lookPath(name);
  }
  std::map<std::string, MirrorRelease> rows;
  std::string winget, npm, claude, nodeMarker;
  std::function<bool()> npmRan = [] { return false; };
};

class MirrorOnWindows : public ::testing::Test {
 protected:
  MirrorOnWindows()
      : server_([this](const HttpRequest& r) { return serve(r); }),
        env_({{"LOCALAPPDATA", tmp_.file("local")},
              {"TMP", tmp_.file("temp")},
              {"TEMP", tmp_.file("temp")},
              {"QORIN_ASSUME_YES", "1"},
              {"QORIN_STANDIN_LOG", tmp_.file("standin.log")},
              {"QORIN_STANDIN_EXIT", std::nullopt},
              {"CLAUDE_CODE_GIT_BASH_PATH", std::nullopt},
              {"APPDATA", tmp_.file("config")},
              {"USERPROFILE", tmp_.path()},
              {"HTTP_PROXY", std::nullopt},
              {"http_proxy", std::nullopt},
              // refreshPath merges the registry PATH into ours; put it back.
              {"PATH", platform::getEnvOr("PATH")}}) {
    host_.nodeMarker = platform::joinPath(
        {platform::getEnvOr("ProgramFiles"), "QuillmoorNodeStandin", "node-standin.txt"});
  }

  HttpReply serve(const HttpRequest& r) {
    auto it = files_.find(r.target);
    if (it == files_.end()) return HttpReply::text(404, "<html>not here</html>");
    return HttpReply::text(200, it->second);
  }

  // `key` from the loopback mirror at `path`, pinned to the hash of `good`.
  void pin(const std::string& key, const std::string& path, const std::string& good) {
    const catalog::PinnedRelease& row = *catalog::findComponent(key)->pinned;
    MirrorRelease r = mirrorReleaseOf(row);
    const std::string prefix = r.sources[0].Prefix;
    r.sources = {{"回环镜像", server_.url(path), platform::crypto::sha256Hex(good),
                  static_cast<int64_t>(good.size()), prefix}};
    host_.rows[key] = r;
  }

  Status install(const std::string& key) {
    StringReader in("");
    App app(host_);
    return app.Install(key, in, out_);
  }

  std::string standin() {
    auto bytes =
        platform::readFile(platform::joinPath(qorin::testing::binDir(), "installer_standin.exe"));
    EXPECT_TRUE(bytes);
    return bytes ? *bytes : "";
  }

  std::string gitRoot() const {
    return platform::joinPath({tmp_.file("local"), "Programs", "Git"});
  }

  TempDir tmp_;
  std::map<std::string, std::string> files_;
  HttpServer server_;
  EnvGuard env_;
  qorin::testing::SavedUserPath userPath_;
  LoopbackHost host_;
  testhost::Output out_;
};

// Git without winget: the stand-in unpacks into the user's Programs\Git,
// its cmd folder goes on the user's PATH, and Git Bash is then found where
// the agent's search looks. A wrong hash installs nothing and falls back.
TEST_F(MirrorOnWindows, GitUnpacksForTheUserAndGitBashIsFound) {
  ASSERT_FALSE(findGitBash(host_)) << "the prefix already has a Git Bash";
  const std::string exe = standin();
  files_["/git-for-windows/PortableGit.7z.exe"] = exe;

  // A tampered file of the right length: nothing runs, nothing is
  // unpacked, winget takes over.
  std::string tampered = exe;
  tampered.back() ^= 1;
  files_["/tampered/PortableGit.7z.exe"] = tampered;
  FakeTools tools;
  host_.winget = tools.install("winget");
  pin("git", "/tampered/PortableGit.7z.exe", exe);
  ASSERT_TRUE(install("git")) << out_.str();
  EXPECT_FALSE(platform::dirExists(gitRoot()));
  ASSERT_EQ(tools.calls("winget").size(), 1u);
  EXPECT_EQ(tools.calls("winget")[0]["args"][2], "Git.Git");
  EXPECT_NE(out_.str().find("SHA-256 校验失败"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("，改用 winget 安装。\n"), std::string::npos) << out_.str();

  // The pinned file, without winget.
  host_.winget.clear();
  out_.clear();
  pin("git", "/git-for-windows/PortableGit.7z.exe", exe);
  ASSERT_TRUE(install("git")) << out_.str();
  EXPECT_TRUE(platform::fileExists(platform::joinPath({gitRoot(), "cmd", "git.exe"})));
  const std::string bash = platform::joinPath({gitRoot(), "bin", "bash.exe"});
  EXPECT_TRUE(platform::fileExists(bash));
  EXPECT_TRUE(out_.str().ends_with("安装完成。\n")) << out_.str();
  auto left = platform::readDir(platform::joinPath(tmp_.file("temp"), "quillmoor-installers"));
  ASSERT_TRUE(left);
  EXPECT_TRUE(left->empty()) << "the downloaded file is removed";

  DWORD type = 0;
  const auto stored = qorin::testing::SavedUserPath::read(type);
  ASSERT_TRUE(stored);
  const std::string value = fromUTF16(std::u16string(stored->begin(), stored->end()));
  EXPECT_NE(value.find(platform::joinPath(gitRoot(), "cmd")), std::string::npos) << value;

  auto found = findGitBash(host_);
  ASSERT_TRUE(found);
  EXPECT_TRUE(platform::samePath(found->path, bash)) << found->path;
  EXPECT_EQ(found->how, GitBash::GitOnPath) << "cmd\\git.exe is on the refreshed PATH";
}

// Python's installer gets exactly the per-user arguments.
TEST_F(MirrorOnWindows, PythonInstallerRunsForTheCurrentUser) {
  files_["/python/python-amd64.exe"] = standin();
  pin("python", "/python/python-amd64.exe", files_["/python/python-amd64.exe"]);
  ASSERT_TRUE(install("python")) << out_.str();
  const auto lines = split(readText(tmp_.file("standin.log")), "\n");
  ASSERT_GE(lines.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(lines[0]),
            nlohmann::json({"/quiet", "InstallAllUsers=0", "PrependPath=1", "Include_launcher=1",
                            "InstallLauncherAllUsers=0", "Include_test=0"}));

  // An installer that fails, with no winget: the publisher's page is named.
  env_.set("QORIN_STANDIN_EXIT", "1603");
  auto s = install("python");
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().message().find("https://www.python.org/downloads/windows/"),
            std::string::npos)
      << s.error().message();
}

// Without winget, a good mirror completes the one-click setup: the real
// msiexec installs the stand-in package, then Claude Code comes through npm.
TEST_F(MirrorOnWindows, SetupWithoutWingetInstallsThePackageWithMsiexec) {
  const std::string msi = platform::joinPath(qorin::testing::binDir(), "node-standin.msi");
  if (!platform::fileExists(msi)) GTEST_SKIP() << "built without wixl: no stand-in package";
  auto bytes = platform::readFile(msi);
  ASSERT_TRUE(bytes);
  files_["/node/node-x64.msi"] = *bytes;
  pin("node", "/node/node-x64.msi", *bytes);
  FakeTools tools, agent;
  host_.npm = tools.install("npm");
  host_.claude = agent.install("claude");
  host_.npmRan = [&tools] { return !npmInstallCalls(tools.calls("npm")).empty(); };
  // Removed before (an earlier run may have left it) and after. msiexec
  // refuses while the installer service still finishes the install, so it
  // is asked again.
  const std::string keep = tmp_.file("node-standin.msi");
  ASSERT_TRUE(platform::writeFile(keep, *bytes));
  struct Uninstall {
    std::string msi, marker;
    void operator()() const {
      for (int i = 0; i < 40 && platform::fileExists(marker); ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(250));
        platform::Command cmd;
        cmd.program = platform::lookPath("msiexec").value_or("msiexec");
        cmd.args = {"/x", msi, "/qn"};
        cmd.in = platform::InMode::Null;
        cmd.out = platform::OutMode::Capture;
        cmd.err = platform::OutMode::Capture;
        (void)platform::run(cmd);
      }
    }
    ~Uninstall() { (*this)(); }
  } uninstall{keep, host_.nodeMarker};
  uninstall();
  ASSERT_FALSE(platform::fileExists(host_.nodeMarker));

  StringReader in("");
  App app(host_);
  ASSERT_TRUE(app.Setup(in, out_)) << out_.str();
  EXPECT_TRUE(platform::fileExists(host_.nodeMarker));
  EXPECT_NE(out_.str().find("将执行：msiexec /i "), std::string::npos) << out_.str();
  ASSERT_EQ(npmInstallCalls(tools.calls("npm")).size(), 1u);
  EXPECT_TRUE(out_.str().ends_with("[进度] 一键安装 4/4 (100%) 完成\n")) << out_.str();
}

}  // namespace
}  // namespace qorin::core

#endif
