// The recent-projects list: folders the user opened with an agent, newest
// first, in projects.json of the data folder.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/timefmt.h"

namespace qorin::projects {

inline constexpr size_t kMaxEntries = 20;

struct Entry {
  std::string Path;  // as the caller passed it (an absolute path)
  std::string Name;  // last element of Path
  std::string Tool;  // "claude" or "codex"
  // When the entry was recorded; nullopt for an entry whose file had none,
  // which is written back as the zero time 0001-01-01T00:00:00Z.
  std::optional<timefmt::TimePoint> LastUsed;
};

struct Store {
  std::vector<Entry> Projects;
};

// home/.qorin/projects.json
Result<std::string> Path();
// Entries in file order; a missing file is an empty list, a damaged one an error.
Result<std::vector<Entry>> List();
// Records (path, tool) as the newest entry.
Status Add(std::string_view path, std::string_view tool);

// True when `folder` is the one holding `program`: our own install folder,
// which is never recorded as a project.
bool isProgramFolder(std::string_view folder, std::string_view program);

// ---- the pieces of List and Add, for tests ----

Result<Store> decode(std::string_view text);
// Two-space indented JSON with a final line feed.
std::string encode(const Store& store);
// The new list: `entry` first, then the old entries without the one for the
// same tool and a path equal ignoring letter case, at most kMaxEntries.
std::vector<Entry> withNewest(const std::vector<Entry>& old, Entry entry);
Status addAt(std::string_view path, std::string_view tool, timefmt::TimePoint now);

}  // namespace qorin::projects
