#include "base/strings.h"
#include "core/gitbash.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "catalog/markers.h"

namespace qorin::core {

namespace m = catalog::markers;

namespace {

constexpr char kGitBashVariable[] = "CLAUDE_CODE_GIT_BASH_PATH";

}  // namespace

std::optional<GitBash> findGitBash(Host& host) {
  if (auto v = platform::getEnv(kGitBashVariable); v && !v->empty() && platform::fileExists(*v)) {
    return GitBash{*v, GitBash::Variable};
  }
  if (auto git = host.lookPath("git")) {
    // git.exe sits in <root>\cmd or <root>\bin; bash.exe in <root>\bin.
    const std::string dir = platform::dirName(*git);
    const std::string leaf = toLower(platform::baseName(dir));
    if (leaf == "cmd" || leaf == "bin") {
      const std::string bash = platform::joinPath({platform::dirName(dir), "bin", "bash.exe"});
      if (platform::fileExists(bash)) return GitBash{bash, GitBash::GitOnPath};
    }
  }
  // Where the installer puts it for all users and for one user.
  struct Fixed {
    const char* variable;
    std::vector<std::string_view> below;
  };
  const Fixed fixed[] = {{"ProgramFiles", {"Git", "bin", "bash.exe"}},
                         {"LOCALAPPDATA", {"Programs", "Git", "bin", "bash.exe"}}};
  for (const auto& f : fixed) {
    const std::string root = platform::getEnvOr(f.variable);
    if (root.empty()) continue;
    std::vector<std::string_view> parts{root};
    parts.insert(parts.end(), f.below.begin(), f.below.end());
    const std::string bash = platform::joinPath(parts);
    if (platform::fileExists(bash)) return GitBash{bash, GitBash::FixedLocation};
  }
  return std::nullopt;
}

void ensureGitBash(Host& host, const std::function<Status()>& installGit, Writer& out) {
  if (findGitBash(host)) return;
  (void)out.write(
      std::string(m::kHint) +
      " Claude Code 需要 Git for Windows（Git Bash）才能运行，未检测到，先安装 Git。\n");
  if (auto s = installGit(); !s) {
    (void)out.write(
        std::string(m::kHint) + " Git 未能装好（" + s.error().message() +
        "）；Claude Code 运行时需要它，稍后可在高级模式或用 qorin install git 安装。\n");
  }
}

std::vector<std::string> gitBashEnvironment(Host& host, Writer& out) {
  auto found = findGitBash(host);
  if (!found) {
    (void)out.write(
        std::string(m::kHint) +
        " Claude Code 需要 Git for Windows（Git Bash），本机未检测到；请先在高级模式或用 qorin install git 安装，否则它可能启动后立即退出。\n");
    return {};
  }
  // Through git on PATH the agent finds bash.exe itself; at a fixed
  // location only, it needs to be told. A variable naming a missing file
  // would send it there instead, so that one is replaced as well.
  if (found->how == GitBash::Variable) return {};
  if (found->how == GitBash::GitOnPath && platform::getEnvOr(kGitBashVariable).empty()) return {};
  return {std::string(kGitBashVariable) + "=" + found->path};
}

}  // namespace qorin::core
