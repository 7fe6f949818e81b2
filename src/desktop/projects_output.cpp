#include "desktop/projects_output.h"

#include "base/strings.h"
#include "desktop/task.h"
#include "projects/projects.h"

namespace qorin::desktop {

std::vector<ProjectEntry> parseProjectsOutput(std::string_view output) {
  std::vector<ProjectEntry> entries;
  size_t start = 0;
  while (start <= output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    // Trimming also drops the "\r" of a CRLF line.
    std::string_view line = trimSpace(output.substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    size_t tab = line.find('\t');
    if (tab == std::string_view::npos)
      entries.push_back({std::string(line), ""});
    else
      entries.push_back({std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))});
  }
  return entries;
}

std::string launchTool(std::string_view tool) {
  return tool.empty() ? "claude" : std::string(tool);
}

Badge badgeFor(std::string_view tool) {
  if (tool == "codex") return {16, 163, 127, 'X'};
  return {217, 119, 87, 'C'};
}

std::vector<ProjectEntry> loadProjectEntries(const Locate& locate) {
  auto cli = locate();
  if (!cli) return {};
  platform::Command cmd = hiddenCommand(*cli, {"projects"});
  cmd.out = platform::OutMode::Capture;
  cmd.err = platform::OutMode::Null;
  auto res = platform::run(cmd);
  if (!res || res->code != 0) return {};
  return parseProjectsOutput(res->output);
}

void recordProject(const Locate& locate, const std::string& path, const std::string& tool) {
  auto cli = locate();
  if (!cli) return;
  // The program's own folder is where a launch without a project would land;
  // it is never a project of the user's.
  if (projects::isProgramFolder(path, *cli)) return;
  platform::Command cmd = hiddenCommand(*cli, {"projects", "add", path, tool});
  cmd.out = platform::OutMode::Null;
  cmd.err = platform::OutMode::Null;
  (void)platform::run(cmd);
}

std::optional<std::string> mostRecentProject(const std::vector<ProjectEntry>& entries,
                                             std::string_view tool) {
  for (const auto& e : entries) {
    if (launchTool(e.tool) == tool) return e.path;
  }
  return std::nullopt;
}

std::vector<std::string> launchArgs(const std::string& path, const std::string& tool,
                                    bool continueLast) {
  std::vector<std::string> args{"launch", tool, "--project", path};
  if (continueLast) args.push_back("--continue");
  return args;
}

}  // namespace qorin::desktop
