// The package mirror configuration kept in config.json: npm and pip, and the
// Go, Rust and Flutter mirrors.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace qorin::sources {

// `Extra` holds the members this version does not know (a newer version's
// settings, a user's own notes), in file order, so a save keeps them.
struct Source {
  std::string Name;
  std::string URL;
  std::string SHA256;
  json::Ordered Extra = json::Ordered::object();
};

struct Config {
  std::string NPMRegistry;
  std::string PipIndexURL;
  // Left out of the file while they hold their defaults, so a file of an
  // earlier version is written back as it was.
  std::string GoProxy;
  std::string RustMirror;
  std::string FlutterMirror;
  std::vector<Source> DownloadSources;
  json::Ordered Extra = json::Ordered::object();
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

// The file form: keys in field order, then the unknown members, two-space
// indent, no trailing newline.
std::string encode(const Config& c);

}  // namespace qorin::sources
