#include "core/host.h"

#include <qorin_settings.h>

#include "catalog/components.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/registry.h"

namespace qorin::core {

Result<std::string> Host::lookPath(std::string_view name) { return platform::lookPath(name); }
Result<platform::ExitStatus> Host::run(const platform::Command& cmd) { return platform::run(cmd); }
Status Host::startDetached(const platform::Command& cmd) { return platform::startDetached(cmd); }
void Host::refreshPath() { platform::refreshPathFromRegistry(); }
void Host::environmentChanged() { platform::broadcastEnvironmentChange(); }
Result<platform::UserPathValue> Host::readUserPath() { return platform::readUserPath(); }
Status Host::writeUserPath(const platform::UserPathValue& v) { return platform::writeUserPath(v); }

// The registry's user environment exists where Windows paths do.
bool Host::hasUserEnvironment() { return platform::kWindowsPaths; }

Result<std::optional<std::string>> Host::readUserEnv(std::string_view name) {
  auto v = platform::readUserEnvValue(name);
  if (!v) return fail(v.error());
  if (!v->present) return std::optional<std::string>();
  return std::optional<std::string>(v->value);
}

Status Host::writeUserEnv(std::string_view name, const std::optional<std::string>& value) {
  // An existing value keeps its type (a REG_EXPAND_SZ the user made stays one).
  auto current = platform::readUserEnvValue(name);
  platform::UserPathValue next;
  next.present = value.has_value();
  next.expandable = current && current->present && current->expandable;
  next.value = value.value_or("");
  if (auto s = platform::writeUserEnvValue(name, next); !s) return s;
  return value ? platform::setEnv(name, *value) : platform::unsetEnv(name);
}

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
