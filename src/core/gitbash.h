// Git Bash, which Claude Code on Windows runs its commands with.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/io.h"
#include "core/host.h"
#include "platform/os.h"

namespace qorin::core {

inline constexpr bool kClaudeNeedsGitBash = platform::kWindows;

struct GitBash {
  enum How { Variable, GitOnPath, FixedLocation };
  std::string path;  // bash.exe
  How how;
};
// CLAUDE_CODE_GIT_BASH_PATH naming a file, else bin\bash.exe of the Git
// whose git.exe is on PATH, else the installer's two usual folders.
std::optional<GitBash> findGitBash(Host& host);
// Before Claude Code is installed: when there is no Git Bash, say so and run
// `installGit`; its failure is reported and tolerated.
void ensureGitBash(Host& host, const std::function<Status()>& installGit, Writer& out);
// Entries to add to the agent's environment ("NAME=value"): the variable when
// bash.exe is only at a fixed location; none, with a hint, when it is nowhere.
std::vector<std::string> gitBashEnvironment(Host& host, Writer& out);

}  // namespace qorin::core
