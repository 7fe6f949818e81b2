/*
 * Keeps one process-wide version under a mutex; runningVersion returns a copy, so text and code
 * belong together.
 */
#include "backend/appversion.h"

#include <mutex>

namespace qorin::backend {

namespace {
std::mutex gMu;
AppVersion gVersion;
}  // namespace

void SetAppVersion(std::string_view version, int64_t code) {
  std::lock_guard lock(gMu);
  gVersion = {std::string(version), code};
}

AppVersion runningVersion() {
  std::lock_guard lock(gMu);
  return gVersion;
}

}  // namespace qorin::backend
