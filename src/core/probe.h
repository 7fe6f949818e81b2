// Whether a component is installed and ready, and which version it is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/io.h"
#include "core/host.h"

namespace qorin::core {

bool targetReady(Host& host, std::string_view key, Writer& out);
std::string probeVersion(Host& host, std::string_view key, const std::string& path);
// The first word of version output that reads as major.minor.patch ("go"
// and "v" prefixes dropped), or "".
std::string parseVersion(std::string_view output);
bool hasMSVC(Host& host);
bool hasMySQL();
// True when `command`, looked up on the PATH as it is now, runs with
// "--version" and ends with status 0.
bool commandAnswers(Host& host, std::string_view command);
// The first line that command prints for "--version" when it answers so.
std::optional<std::string> commandVersion(Host& host, std::string_view command);

}  // namespace qorin::core
