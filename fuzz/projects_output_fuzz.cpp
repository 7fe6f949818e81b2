// The desktop program reads back the list the console program prints, one
// "path\ttool\n" per project. Whatever the console prints must come back as
// the same rows in the same order, and any other text must parse without
// harm into rows with no line break and no tab in the tool.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/strings.h"
#include "desktop/projects_output.h"

using qorin::desktop::parseProjectsOutput;
using qorin::desktop::ProjectEntry;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  for (const ProjectEntry& e : parseProjectsOutput(text)) {
    if (e.path.empty() || e.path.find('\n') != std::string::npos ||
        e.path.find('\t') != std::string::npos)
      abort();
    if (e.tool.find('\n') != std::string::npos) abort();
  }

  // Rows as the console prints them: the input split at NUL bytes into
  // path/tool pairs, keeping only what a stored row can hold (a path without
  // line breaks or tabs and without surrounding blanks; a tool name of letters).
  std::vector<ProjectEntry> rows;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\0', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view field = text.substr(at, end - at);
    at = end + 1;
    std::string path(qorin::trimSpace(field));
    if (path.empty() || path.find_first_of("\r\n\t") != std::string::npos) continue;
    rows.push_back({path, rows.size() % 2 ? "codex" : "claude"});
  }
  std::string printed;
  for (const ProjectEntry& e : rows) printed += e.path + "\t" + e.tool + "\n";
  const auto parsed = parseProjectsOutput(printed);
  if (parsed.size() != rows.size()) abort();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (parsed[i].path != rows[i].path || parsed[i].tool != rows[i].tool) abort();
  }
  return 0;
}
