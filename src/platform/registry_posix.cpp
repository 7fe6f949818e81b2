#include "platform/registry.h"

namespace qorin::platform {

// The search path of a POSIX process comes from its parent alone.
std::vector<std::string> registryPathEntries() { return {}; }
void refreshPathFromRegistry() {}
void broadcastEnvironmentChange() {}
Result<UserPathValue> readUserPath() { return fail("此系统没有 Windows 注册表中的用户 PATH"); }
Status writeUserPath(const UserPathValue&) {
  return fail("此系统没有 Windows 注册表中的用户 PATH");
}

Result<UserPathValue> readUserEnvValue(std::string_view) {
  return fail("此系统没有 Windows 注册表中的用户环境变量");
}
Status writeUserEnvValue(std::string_view, const UserPathValue&) {
  return fail("此系统没有 Windows 注册表中的用户环境变量");
}

}  // namespace qorin::platform
