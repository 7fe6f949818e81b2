#include "platform/env.h"
#include "platform/path.h"

namespace qorin::platform {

std::string getEnvOr(std::string_view name, std::string_view fallback) {
  auto v = getEnv(name);
  return v ? *v : std::string(fallback);
}

Result<std::string> dataDir() {
  auto home = homeDir();
  if (!home) return home;
  return joinPath(*home, ".qorin");
}

}  // namespace qorin::platform
