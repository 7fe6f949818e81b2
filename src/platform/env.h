// Process environment and well-known folders, in UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace qorin::platform {

// nullopt when the variable is not set (an empty value is a value).
std::optional<std::string> getEnv(std::string_view name);
std::string getEnvOr(std::string_view name, std::string_view fallback = "");
// Changes the process environment, so child processes inherit the value.
Status setEnv(std::string_view name, std::string_view value);
Status unsetEnv(std::string_view name);
// Every entry as "NAME=value", in the system's order.
std::vector<std::string> environment();

// Windows: the profile folder (USERPROFILE); Linux: $HOME.
Result<std::string> homeDir();
// Windows: %AppData%; Linux: $XDG_CONFIG_HOME, else $HOME/.config.
Result<std::string> userConfigDir();
std::string tempDir();
Result<std::string> executablePath();

// The data folder ".qorin" in the home folder.
Result<std::string> dataDir();

}  // namespace qorin::platform
