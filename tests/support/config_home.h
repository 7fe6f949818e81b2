// Points the user configuration folder at a temporary one for as long as the
// guard lives, so a test reads and writes its own config.json.
#pragma once

#include <string>

#include "platform/path.h"
#include "support/testutil.h"

namespace qorin::testing {

struct ConfigHome {
  TempDir dir;
#ifdef _WIN32
  EnvGuard env{{"AppData", dir.path()}};
#else
  EnvGuard env{{"XDG_CONFIG_HOME", dir.path()}};
#endif
  std::string file() const { return platform::joinPath({dir.path(), "quillmoor", "config.json"}); }
};

}  // namespace qorin::testing
