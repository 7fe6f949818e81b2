// The running program's version as the backend library knows it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qorin::backend {

// Called once at start, before any other call of the library.
void SetAppVersion(std::string_view version, int64_t code);

struct AppVersion {
  std::string version;
  int64_t code = 0;
};
AppVersion runningVersion();

}  // namespace qorin::backend
