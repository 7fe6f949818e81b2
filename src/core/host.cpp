#include "core/host.h"

#include "platform/registry.h"

namespace qorin::core {

Result<std::string> Host::lookPath(std::string_view name) { return platform::lookPath(name); }
Result<platform::ExitStatus> Host::run(const platform::Command& cmd) { return platform::run(cmd); }
Status Host::startDetached(const platform::Command& cmd) { return platform::startDetached(cmd); }
void Host::refreshPath() { platform::refreshPathFromRegistry(); }
void Host::environmentChanged() { platform::broadcastEnvironmentChange(); }
Result<platform::UserPathValue> Host::readUserPath() { return platform::readUserPath(); }
Status Host::writeUserPath(const platform::UserPathValue& v) { return platform::writeUserPath(v); }

Host& systemHost() {
  static Host h;
  return h;
}

}  // namespace qorin::core
