// The recent-projects list of the desktop program as the console program's
// `projects` command prints it, and the synchronous runs that read and
// record it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace qorin::desktop {

struct ProjectEntry {
  std::string path;
  std::string tool;  // as printed; may be empty
};

// One "path\ttool" per line; blank lines are skipped, a line without a tab
// is a path with an empty tool. Output order is kept (most recent first).
std::vector<ProjectEntry> parseProjectsOutput(std::string_view output);

// The agent a row launches with: an empty tool means Claude Code.
std::string launchTool(std::string_view tool);

struct Badge {
  unsigned char red, green, blue;
  char letter;
};
// "X" on OpenAI green for codex, "C" on Anthropic orange for anything else.
Badge badgeFor(std::string_view tool);

using Locate = std::function<Result<std::string>()>;

// Runs `qorin.exe projects` hidden and waits for it; an empty list when the
// program is missing, cannot start or fails.
std::vector<ProjectEntry> loadProjectEntries(const Locate& locate);

// Runs `qorin.exe projects add PATH TOOL` hidden and waits; the result is
// ignored, since the launch that follows reports its own errors. Nothing is
// recorded for the folder of qorin.exe itself.
void recordProject(const Locate& locate, const std::string& path, const std::string& tool);

// The newest project used with `tool` ("claude" or "codex"), if any.
std::optional<std::string> mostRecentProject(const std::vector<ProjectEntry>& entries,
                                             std::string_view tool);

// The arguments of the launch task: the path stays one argument.
// `continueLast` asks the agent to pick up the folder's last conversation.
std::vector<std::string> launchArgs(const std::string& path, const std::string& tool,
                                    bool continueLast = false);

}  // namespace qorin::desktop
