// The npm and pip mirror configuration kept in config.json.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace qorin::sources {

struct Source {
  std::string Name;
  std::string URL;
  std::string SHA256;
};

struct Config {
  std::string NPMRegistry;
  std::string PipIndexURL;
  std::vector<Source> DownloadSources;
};

Config defaults();
// <user config dir>/quillmoor/config.json
Result<std::string> Path();

// The returned config is always usable (defaults at the least), also with an error.
struct LoadResult {
  Config config;
  Status status;
};
LoadResult Load();
Status Save(const Config& c);

// The file form: keys in field order, two-space indent, no trailing newline.
std::string encode(const Config& c);

}  // namespace qorin::sources
