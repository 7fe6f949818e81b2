// What `sources apply` and the installers changed in the tools' settings,
// kept in the data folder so `sources reset` can put each one back.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace qorin::sources {

struct Change {
  std::string tool;     // "npm", "pip", "go", "rust", "flutter"
  std::string format;   // "npmrc", "ini", "goenv", "toml" or "env" (user environment)
  std::string place;    // the file; for "env" the registry key
  std::string section;  // INI/TOML section, "" elsewhere
  std::string key;      // the key or the variable's name
  std::optional<std::string> previous;  // nullopt: the setting was absent
  std::string written;
  bool fileCreated = false;     // the file did not exist before
  bool sectionCreated = false;  // nor did the key's section
};

// <data folder>/mirror-settings.json
Result<std::string> RecordPath();
// No file is an empty record.
Result<std::vector<Change>> LoadRecord();
// An empty record removes the file.
Status SaveRecord(const std::vector<Change>& changes);

}  // namespace qorin::sources
