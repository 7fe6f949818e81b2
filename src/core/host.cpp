#include "core/host.h"

#include <qorin_settings.h>

#include "catalog/components.h"
#include "core/installer.h"
#include "platform/fs.h"
#include "platform/registry.h"

namespace qorin::core {

Result<std::string> Host::lookPath(std::string_view name) { return platform::lookPath(name); }
Result<platform::ExitStatus> Host::run(const platform::Command& cmd) { return platform::run(cmd); }
Status Host::startDetached(const platform::Command& cmd) { return platform::startDetached(cmd); }
void Host::refreshPath() { platform::refreshPathFromRegistry(); }
void Host::environmentChanged() { platform::broadcastEnvironmentChange(); }
Result<platform::UserPathValue> Host::readUserPath() { return platform::readUserPath(); }
Status Host::writeUserPath(const platform::UserPathValue& v) { return platform::writeUserPath(v); }

Result<std::optional<MirrorRelease>> Host::mirrorRelease(std::string_view key) {
  const catalog::Component* c = catalog::findComponent(key);
  if (!kMirrorInstalls || c == nullptr || c->pinned == nullptr) return std::nullopt;
  if (std::string_view devFile = settings::kDevMirrorFile; !devFile.empty()) {
    auto text = platform::readFile(std::string(devFile));
    if (!text) return fail(wrapf("读取镜像测试文件失败：%w", text.error()));
    return devMirrorRelease(*text, key, *c->pinned);
  }
  return mirrorReleaseOf(*c->pinned);
}

Host& systemHost() {
  static Host h;
  return h;
}

}  // namespace qorin::core
