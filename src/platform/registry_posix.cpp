#include "platform/registry.h"

namespace qorin::platform {

// The search path of a POSIX process comes from its parent alone.
std::vector<std::string> registryPathEntries() { return {}; }
void refreshPathFromRegistry() {}
void broadcastEnvironmentChange() {}
std::string decodeConsoleOutput(std::string_view bytes) { return std::string(bytes); }

}  // namespace qorin::platform
